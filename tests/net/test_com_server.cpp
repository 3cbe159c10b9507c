// The COM server of a serial terminal window on a pty line with real TCP clients on
// 127.0.0.1.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/menu_state.h"
#include "app/services.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/statusbar.h"
#include "net/com_server.h"
#include "net/net_socket.h"
#include "platform/dialog.h"
#include "platform/dialog_lamp.h"
#include "platform/file_dialog.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/pty_pair.h"
#include "platform/serial_port.h"
#include "platform/system.h"
#include "platform/window.h"
#include "serial/receive.h"
#include "serial/transmit.h"
#include "support/child_process.h"
#include "support/pty_ports.h"
#include "support/test_frame.h"
#include "terminal/capture.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

// A blocking client connection; -1 when refused.
int ConnectClient(int nPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(nPort));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        close(fd);
        return -1;
    }
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// Debian's pyserial as an RFC 2217 client (rfc2217_client.py), asked one command at a time
// while the window goes on.
class PyClient {
  public:
    PyClient() = default;
    PyClient(const PyClient&) = delete;
    PyClient& operator=(const PyClient&) = delete;
    ~PyClient() {
        if (fdIn >= 0) close(fdIn);
        if (fdOut >= 0) close(fdOut);
        Stop(&pid);
    }
    // True once the client has opened its port.
    bool Start(int nPort) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::string sPort = std::to_string(nPort);
        std::vector<std::string> args{"/usr/bin/python3", RFC2217_CLIENT_PATH, sPort};
        std::vector<char*> argv;
        for (std::string& sArg : args)
            argv.push_back(sArg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        fdIn = in[1];
        fdOut = out[0];
        fcntl(fdOut, F_SETFL, O_NONBLOCK);
        return pid > 0 && Line() == "open";
    }
    std::string Ask(const std::string& sCommand) {
        std::string sLine = sCommand + "\n";
        if (write(fdIn, sLine.data(), sLine.size()) != static_cast<ssize_t>(sLine.size()))
            return "write failed";
        return Line();
    }
    // The client's next answer; empty when it gave none in time.
    std::string Line() {
        PumpUntil(
            [&] {
                char buf[4096];
                ssize_t n = read(fdOut, buf, sizeof buf);
                if (n > 0) sBuffer.append(buf, static_cast<std::size_t>(n));
                return sBuffer.find('\n') != std::string::npos || n == 0;
            },
            30);
        std::size_t nEnd = sBuffer.find('\n');
        if (nEnd == std::string::npos) return {};
        std::string sLine = sBuffer.substr(0, nEnd);
        sBuffer.erase(0, nEnd + 1);
        return sLine;
    }
    pid_t pid = -1;

  private:
    int fdIn = -1;
    int fdOut = -1;
    std::string sBuffer;
};

std::string Hex(const std::string& s) {
    std::string sHex;
    char sz[3];
    for (unsigned char c : s) {
        std::snprintf(sz, sizeof sz, "%02x", c);
        sHex += sz;
    }
    return sHex;
}

class ComServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return nBoxAnswer;
        });
        WriteTestSettings(std::filesystem::temp_directory_path() /
                              ("kestrel-server-test-" + std::to_string(GetProcessId()) + ".ini"),
                          sSettings + ports.Section());
        ASSERT_NE(CreateTestFrame(), nullptr);
        h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(3, 0));
        ASSERT_NE(h, nullptr);
        t = TerminalOfWindow(h);
        ASSERT_TRUE(PumpUntil([&] { return t->bPortOpen; }));
    }
    // What the client received, at least nBytes of it; the window goes on meanwhile.
    std::string ReadClient(int fd, std::size_t nBytes) {
        std::string s;
        PumpUntil([&] {
            char buf[256];
            ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) s.append(buf, static_cast<std::size_t>(n));
            return s.size() >= nBytes;
        });
        return s;
    }
    // What the port's line received, at least nBytes of it.
    std::string ReadLine(std::size_t nBytes) {
        std::string s;
        PtyPair* p = &ports.ptys[2];
        PumpUntil([&] {
            char buf[256];
            long n = PtyRead(p, buf, sizeof buf);
            if (n > 0) s.append(buf, static_cast<std::size_t>(n));
            return s.size() >= nBytes;
        });
        return s;
    }
    void TearDown() override {
        for (int fd : clients)
            close(fd);
        DestroyTestFrame();
        std::filesystem::remove(szIniFile);
    }
    // Starts the server through its dialog with the port typed in.
    void Start(int nPort, bool bAutostart = false) {
        SetDialogHook([=](HWND hDlg, int nId) {
            EXPECT_EQ(nId, 129);
            TypeDlgItemText(hDlg, 1001, std::to_string(nPort).c_str());
            if (bAutostart) PressDlgButton(hDlg, 1000);
            PressDlgButton(hDlg, IDOK);
        });
        SendMessage(h, WM_COMMAND, 40002, 0);
        SetDialogHook({});
    }
    std::string ServerField() { return StatusFieldText(&t->statusBar, t->nStatusServer); }
    std::string ConnectionField() { return StatusFieldText(&t->statusBar, t->nStatusConnection); }
    HWND h = nullptr;
    Terminal* t = nullptr;
    std::vector<int> clients;
    std::vector<std::string> boxes;
    int nBoxAnswer = IDOK;
    // The line passes NUL bytes on (by default the port drops them as it receives).
    std::string sSettings = "[COM3]\nNUL=0\n";
    PtyPorts ports;
};

