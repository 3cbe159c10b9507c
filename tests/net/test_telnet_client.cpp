// Telnet terminals against real servers on 127.0.0.1: Debian's telnetd with a shell (it
// asks for the terminal type and hands it to the shell as TERM) and the simulated target's
// own server with its banner.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include "app/app.h"
#include "app/frame.h"
#include "app/settings.h"
#include "app/statusbar.h"
#include "net/host_list.h"
#include "net/net_socket.h"
#include "net/telnet.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "serial/receive.h"
#include "serial/transmit.h"
#include "support/child_process.h"
#include "support/test_frame.h"
#include "terminal/clipboard.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

// What the terminals received after the Telnet filter, as the receive path handed it on.
std::string g_received;

void Collect(Terminal*, const char* pData, int nLen) {
    g_received.append(pData, static_cast<std::size_t>(nLen));
}

// A consumer of the first chunk that resets the connection, as an abort in a Receive does.
bool g_bReset = false;

void CollectAndResetOnce(Terminal* t, const char* pData, int nLen) {
    Collect(t, pData, nLen);
    if (g_bReset) return;
    g_bReset = true;
    TelnetCommand(t, 130);
}

// Accepts one connection on fdListen; once *pbGo is set sends sWire at once and sets
// *pbSent, then reads until the terminal closes; the bytes read go to *psReplies.
std::thread Peer(int fdListen, const std::string& sWire, const std::atomic<bool>* pbGo,
                 std::atomic<bool>* pbSent, std::string* psReplies) {
    return std::thread([=] {
        int fd = accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        while (!*pbGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (std::size_t n = 0; n < sWire.size();) {
            ssize_t k = send(fd, sWire.data() + n, sWire.size() - n, MSG_NOSIGNAL);
            if (k <= 0) break;
            n += static_cast<std::size_t>(k);
        }
        *pbSent = true;
        char buf[4096];
        for (ssize_t k; (k = recv(fd, buf, sizeof buf, 0)) > 0;)
            psReplies->append(buf, static_cast<std::size_t>(k));
        close(fd);
    });
}

// Once the terminal is connected the peer queues all it sends while no message is handled,
// so that the terminal's first read finds much more than a chunk.
bool ConnectedWithAllQueued(HWND h, std::atomic<bool>* pbGo, const std::atomic<bool>& bSent) {
    bool bConnected = PumpUntil([h] {
        Terminal* t = TerminalOfWindow(h);
        return t && t->bTelnetOpen && t->netTelnet.nState == NET_STATE_CONNECTED;
    });
    *pbGo = true;
    if (!bConnected) return false;
    for (int i = 0; i < 10000 && !bSent; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bSent;
}

// The screen's 25 rows as text.
std::string ScreenText(Terminal* t) {
    std::string s;
    char szRow[LINE_LEN];
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow) {
        KsGetLine(t, nRow, szRow);
        s += std::string(szRow) + "\n";
    }
    return s;
}

// Debian's telnetd with a shell on a port (0: a free one, written back).
pid_t StartShellServer(int* pnPort) {
    return SpawnWithPort({TELNETD_LISTEN_PATH, std::to_string(*pnPort)}, pnPort);
}

// The simulated target on a port (0: a free one, written back).
pid_t StartOrvexSim(int* pnPort, const std::string& sRoot) {
    return SpawnWithPort({ORVEX_SIM_PATH, "--telnet", std::to_string(*pnPort), "--root", sRoot},
                         pnPort);
}

// A peer on a plain non-blocking socket, to see the bytes a terminal puts on the wire.
struct PlainPeer {
    ~PlainPeer() {
        if (fdPeer >= 0) close(fdPeer);
        if (fdListen >= 0) close(fdListen);
    }
    // Appends what has arrived to sSeen.
    void Read() {
        char buf[4096];
        for (ssize_t n; (n = read(fdPeer, buf, sizeof buf)) > 0;)
            sSeen.append(buf, static_cast<std::size_t>(n));
    }
    int fdListen = -1;
    int fdPeer = -1;
    std::string sSeen;
};

class TelnetTerminals : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        SetReceiveTap(Collect);
        g_received.clear();
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        WriteTestSettings(std::filesystem::temp_directory_path() /
                              ("kestrel-telnet-test-" + std::to_string(GetProcessId()) + ".ini"),
                          "[Telnet]\nArpCommand=true %s\n");
    }
    void TearDown() override {
        DestroyTestFrame();
        SetReceiveTap(nullptr);
        std::filesystem::remove(szIniFile);
        Stop(&pidServer);
    }
    void CreateFrame() { ASSERT_NE(CreateTestFrame(), nullptr); }
    // A Telnet terminal opened by the user, who types host and port into the dialog.
    HWND OpenTelnet(int nPort, const char* szHost = "127.0.0.1") {
        SetDialogHook([=](HWND hDlg, int) {
            TypeDlgItemText(hDlg, 500, szHost);
            TypeDlgItemText(hDlg, 510, std::to_string(nPort).c_str());
            PressDlgButton(hDlg, IDOK);
        });
        HWND h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(100, 0));
        return h;
    }
    static std::string Title(HWND h) {
        char sz[256] = {};
        GetWindowText(h, sz, sizeof sz);
        return sz;
    }
    static bool Connected(HWND h) {
        Terminal* t = TerminalOfWindow(h);
        return t && t->bTelnetOpen && t->netTelnet.nState == NET_STATE_CONNECTED;
    }
    void Type(HWND h, const char* szText) {
        Terminal* t = TerminalOfWindow(h);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(KsSendData(t, szText, 0), 1);
    }
    // The shell answers: the negotiation is over and nothing is on its way any more, so
    // that stopping the server now closes the connection rather than failing a send.
    bool ShellAnswers(HWND h) {
        g_received.clear();
        Type(h, "echo up-$((1+1))\r");
        return PumpUntil([] { return g_received.find("up-2") != std::string::npos; });
    }
    // A frame with a Telnet terminal connected to *pPeer, and what the terminal sent on
    // connecting already read away.
    void OpenWithPlainPeer(PlainPeer* pPeer, HWND* ph) {
        int nPort = 0;
        pPeer->fdListen = ListenLoopback(&nPort);
        ASSERT_GE(pPeer->fdListen, 0);
        fcntl(pPeer->fdListen, F_SETFL, O_NONBLOCK);
        CreateFrame();
        HWND h = *ph = OpenTelnet(nPort);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(PumpUntil(
            [&] { return (pPeer->fdPeer = accept(pPeer->fdListen, nullptr, nullptr)) >= 0; }));
        fcntl(pPeer->fdPeer, F_SETFL, O_NONBLOCK);
        ASSERT_TRUE(PumpUntil([&] { return Connected(h); }));
        PumpMessages(100);
        pPeer->Read();
        pPeer->sSeen.clear();
    }
    std::vector<std::string> boxes;
    pid_t pidServer = -1;
};

} // namespace

