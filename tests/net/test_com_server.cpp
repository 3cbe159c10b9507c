// The COM server of a serial terminal window on a pty line with real TCP clients on
// 127.0.0.1.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/menu_state.h"
#include "app/settings.h"
#include "app/statusbar.h"
#include "net/com_server.h"
#include "net/net_socket.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/pty_pair.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/child_process.h"
#include "support/pty_ports.h"
#include "support/test_frame.h"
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
    char szRow[LINE_BUF_LEN];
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