// With "AutostartServer" set the server listens as soon as the port has opened.
class ComServerAutostart : public ComServer {
  protected:
    void SetUp() override {
        nPort = FreePort();
        sSettings += "ServerPort=" + std::to_string(nPort) + "\nAutostartServer=1\n";
        SetDialogHook([](HWND, int nId) { ADD_FAILURE() << "dialog " << nId; });
        ComServer::SetUp();
    }
    int nPort = 0;
};

} // namespace

TEST_F(ComServer, DialogKeepsThePortInRange) {
    nBoxAnswer = IDRETRY;
    std::vector<std::string> results;
    SetDialogHook([&](HWND hDlg, int) {
        char sz[32];
        GetDlgItemText(hDlg, 1001, sz, sizeof sz);
        results.push_back(sz); // the default of COM3
        for (const char* szPort : {"2047", "65536", "abc"}) {
            TypeDlgItemText(hDlg, 1001, szPort);
            PressDlgButton(hDlg, IDOK);
        }
        TypeDlgItemText(hDlg, 1001, "65535");
        PressDlgButton(hDlg, 1000);
        PressDlgButton(hDlg, IDOK);
    });
    SendMessage(h, WM_COMMAND, 40002, 0);
    EXPECT_EQ(results, std::vector<std::string>{"22223"});
    EXPECT_EQ(boxes, (std::vector<std::string>{"Ports 2047 is not in range 2048...65535 !",
                                               "Ports 65536 is not in range 2048...65535 !",
                                               "Ports 0 is not in range 2048...65535 !"}));
    EXPECT_EQ(GetPrivateProfileInt("COM3", "ServerPort", 0, szIniFile), 65535u);
    EXPECT_EQ(GetPrivateProfileInt("COM3", "AutostartServer", 0, szIniFile), 1u);
    // 2048 is the lowest port taken; Cancel in the range box ends the dialog.
    boxes.clear();
    nBoxAnswer = IDCANCEL;
    SetDialogHook([&](HWND hDlg, int) {
        TypeDlgItemText(hDlg, 1001, "2048");
        PressDlgButton(hDlg, IDOK);
    });
    ServerStop(t);
    SendMessage(h, WM_COMMAND, 40002, 0);
    for (const std::string& sBox : boxes)
        EXPECT_EQ(sBox.find("not in range"), std::string::npos) << sBox;
    EXPECT_EQ(GetPrivateProfileInt("COM3", "ServerPort", 0, szIniFile), 2048u);
    SetDialogHook([&](HWND hDlg, int) {
        TypeDlgItemText(hDlg, 1001, "1");
        PressDlgButton(hDlg, IDOK);
    });
    ServerStop(t);
    boxes.clear();
    SendMessage(h, WM_COMMAND, 40002, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"Ports 1 is not in range 2048...65535 !"});
    EXPECT_FALSE(t->bServerListening);
}