TEST_F(TelnetTerminals, ShellSessionBothWaysAndReconnection) {
    int nPort = 0;
    pidServer = StartShellServer(&nPort);
    ASSERT_GT(pidServer, 0);
    CreateFrame();
    HWND h = OpenTelnet(nPort);
    ASSERT_NE(h, nullptr);
    Terminal* t = TerminalOfWindow(h);
    std::string sPort = std::to_string(nPort);
    ASSERT_TRUE(PumpUntil([&] { return Connected(h); })) << Title(h);
    EXPECT_STREQ(t->szName, "127.0.0.1");
    EXPECT_EQ(std::string(StatusFieldText(&t->statusBar, t->nStatusConnection)),
              "127.0.0.1:" + sPort);
    // The reverse look-up names the peer in the title.
    EXPECT_TRUE(PumpUntil([&] { return Title(h) == "Telnet connected with localhost:" + sPort; }))
        << Title(h);
    // The host went to the front of the list in the settings file.
    char szHost[80];
    GetPrivateProfileString("Telnet", "Host00", "", szHost, sizeof szHost, szIniFile);
    EXPECT_STREQ(szHost, "127.0.0.1");

    // The server asked for the terminal type and the shell got it as TERM.
    Type(h, "echo kestrel-$((6*7)) T=$TERM; ls /\r");
    ASSERT_TRUE(PumpUntil([] { return g_received.find("kestrel-42") != std::string::npos; }))
        << g_received;
    EXPECT_NE(g_received.find("T=tvi925"), std::string::npos) << g_received;
    EXPECT_NE(ScreenText(t).find("kestrel-42 T=tvi925"), std::string::npos) << ScreenText(t);
    EXPECT_TRUE(PumpUntil([] { return g_received.find("etc") != std::string::npos; }));
    // The negotiation never reaches the data.
    EXPECT_EQ(g_received.find('\xFF'), std::string::npos);

    // The server goes away: the reconnect dialog comes up and the attempts go on until the
    // server is back.
    ASSERT_TRUE(ShellAnswers(h));
    Stop(&pidServer);
    ASSERT_TRUE(PumpUntil([&] { return t->netTelnet.hReconnectDialog != nullptr; }));
    EXPECT_FALSE(t->bTelnetOpen);
    // The countdown's attempts are refused quietly while the server is down.
    EXPECT_TRUE(PumpUntil([&] { return Title(h) == "Connecting to 127.0.0.1:" + sPort + "..."; }))
        << Title(h);
    std::size_t nBoxes = boxes.size();
    pidServer = StartShellServer(&nPort);
    ASSERT_TRUE(PumpUntil([&] { return Connected(h) && !t->netTelnet.hReconnectDialog; }));
    g_received.clear();
    Type(h, "echo again-$((2+3))\r");
    EXPECT_TRUE(PumpUntil([] { return g_received.find("again-5") != std::string::npos; }));
    // Only the closed connection was reported, by its reading side; no refused attempt.
    EXPECT_EQ(boxes.size(), nBoxes);
    for (const std::string& s : boxes)
        EXPECT_EQ(s.find("ARP"), std::string::npos) << s;
}

TEST_F(TelnetTerminals, TargetBannerWakesTheShellAndReconnects) {
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("kestrel-telnet-root-" + std::to_string(GetProcessId()));
    std::filesystem::create_directories(root);
    WritePrivateProfileString("Telnet", "ArpCommand", "false %s", szIniFile);
    int nPort = 0;
    pidServer = StartOrvexSim(&nPort, root.string());
    ASSERT_GT(pidServer, 0);
    ASSERT_GT(nPort, 0);
    CreateFrame();
    HWND h = OpenTelnet(nPort);
    ASSERT_NE(h, nullptr);
    Terminal* t = TerminalOfWindow(h);
    ASSERT_TRUE(PumpUntil([&] { return Connected(h); }));
    // Nothing was typed: the ^A after the banner woke the target's shell and its prompt came.
    ASSERT_TRUE(PumpUntil([] { return g_received.find("/>") != std::string::npos; })) << g_received;
    EXPECT_NE(g_received.find("TELNET_SERVER"), std::string::npos);
    // A failing ARP tool is reported, and the connect went on.
    EXPECT_TRUE(PumpUntil([&] {
        for (const std::string& s : boxes)
            if (s == "Kestrel: ARP-cache entry not cleared.") return true;
        return false;
    }));

    Stop(&pidServer);
    ASSERT_TRUE(PumpUntil([&] { return t->netTelnet.hReconnectDialog != nullptr; }));
    g_received.clear();
    pidServer = StartOrvexSim(&nPort, root.string());
    ASSERT_TRUE(PumpUntil([&] { return Connected(h) && !t->netTelnet.hReconnectDialog; }));
    EXPECT_TRUE(PumpUntil([] { return g_received.find("/>") != std::string::npos; })) << g_received;
    std::filesystem::remove_all(root);
}

TEST_F(TelnetTerminals, RefusedOrCancelledTerminalsClose) {
    CreateFrame();
    int nPort = FreePort();
    HWND h = OpenTelnet(nPort);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().find("Network - Telnet"), 0u) << boxes.back();
    EXPECT_NE(boxes.back().find("WSAECONNREFUSED"), std::string::npos) << boxes.back();
    EXPECT_EQ(nOpenTerminals, 0);

    SetDialogHook([](HWND hDlg, int) { PressDlgButton(hDlg, IDCANCEL); });
    h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(100, 0));
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
    EXPECT_EQ(nOpenTerminals, 0);
}