TEST_F(ComServer, OneClientAtATimeBothWaysAndRelisten) {
    int nPort = FreePort();
    Start(nPort);
    ASSERT_TRUE(t->bServerListening);
    EXPECT_EQ(ServerField(), "Listening...");
    // Lent to this machine only, unless the settings name another address.
    SOCKADDR_IN sin;
    ASSERT_EQ(SockGetLocalAddress(t->netListener.hSocket, &sin), 0);
    EXPECT_EQ(sin.sin_addr, HostToNet32(0x7F000001));

    int fd = ConnectClient(nPort);
    ASSERT_GE(fd, 0);
    clients.push_back(fd);
    ASSERT_TRUE(PumpUntil([&] { return t->bServerClient; }));
    EXPECT_FALSE(t->bServerListening);
    // The dotted address first, the client's name once the look-up is back.
    EXPECT_TRUE(PumpUntil([&] { return ServerField() == "<- localhost"; })) << ServerField();
    // No listener while a client is served: a second client is refused.
    EXPECT_EQ(ConnectClient(nPort), -1);

    // Client to the serial line and the line to the client and the screen, byte-exact.
    const std::string sUp("\x00\xFF\r\nbinary \x01\x7F", 13);
    ASSERT_EQ(send(fd, sUp.data(), sUp.size(), 0), static_cast<ssize_t>(sUp.size()));
    EXPECT_EQ(ReadLine(sUp.size()), sUp);
    const std::string sDown("\xFF\x00 from the target\r\n", 20);
    ASSERT_EQ(PtyWrite(&ports.ptys[2], sDown.data(), sDown.size()),
              static_cast<long>(sDown.size()));
    EXPECT_EQ(ReadClient(fd, sDown.size()), sDown);
    char szRow[LINE_LEN];
    bool bShown = false;
    for (int nRow = 0; nRow < SCREEN_ROWS && !bShown; ++nRow)
        bShown = KsGetLine(t, nRow, szRow) >= 0 && std::strstr(szRow, "from the target");
    EXPECT_TRUE(bShown);
    // More than the transmit slot takes at once: the surplus waits and goes out in order.
    std::string sBulk;
    for (int i = 0; i < 20000; ++i)
        sBulk += static_cast<char>('A' + i % 26);
    ASSERT_EQ(send(fd, sBulk.data(), sBulk.size(), 0), static_cast<ssize_t>(sBulk.size()));
    EXPECT_EQ(ReadLine(sBulk.size()), sBulk);

    // The client leaves: reported, and the server listens again on the same port.
    close(fd);
    clients.clear();
    ASSERT_TRUE(PumpUntil([&] { return t->bServerListening && !t->bServerClient; }));
    EXPECT_EQ(ServerField(), "Listening...");
    EXPECT_TRUE(PumpUntil([&] {
        for (const std::string& s : boxes)
            if (s.find("Server: connection closed") != std::string::npos) return true;
        return false;
    }));
    fd = ConnectClient(nPort);
    ASSERT_GE(fd, 0);
    clients.push_back(fd);
    EXPECT_TRUE(PumpUntil([&] { return t->bServerClient; }));

    SendMessage(h, WM_COMMAND, 40003, 0);
    EXPECT_FALSE(t->bServerClient);
    EXPECT_FALSE(t->bServerListening);
    EXPECT_EQ(ServerField(), "");
    char c;
    EXPECT_EQ(recv(fd, &c, 1, 0), -1); // the linger-0 close resets the connection
}

TEST_F(ComServerAutostart, ListensWithoutTheDialog) {
    ASSERT_TRUE(PumpUntil([&] { return t->bServerListening; }));
    int fd = ConnectClient(nPort);
    EXPECT_GE(fd, 0);
    if (fd >= 0) clients.push_back(fd);
    EXPECT_TRUE(PumpUntil([&] { return t->bServerClient; }));
}

// Two adapters of one family each serve on a port of their own by default, and the dialog
// says which is the port's default.
TEST_F(ComServer, EveryPortHasADefaultOfItsOwn) {
    std::vector<Terminal*> adapters;
    for (int i = 0; i < 2; ++i) {
        std::string sName = "ttyUSB" + std::to_string(i);
        WritePrivateProfileString("Ports", sName.c_str(), ports.ptys[4 + i].szSlavePath, szIniFile);
        std::snprintf(szSelectedPort, sizeof szSelectedPort, "%s", sName.c_str());
        HWND hAdapter = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal",
                                       MAKELPARAM(40017 - KIND_COM_BASE, 0));
        ASSERT_NE(hAdapter, nullptr);
        Terminal* pAdapter = TerminalOfWindow(hAdapter);
        ASSERT_TRUE(PumpUntil([&] { return pAdapter->bPortOpen; }));
        std::vector<std::string> texts;
        SetDialogHook([&](HWND hDlg, int) {
            for (int nId : {1001, 1002}) {
                char sz[80];
                GetDlgItemText(hDlg, nId, sz, sizeof sz);
                texts.push_back(sz);
            }
            PressDlgButton(hDlg, IDOK);
        });
        SendMessage(hAdapter, WM_COMMAND, 40002, 0);
        SetDialogHook({});
        std::string sPort = std::to_string(22300 + i);
        EXPECT_EQ(texts, (std::vector<std::string>{sPort, "Default for " + sName + ": " + sPort}));
        adapters.push_back(pAdapter);
    }
    for (Terminal* pAdapter : adapters) {
        EXPECT_TRUE(pAdapter->bServerListening) << pAdapter->szName;
        EXPECT_STREQ(StatusFieldText(&pAdapter->statusBar, pAdapter->nStatusServer),
                     "Listening...");
    }
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

// The dialog chooses whom the server serves: this computer (the default), every network
// interface, or an address typed in; the choice is the port's "ServerAddress".
TEST_F(ComServer, DialogChoosesWhomItServes) {
    auto Listening = [&] {
        SOCKADDR_IN sin;
        EXPECT_EQ(SockGetLocalAddress(t->netListener.hSocket, &sin), 0);
        return NetToHost32(sin.sin_addr);
    };
    int nPort = FreePort();
    std::vector<std::string> entries;
    int nSelected = -1;
    SetDialogHook([&](HWND hDlg, int) {
        for (int i = 0; i < GetDlgItemCount(hDlg, 1003); ++i) {
            char sz[80];
            GetDlgItemString(hDlg, 1003, i, sz, sizeof sz);
            entries.push_back(sz);
        }
        nSelected = GetDlgItemSelection(hDlg, 1003);
        TypeDlgItemText(hDlg, 1001, std::to_string(nPort).c_str());
        ChooseDlgItem(hDlg, 1003, 1);
        PressDlgButton(hDlg, IDOK);
    });
    SendMessage(h, WM_COMMAND, 40002, 0);
    EXPECT_EQ(entries, (std::vector<std::string>{"this computer only", "all network interfaces"}));
    EXPECT_EQ(nSelected, 0);
    ASSERT_TRUE(t->bServerListening);
    EXPECT_EQ(Listening(), 0u);
    char szStored[80];
    GetPrivateProfileString("COM3", "ServerAddress", "", szStored, sizeof szStored, szIniFile);
    EXPECT_STREQ(szStored, "0.0.0.0");
    int fd = ConnectClient(nPort);
    EXPECT_GE(fd, 0);
    if (fd >= 0) clients.push_back(fd);
    EXPECT_TRUE(PumpUntil([&] { return t->bServerClient; }));
    SendMessage(h, WM_COMMAND, 40003, 0);

    // No address: asked again; an address typed in is taken as it is.
    nBoxAnswer = IDRETRY;
    SetDialogHook([&](HWND hDlg, int) {
        nSelected = GetDlgItemSelection(hDlg, 1003);
        TypeDlgItemText(hDlg, 1003, "10.0.0.300");
        PressDlgButton(hDlg, IDOK);
        TypeDlgItemText(hDlg, 1003, " 127.0.0.1 ");
        PressDlgButton(hDlg, IDOK);
    });
    SendMessage(h, WM_COMMAND, 40002, 0);
    EXPECT_EQ(nSelected, 1);
    EXPECT_EQ(boxes,
              std::vector<std::string>{"\"10.0.0.300\" is no IPv4 address of this computer !"});
    ASSERT_TRUE(t->bServerListening);
    EXPECT_EQ(Listening(), 0x7F000001u);
    GetPrivateProfileString("COM3", "ServerAddress", "", szStored, sizeof szStored, szIniFile);
    EXPECT_STREQ(szStored, "127.0.0.1");
    SendMessage(h, WM_COMMAND, 40003, 0);
    SetDialogHook([&](HWND hDlg, int) {
        nSelected = GetDlgItemSelection(hDlg, 1003);
        PressDlgButton(hDlg, IDCANCEL);
    });
    SendMessage(h, WM_COMMAND, 40002, 0);
    EXPECT_EQ(nSelected, 0);
}