TEST_F(TelnetTerminals, CommandsAndReconnectDialogButtons) {
    int nPort = 0;
    pidServer = StartShellServer(&nPort);
    ASSERT_GT(pidServer, 0);
    CreateFrame();
    HWND h = OpenTelnet(nPort);
    ASSERT_NE(h, nullptr);
    Terminal* t = TerminalOfWindow(h);
    std::string sPeer = "localhost:" + std::to_string(nPort);
    ASSERT_TRUE(PumpUntil([&] { return Title(h) == "Telnet connected with " + sPeer; }));

    SendMessage(h, WM_COMMAND, 210, 0);
    EXPECT_FALSE(t->bTelnetOpen);
    EXPECT_EQ(Title(h), "Telnet to " + sPeer + " (disconnected)");
    PumpMessages(50);
    EXPECT_EQ(t->netTelnet.hReconnectDialog, nullptr);
    SendMessage(h, WM_COMMAND, 211, 0);
    ASSERT_TRUE(PumpUntil([&] { return Connected(h); }));

    boxes.clear();
    SendMessage(h, WM_COMMAND, 130, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The telnet-connection was closed and re-opened.", 0), 0u);
    ASSERT_TRUE(PumpUntil([&] { return Connected(h); }));

    // "OK" only hides the dialog; the next successful connect removes it.
    ASSERT_TRUE(ShellAnswers(h));
    Stop(&pidServer);
    ASSERT_TRUE(PumpUntil([&] { return t->netTelnet.hReconnectDialog != nullptr; }));
    PressDlgButton(t->netTelnet.hReconnectDialog, IDOK);
    EXPECT_NE(t->netTelnet.hReconnectDialog, nullptr);
    pidServer = StartShellServer(&nPort);
    ASSERT_TRUE(PumpUntil([&] { return Connected(h) && !t->netTelnet.hReconnectDialog; }));

    // "Don't reconnect": the attempt under way fails without the dialog and the terminal
    // closes with the failure shown.
    ASSERT_TRUE(ShellAnswers(h));
    Stop(&pidServer);
    ASSERT_TRUE(PumpUntil([&] { return t->netTelnet.hReconnectDialog != nullptr; }));
    boxes.clear();
    PressDlgButton(t->netTelnet.hReconnectDialog, IDCANCEL);
    EXPECT_EQ(t->netTelnet.hReconnectDialog, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().find("Network - Telnet"), 0u) << boxes.back();
}

TEST_F(TelnetTerminals, CloseButtonOfTheReconnectDialog) {
    int nPort = 0;
    pidServer = StartShellServer(&nPort);
    CreateFrame();
    HWND h = OpenTelnet(nPort);
    Terminal* t = TerminalOfWindow(h);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Connected(h); }));
    ASSERT_TRUE(ShellAnswers(h));
    Stop(&pidServer);
    ASSERT_TRUE(PumpUntil([&] { return t->netTelnet.hReconnectDialog != nullptr; }));
    HWND hDlg = t->netTelnet.hReconnectDialog;
    char szPeer[64];
    GetDlgItemText(hDlg, 1074, szPeer, sizeof szPeer);
    EXPECT_STREQ(szPeer, t->netTelnet.szText);
    PressDlgButton(hDlg, 3);
    EXPECT_FALSE(IsWindow(hDlg));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
    EXPECT_EQ(nOpenTerminals, 0);
}

TEST_F(TelnetTerminals, AutostartTerminalTakesItsListEntryQuietly) {
    int nPort = 0;
    pidServer = StartShellServer(&nPort);
    WritePrivateProfileString("Telnet", "Host00", "127.0.0.1", szIniFile);
    WriteProfileInt("127.0.0.1", "TelnetPort", nPort, szIniFile);
    CreateFrame();
    SetDialogHook([](HWND, int nId) { ADD_FAILURE() << "dialog " << nId; });
    HWND h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(100, 1));
    ASSERT_NE(h, nullptr);
    Terminal* t = TerminalOfWindow(h);
    ASSERT_TRUE(PumpUntil([&] { return Connected(h); }));
    Type(h, "echo auto-$((1+1))\r");
    EXPECT_TRUE(PumpUntil([] { return g_received.find("auto-2") != std::string::npos; }));
    ASSERT_TRUE(ShellAnswers(h));
    Stop(&pidServer);
    ASSERT_TRUE(PumpUntil([&] { return t->netTelnet.hReconnectDialog != nullptr; }));
    pidServer = StartShellServer(&nPort);
    ASSERT_TRUE(PumpUntil([&] { return Connected(h) && !t->netTelnet.hReconnectDialog; }));
    // A terminal opened automatically shows no boxes, and it does not reorder the list.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    char szHost[80];
    GetPrivateProfileString("Telnet", "Host01", "", szHost, sizeof szHost, szIniFile);
    EXPECT_STREQ(szHost, "");
}

// A server that repeats a request for a state already agreed gets one answer: acknowledging
// it again is how two peers loop. The terminal-type SEND is still answered every time.
TEST_F(TelnetTerminals, RepeatedRequestsAreAnsweredOnce) {
    int nPort = 0;
    int fdListen = ListenLoopback(&nPort);
    ASSERT_GE(fdListen, 0);
    std::string sRequests;
    for (int i = 0; i < 10000; ++i)
        sRequests += "\xFF\xFB\x01"; // WILL ECHO
    for (int i = 0; i < 3; ++i)
        sRequests += std::string("\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0", 9); // DO TTYPE, SEND
    sRequests += "end-of-requests\r\n";
    std::string sReplies;
    std::atomic<bool> bGo = true, bSent = false;
    std::thread peer = Peer(fdListen, sRequests, &bGo, &bSent, &sReplies);
    CreateFrame();
    HWND h = OpenTelnet(nPort);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(PumpUntil([] { return g_received.find("end-of-requests") != std::string::npos; }));
    DestroyTestFrame();
    peer.join();
    close(fdListen);
    const std::string kTerminalType("\xFF\xFA\x18\x00tvi925\xFF\xF0", 12);
    EXPECT_EQ(sReplies, "\xFF\xFD\x01\xFF\xFB\x18" + kTerminalType + kTerminalType + kTerminalType);
}

// A stream far larger than a chunk, queued before the terminal reads: the receive path
// gets the data exactly, in chunks no larger than its buffer, and the option requests in
// between are answered once.
TEST_F(TelnetTerminals, LargeReadsReachTheReceivePathExactlyInChunks) {
    int nPort = 0;
    int fdListen = ListenLoopback(&nPort);
    ASSERT_GE(fdListen, 0);
    std::string sData;
    std::string sWire;
    for (int i = 0; i < 120000; ++i) {
        // Printable text and 255s: nothing the emulation would answer.
        char c = i % 97 == 0 ? '\xFF' : static_cast<char>(' ' + i * 7 % 95);
        sData += c;
        sWire += c;
        if (c == '\xFF') sWire += c;
        if (i % 10000 == 9999) sWire += "\xFF\xFB\x01"; // WILL ECHO
    }
    std::atomic<bool> bGo{false};
    std::atomic<bool> bSent{false};
    std::string sReplies;
    std::thread peer = Peer(fdListen, sWire, &bGo, &bSent, &sReplies);
    CreateFrame();
    HWND h = OpenTelnet(nPort);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(ConnectedWithAllQueued(h, &bGo, bSent));
    EXPECT_TRUE(PumpUntil([&] { return g_received.size() >= sData.size(); }));
    EXPECT_TRUE(g_received == sData);
    EXPECT_LE(TerminalOfWindow(h)->nRxMaxChunk, RX_BUFFER_LEN);
    DestroyTestFrame();
    peer.join();
    close(fdListen);
    EXPECT_EQ(sReplies, "\xFF\xFD\x01");
}