// pyserial through the COM server in RFC 2217 mode: the client sets the line as the local
// dialog would (the pty's termios, the status bar), drives the outputs (the port-state
// dialog shows them), moves every byte value both ways, and leaves the local line behind.
TEST_F(ComServer, Rfc2217ClientSetsAndUsesTheLine) {
    int nPort = FreePort();
    SetDialogHook([&](HWND hDlg, int) {
        EXPECT_FALSE(IsDlgButtonChecked(hDlg, 1004));
        TypeDlgItemText(hDlg, 1001, std::to_string(nPort).c_str());
        PressDlgButton(hDlg, 1004);
        PressDlgButton(hDlg, IDOK);
    });
    SendMessage(h, WM_COMMAND, 40002, 0);
    SetDialogHook({});
    EXPECT_EQ(GetPrivateProfileInt("COM3", "ServerRfc2217", 0, szIniFile), 1u);
    ASSERT_TRUE(t->bServerListening);
    const std::string sLocal = ConnectionField();
    EXPECT_EQ(sLocal, "COM3:19200,n,8,1");
    SendMessage(h, WM_COMMAND, 40008, 0);
    HWND hPortState = t->hPortStateDlg;
    ASSERT_NE(hPortState, nullptr);

    PyClient py;
    ASSERT_TRUE(py.Start(nPort));
    ASSERT_TRUE(t->bServerClient);
    const struct {
        const char* szCommand;
        unsigned nBaud;
        bool bTwoStop;
        BYTE nBits, nParity;
        const char* szField;
    } kLines[] = {
        {"line 9600 7 E 2", 9600, true, 7, EVENPARITY, "COM3:9600,e,7,2"},
        {"line 115200 8 N 1", 115200, false, 8, NOPARITY, "COM3:115200,n,8,1"},
    };
    for (const auto& c : kLines) {
        EXPECT_EQ(py.Ask(c.szCommand), "ok") << c.szCommand;
        PtyLineSettings pty;
        ASSERT_TRUE(GetPtyLineSettings(&ports.ptys[2], &pty));
        EXPECT_EQ(pty.nBaud, c.nBaud) << c.szCommand;
        EXPECT_EQ(pty.bTwoStopBits, c.bTwoStop) << c.szCommand;
        EXPECT_EQ(t->dcb.ByteSize, c.nBits) << c.szCommand;
        EXPECT_EQ(t->dcb.Parity, c.nParity) << c.szCommand;
        EXPECT_EQ(ConnectionField(), c.szField);
    }

    // Flow control: the line's and the RTS control the port-state dialog shows.
    const struct {
        const char* szCommand;
        bool bRtsCts, bXon;
        const char* szRtsUse;
    } kFlows[] = {
        {"flow rtscts", true, false, "handshake"},
        {"flow xonxoff", false, true, "enable"},
        {"flow none", false, false, "enable"},
    };
    for (const auto& c : kFlows) {
        EXPECT_EQ(py.Ask(c.szCommand), "ok") << c.szCommand;
        PtyLineSettings pty;
        ASSERT_TRUE(GetPtyLineSettings(&ports.ptys[2], &pty));
        EXPECT_EQ(pty.bRtsCts, c.bRtsCts) << c.szCommand;
        EXPECT_EQ(pty.bXonOutput, c.bXon) << c.szCommand;
        char sz[32];
        GetDlgItemText(hPortState, 1050, sz, sizeof sz);
        EXPECT_STREQ(sz, c.szRtsUse) << c.szCommand;
        EXPECT_EQ(IsDlgItemEnabled(hPortState, 1045), !c.bRtsCts) << c.szCommand;
    }

    // The outputs as the client drives them; a pty has no modem lines to read back.
    const struct {
        const char* szCommand;
        bool CommOutputState::*pbLine;
        bool bOn;
        int nLampId;
        int nLamp;
    } kOutputs[] = {
        {"rts 0", &CommOutputState::bRts, false, 1058, LAMP_MINUS_12V},
        {"dtr 0", &CommOutputState::bDtr, false, 1059, LAMP_MINUS_12V},
        {"break 1", &CommOutputState::bBreak, true, 1115, LAMP_PLUS_12V},
        {"break 0", &CommOutputState::bBreak, false, 1115, LAMP_NEUTRAL},
        {"dtr 1", &CommOutputState::bDtr, true, 1059, LAMP_PLUS_12V},
        {"rts 1", &CommOutputState::bRts, true, 1058, LAMP_PLUS_12V},
    };
    for (const auto& c : kOutputs) {
        EXPECT_EQ(py.Ask(c.szCommand), "ok") << c.szCommand;
        CommOutputState out;
        ASSERT_TRUE(GetCommOutputState(static_cast<HPORT>(t->hPort), &out));
        EXPECT_EQ(out.*c.pbLine, c.bOn) << c.szCommand;
        EXPECT_EQ(GetDlgItemLamp(hPortState, c.nLampId), c.nLamp) << c.szCommand;
    }
    EXPECT_EQ(py.Ask("modem"), "0 0 0 0");

    // Every byte value, 255 and runs of it included, both ways.
    std::string sAll;
    for (int i = 0; i < 256; ++i)
        sAll += static_cast<char>(i);
    sAll += std::string(5, '\xFF') + sAll;
    EXPECT_EQ(py.Ask("write " + Hex(sAll)), "ok");
    EXPECT_EQ(Hex(ReadLine(sAll.size())), Hex(sAll));
    ASSERT_EQ(PtyWrite(&ports.ptys[2], sAll.data(), sAll.size()), static_cast<long>(sAll.size()));
    EXPECT_EQ(py.Ask("read " + std::to_string(sAll.size())), Hex(sAll));

    // The client leaves: the terminal's own line is back, and the next client starts there.
    py.Ask("quit");
    Stop(&py.pid);
    ASSERT_TRUE(PumpUntil([&] { return t->bServerListening; }));
    EXPECT_EQ(ConnectionField(), sLocal);
    PtyLineSettings pty;
    ASSERT_TRUE(GetPtyLineSettings(&ports.ptys[2], &pty));
    EXPECT_EQ(pty.nBaud, 19200u);
    EXPECT_FALSE(pty.bTwoStopBits);

    // Stopping the server while a client has changed the line puts it back as well.
    PyClient second;
    ASSERT_TRUE(second.Start(nPort));
    EXPECT_EQ(second.Ask("line 9600 8 N 1"), "ok");
    EXPECT_EQ(ConnectionField(), "COM3:9600,n,8,1");
    SendMessage(h, WM_COMMAND, 40003, 0);
    EXPECT_EQ(ConnectionField(), sLocal);
    ASSERT_TRUE(GetPtyLineSettings(&ports.ptys[2], &pty));
    EXPECT_EQ(pty.nBaud, 19200u);
}