// A chunk whose consumer resets the connection ends the old connection's data there: the
// rest of the read the chunk came in is not handed on.
TEST_F(TelnetTerminals, ResetInsideAChunkDropsTheRestOfItsRead) {
    int nPort = 0;
    int fdListen = ListenLoopback(&nPort);
    ASSERT_GE(fdListen, 0);
    SetReceiveTap(CollectAndResetOnce);
    g_bReset = false;
    std::atomic<bool> bGo{false};
    std::atomic<bool> bSent{false};
    std::string sReplies;
    std::thread peer =
        Peer(fdListen, std::string(12 * RX_BUFFER_LEN, 'a'), &bGo, &bSent, &sReplies);
    CreateFrame();
    HWND h = OpenTelnet(nPort);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(ConnectedWithAllQueued(h, &bGo, bSent));
    EXPECT_TRUE(PumpUntil([] { return g_bReset; }));
    PumpMessages(200);
    EXPECT_GT(g_received.size(), 0u);
    EXPECT_LE(g_received.size(), static_cast<std::size_t>(RX_BUFFER_LEN));
    DestroyTestFrame();
    peer.join();
    close(fdListen);
}

// "Send control character" on a Telnet terminal: ^C goes out as data, Break as the Telnet
// command IAC BRK (not doubled like a data byte 255), as a peer on a plain socket sees it.
TEST_F(TelnetTerminals, ControlCharactersAndBreakReachThePeer) {
    PlainPeer peer;
    HWND h = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithPlainPeer(&peer, &h));
    SendMessage(h, WM_COMMAND, 41601, 0);
    SendMessage(h, WM_COMMAND, 41605, 0);
    EXPECT_TRUE(PumpUntil(
        [&] {
            peer.Read();
            return peer.sSeen.size() >= 3;
        },
        5));
    EXPECT_EQ(peer.sSeen, std::string("\x03\xFF\xF3", 3));
}

// Text typed on the terminal's keys or pasted from the clipboard is Telnet data: each 255
// goes out doubled, as a peer on a plain socket sees it. (File data of a transfer goes raw:
// Transfers.EveryByteValueSentAndLoadedArrivesExact.)
TEST_F(TelnetTerminals, TypedAndPastedByte255GoesOutDoubled) {
    PlainPeer peer;
    HWND h = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithPlainPeer(&peer, &h));
    QWidget* w = FindWindowRecord(h)->client;
    auto fnPress = [w](Qt::Key key, const char* szText) {
        QTest::sendKeyEvent(QTest::Press, w, key, QString::fromUtf8(szText), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, QString::fromUtf8(szText), Qt::NoModifier);
    };
    auto fnPaste = [h](const std::string& sText) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(sText));
        SendMessage(h, WM_COMMAND, 161, 0);
    };
    std::string sLongest;
    for (int i = 0; i < PASTE_DIRECT_MAX; ++i)
        sLongest += "\u00FF";
    struct Case {
        const char* szName;
        std::function<void()> fnInput;
        std::string sWire;
    };
    const Case cases[] = {
        {"typed",
         [&] {
             fnPress(Qt::Key_ydiaeresis, "\u00FF");
             fnPress(Qt::Key_A, "a");
             fnPress(Qt::Key_ydiaeresis, "\u00FF");
         },
         "\xFF\xFF"
         "a\xFF\xFF"},
        {"pasted", [&] { fnPaste("x\u00FFy\u00FF\u00FF\n"); }, "x\xFF\xFFy\xFF\xFF\xFF\xFF\r"},
        {"longest direct paste", [&] { fnPaste(sLongest); },
         std::string(2 * PASTE_DIRECT_MAX, '\xFF')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        peer.sSeen.clear();
        c.fnInput();
        EXPECT_TRUE(PumpUntil(
            [&] {
                peer.Read();
                return peer.sSeen.size() >= c.sWire.size();
            },
            5));
        PumpMessages(50);
        peer.Read();
        EXPECT_EQ(peer.sSeen, c.sWire);
    }
    EXPECT_EQ(boxes, std::vector<std::string>{});
}