namespace {

std::string g_sRemoteReceived;
const Terminal* g_pRemote = nullptr;

void TapRemote(Terminal* t, const char* pData, int nLen) {
    if (t == g_pRemote) g_sRemoteReceived.append(pData, static_cast<std::size_t>(nLen));
}

} // namespace

// Kestrel against itself: a remote serial terminal, opened from the menu through its dialog
// and the line settings dialog, on this window's COM server in RFC 2217 mode.
TEST_F(ComServer, RemoteSerialTerminalOnItsOwnServer) {
    int nPort = FreePort();
    SetDialogHook([&](HWND hDlg, int) {
        TypeDlgItemText(hDlg, 1001, std::to_string(nPort).c_str());
        PressDlgButton(hDlg, 1004);
        PressDlgButton(hDlg, IDOK);
    });
    SendMessage(h, WM_COMMAND, 40002, 0);
    ASSERT_TRUE(t->bServerListening);

    LoadMenus();
    char szItem[64] = {};
    HMENU hPopup = hTerminalPopups[0];
    GetMenuString(hPopup, 41200, szItem, sizeof szItem, MF_BYCOMMAND);
    EXPECT_STREQ(szItem, "&Remote serial...");
    EXPECT_FALSE(GetMenuState(hPopup, 41200, MF_BYCOMMAND) & MF_GRAYED);
    std::vector<int> dialogs;
    std::string sDialogLine;
    SetDialogHook([&](HWND hDlg, int nId) {
        dialogs.push_back(nId);
        if (nId == 128) {
            TypeDlgItemText(hDlg, 400, "115200");
            PressDlgButton(hDlg, IDOK);
            return;
        }
        char sz[64];
        GetDlgItemText(hDlg, 1001, sz, sizeof sz);
        EXPECT_STREQ(sz, "127.0.0.1");
        TypeDlgItemText(hDlg, 1002, std::to_string(nPort).c_str());
        PressDlgButton(hDlg, 1004);
        GetDlgItemText(hDlg, 1003, sz, sizeof sz);
        sDialogLine = sz;
        PressDlgButton(hDlg, IDOK);
    });
    // The menu item's action posts its command to the frame.
    PostMessage(hFrame, WM_COMMAND, 41200, 0);
    Terminal* r = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (HWND hChild : MdiChildren(hMdiClient))
            if (Terminal* p = TerminalOfWindow(hChild); p && p->bRemoteSerial) r = p;
        return r && r->bTelnetOpen;
    }));
    SetDialogHook({});
    EXPECT_EQ(dialogs, (std::vector<int>{41200, 128}));
    EXPECT_EQ(sDialogLine, "115200,n,8,1");
    char szTitle[256];
    GetWindowText(r->hWnd, szTitle, sizeof szTitle);
    EXPECT_TRUE(std::string(szTitle).starts_with("Remote serial port ")) << szTitle;
    char szStored[64];
    GetPrivateProfileString("RemoteSerial", "Line", "", szStored, sizeof szStored, szIniFile);
    EXPECT_STREQ(szStored, "115200,n,8,1");

    // The line set in the dialog reaches the pty once the server has agreed to the option.
    auto RemoteField = [&] {
        return std::string(StatusFieldText(&r->statusBar, r->nStatusConnection));
    };
    // The host's part of the address may already be the name its reverse look-up found.
    const std::string sPortPart = ":" + std::to_string(nPort);
    ASSERT_TRUE(PumpUntil([&] { return RemoteField().ends_with(sPortPart + " 115200,n,8,1"); }))
        << RemoteField();
    PtyLineSettings pty;
    ASSERT_TRUE(GetPtyLineSettings(&ports.ptys[2], &pty));
    EXPECT_EQ(pty.nBaud, 115200u);
    EXPECT_EQ(ConnectionField(), "COM3:115200,n,8,1");

    // Every byte value, 255 and runs of it included, both ways through the engine's send path.
    std::string sAll;
    for (int i = 0; i < 256; ++i)
        sAll += static_cast<char>(i);
    sAll += std::string(5, '\xFF') + sAll;
    ASSERT_TRUE(KsSendData(r, sAll.data(), static_cast<int>(sAll.size())));
    EXPECT_EQ(Hex(ReadLine(sAll.size())), Hex(sAll));
    g_pRemote = r;
    g_sRemoteReceived.clear();
    SetReceiveTap(TapRemote);
    ASSERT_EQ(PtyWrite(&ports.ptys[2], sAll.data(), sAll.size()), static_cast<long>(sAll.size()));
    PumpUntil([&] { return g_sRemoteReceived.size() >= sAll.size(); });
    SetReceiveTap(nullptr);
    EXPECT_EQ(Hex(g_sRemoteReceived), Hex(sAll));

    // "Send control character > Break" (and Ctrl+Break) breaks the server's port for two ticks,
    // through the services the program installs.
    InstallTerminalServices();
    SendMessage(r->hWnd, WM_COMMAND, 41605, 0);
    for (bool bOn : {true, false}) {
        CommOutputState out;
        EXPECT_TRUE(PumpUntil([&] {
            return GetCommOutputState(static_cast<HPORT>(t->hPort), &out) && out.bBreak == bOn;
        })) << bOn;
    }

    // The port-state dialog drives the server's port.
    SendMessage(r->hWnd, WM_COMMAND, 40008, 0);
    HWND hPortState = r->hPortStateDlg;
    ASSERT_NE(hPortState, nullptr);
    const struct {
        int nButton;
        bool CommOutputState::*pbLine;
        bool bOn;
    } kOutputs[] = {
        {1046, &CommOutputState::bRts, false},  {1048, &CommOutputState::bDtr, false},
        {1068, &CommOutputState::bBreak, true}, {1069, &CommOutputState::bBreak, false},
        {1047, &CommOutputState::bDtr, true},   {1045, &CommOutputState::bRts, true},
    };
    for (const auto& c : kOutputs) {
        PressDlgButton(hPortState, c.nButton);
        CommOutputState out;
        EXPECT_TRUE(PumpUntil([&] {
            return GetCommOutputState(static_cast<HPORT>(t->hPort), &out) && out.*c.pbLine == c.bOn;
        })) << c.nButton;
    }
    EXPECT_TRUE(PumpUntil([&] { return GetDlgItemLamp(hPortState, 1052) == LAMP_MINUS_12V; }));
    PressDlgButton(hPortState, IDCANCEL);

    // A setting the server's port cannot take is named in a box; the line shows what it kept.
    SetDialogHook([&](HWND hDlg, int nId) {
        EXPECT_EQ(nId, 128);
        TypeDlgItemText(hDlg, 400, "9600");
        PressDlgButton(hDlg, 423);
        PressDlgButton(hDlg, IDOK);
    });
    SendMessage(r->hWnd, WM_COMMAND, 131, 0);
    SetDialogHook({});
    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
    EXPECT_TRUE(boxes[0].starts_with("The remote serial port ")) << boxes[0];
    EXPECT_TRUE(boxes[0].ends_with(sPortPart + " refused:\nstop bits 1.5 (it keeps 1)"))
        << boxes[0];
    EXPECT_TRUE(RemoteField().ends_with(sPortPart + " 9600,n,8,1")) << RemoteField();
    ASSERT_TRUE(GetPtyLineSettings(&ports.ptys[2], &pty));
    EXPECT_EQ(pty.nBaud, 9600u);

    // The server stops and starts again: the terminal reconnects as a Telnet terminal does
    // and sets its line on the port once more.
    SendMessage(h, WM_COMMAND, 40003, 0);
    ASSERT_TRUE(PumpUntil([&] { return r->netTelnet.hReconnectDialog != nullptr; }));
    ASSERT_TRUE(GetPtyLineSettings(&ports.ptys[2], &pty));
    EXPECT_EQ(pty.nBaud, 19200u);
    Start(nPort);
    ASSERT_TRUE(PumpUntil([&] {
        return r->bTelnetOpen && !r->netTelnet.hReconnectDialog &&
               GetPtyLineSettings(&ports.ptys[2], &pty) && pty.nBaud == 9600u;
    }));
    EXPECT_EQ(boxes.size(), 1u);

    // The next remote port starts with the line the last one was opened with.
    std::string sNextLine;
    SetDialogHook([&](HWND hDlg, int) {
        char sz[64];
        GetDlgItemText(hDlg, 1003, sz, sizeof sz);
        sNextLine = sz;
        PressDlgButton(hDlg, IDCANCEL);
    });
    PostMessage(hFrame, WM_COMMAND, 41200, 0);
    EXPECT_TRUE(PumpUntil([&] { return !sNextLine.empty(); }));
    SetDialogHook({});
    EXPECT_EQ(sNextLine, "115200,n,8,1");
}

// Debian's ser2net as the access server of a pty: the line chosen in the remote serial
// terminal's dialogs reaches the pty's termios, bytes of every value pass both ways, and a
// capture holds them as the target sent them.
TEST_F(ComServer, RemoteSerialTerminalThroughSer2net) {
    int nPort = FreePort();
    PtyPair* pty = &ports.ptys[4];
    std::string sConfig = std::string(szIniFile) + ".ser2net.yaml";
    std::ofstream(sConfig) << "connection: &line\n  accepter: telnet(rfc2217),tcp,127.0.0.1,"
                           << nPort << "\n  connector: serialdev," << pty->szSlavePath
                           << ",9600n81,local\n";
    int fdNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t ser2net = Spawn({"ser2net", "-n", "-u", "-c", sConfig, "-P", sConfig + ".pid"}, fdNull);
    close(fdNull);
    ASSERT_GT(ser2net, 0);
    ASSERT_TRUE(PumpUntil([&] {
        int fd = ConnectClient(nPort);
        if (fd >= 0) close(fd);
        return fd >= 0;
    }));

    SetDialogHook([&](HWND hDlg, int nId) {
        if (nId == 128) {
            TypeDlgItemText(hDlg, 400, "57600");
            PressDlgButton(hDlg, 424);
        } else {
            TypeDlgItemText(hDlg, 1001, "127.0.0.1");
            TypeDlgItemText(hDlg, 1002, std::to_string(nPort).c_str());
            PressDlgButton(hDlg, 1004);
        }
        PressDlgButton(hDlg, IDOK);
    });
    PostMessage(hFrame, WM_COMMAND, 41200, 0);
    Terminal* r = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (HWND hChild : MdiChildren(hMdiClient))
            if (Terminal* p = TerminalOfWindow(hChild); p && p->bRemoteSerial) r = p;
        return r && std::string(r->szComSettings).ends_with(" 57600,n,8,2");
    }));
    SetDialogHook({});
    PtyLineSettings line;
    ASSERT_TRUE(GetPtyLineSettings(pty, &line));
    EXPECT_EQ(line.nBaud, 57600u);
    EXPECT_TRUE(line.bTwoStopBits);

    std::string sAll;
    for (int i = 0; i < 256; ++i)
        sAll += static_cast<char>(i);
    sAll += std::string(5, '\xFF') + sAll;
    ASSERT_TRUE(KsSendData(r, sAll.data(), static_cast<int>(sAll.size())));
    std::string sLine;
    PumpUntil([&] {
        char buf[256];
        long n = PtyRead(pty, buf, sizeof buf);
        if (n > 0) sLine.append(buf, static_cast<std::size_t>(n));
        return sLine.size() >= sAll.size();
    });
    EXPECT_EQ(Hex(sLine), Hex(sAll));
    g_pRemote = r;
    g_sRemoteReceived.clear();
    SetReceiveTap(TapRemote);
    ASSERT_EQ(PtyWrite(pty, sAll.data(), sAll.size()), static_cast<long>(sAll.size()));
    PumpUntil([&] { return g_sRemoteReceived.size() >= sAll.size(); });
    SetReceiveTap(nullptr);
    EXPECT_EQ(Hex(g_sRemoteReceived), Hex(sAll));

    // Raw capture, started through its file dialog, holds exactly what the target sent: no
    // Telnet command of the server and no doubled 255.
    const std::filesystem::path capture = std::string(szIniFile) + ".remote.log";
    SetFileDialogHook([&](HWND hPanel, const FileDialogRequest&) {
        PressDlgButton(hPanel, 1030);
        FileDialogSetFolder(hPanel, capture.parent_path().c_str());
        FileDialogSetFileName(hPanel, capture.filename().c_str());
        FileDialogClose(hPanel, IDOK);
    });
    SendMessage(r->hWnd, WM_COMMAND, CMD_CAPTURE, 0);
    SetFileDialogHook({});
    ASSERT_TRUE(r->bCaptureOn);
    g_sRemoteReceived.clear();
    SetReceiveTap(TapRemote);
    ASSERT_EQ(PtyWrite(pty, sAll.data(), sAll.size()), static_cast<long>(sAll.size()));
    PumpUntil([&] { return g_sRemoteReceived.size() >= sAll.size(); });
    SetReceiveTap(nullptr);
    SendMessage(r->hWnd, WM_COMMAND, CMD_CAPTURE_OFF, 0);
    std::ifstream in(capture, std::ios::binary);
    std::string sCaptured((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Hex(sCaptured), Hex(sAll));
    std::filesystem::remove(capture);

    EXPECT_TRUE(boxes.empty()) << boxes.front();
    Stop(&ser2net);
    std::filesystem::remove(sConfig);
}
