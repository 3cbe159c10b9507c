// The socket layer: error names and boxes, the wrappers' results and record updates on
// real loopback sockets, and the dispatch frame of the socket messages.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/net_dispatch.h"
#include "net/net_socket.h"
#include "net/telnet.h"
#include "net_test_window.h"
#include "platform/msgbox.h"
#include "terminal/terminal.h"

namespace {

// Answers and records every message box.
class BoxRecorder {
  public:
    // The hook keeps a pointer to this object, so the destructor has to remove it before calls is
    // destroyed.
    BoxRecorder() {
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            calls.push_back(c);
            return IDOK;
        });
    }
    ~BoxRecorder() { SetMessageBoxHook({}); }
    std::vector<MessageBoxCall> calls;
};

TEST(WsaErrorName, CoveredCodesHaveTheirNamesOthersNone) {
    struct Case {
        int nCode;
        const char* szName;
    };
    // Several codes sit at the edges of the named ranges: 10035 has a name and 10034 none, and
    // likewise 10071 against 10072 and 10101 against 10102.
    const Case cases[] = {
        {11004, "WSANO_DATA/WSANO_ADDRESS"},
        {10050, "WSAENETDOWN"},
        {10060, "WSAETIMEDOUT"},
        {10035, "WSAEWOULDBLOCK"},
        {10061, "WSAECONNREFUSED"},
        {10071, "WSAEREMOTE"},
        {10004, "WSAEINTR"},
        {10101, "WSAEDISCON"},
        {11001, "WSAHOST_NOT_FOUND"},
        {0, nullptr},
        {10034, nullptr},
        {10072, nullptr},
        {10102, nullptr},
        {11100, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCode);
        const char* szName = WsaErrorName(c.nCode);
        if (c.szName)
            EXPECT_STREQ(szName, c.szName);
        else
            EXPECT_EQ(szName, nullptr);
    }
}

TEST(ShowNetError, NamesTheErrorOrGivesItsNumber) {
    BoxRecorder boxes;
    // Code 0 means no error and brings up no box. A named code puts its name on a second line, an
    // unnamed one its number on the first.
    ShowNetError(nullptr, 0, "Telnet");
    EXPECT_TRUE(boxes.calls.empty());
    ShowNetError(nullptr, 10061, "TelnetConnecting");
    ShowNetError(nullptr, 10102, "Telnet");
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text, "Network - TelnetConnecting\nWSAECONNREFUSED");
    EXPECT_EQ(boxes.calls[0].uType, MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes.calls[0].caption, "");
    EXPECT_EQ(boxes.calls[1].text, "Network - Telnet - Unknown 10102.");
}

TEST(NetAddrToText, DottedTextWithinTheBound) {
    char sz[80];
    // Byte by byte, C0 A8 0A 2A is 192, 168, 10, 42.
    EXPECT_STREQ(NetAddrToText(sz, sizeof sz, HostToNet32(0xC0A80A2A)), "192.168.10.42");
    // The text needs 13 characters and a terminator. In 8 bytes the result is nullptr, not a
    // shortened address.
    char szSmall[8];
    EXPECT_EQ(NetAddrToText(szSmall, sizeof szSmall, HostToNet32(0xC0A80A2A)), nullptr);
}

// The window is declared first and so outlives the recorder and its hook.
class SocketLayer : public testing::Test {
  protected:
    NetTestWindow wnd;
    BoxRecorder boxes;
};

TEST_F(SocketLayer, ConnectRecvSendAndCloseUpdateTheRecord) {
    std::uint16_t nPort;
    SOCKET l = MakeListener(&nPort);
    NetSocket s;
    ASSERT_EQ(My_socket(wnd.hWnd(), &s, "Telnet", 0), 1);
    // Messages are requested before the connect, so that its outcome reaches the window.
    // My_connect then returns 1 while the state is still NET_STATE_CONNECTING.
    ASSERT_EQ(My_asyncselect(wnd.hWnd(), &s, "Telnet", 0, WM_TEST_SOCKET,
                             FD_CONNECT | FD_READ | FD_CLOSE),
              1);
    s.sinAddress = LoopbackAddress(nPort);
    ASSERT_EQ(My_connect(wnd.hWnd(), &s, "Telnet", 0), 1);
    EXPECT_EQ(s.bClosed, 0);
    EXPECT_EQ(s.nState, NET_STATE_CONNECTING);
    EXPECT_TRUE(NetSocketIsOpen(&s));
    // The peer has sent nothing yet, so the first message marks the end of the connect, and the
    // accept below finds a connection waiting.
    ASSERT_TRUE(wnd.PumpUntil([&] { return !wnd.For(s.hSocket).empty(); }));
    SOCKET p = SockAccept(l, nullptr, nullptr);
    ASSERT_NE(p, INVALID_SOCKET);

    char buf[16];
    int nError = -1;
    // An empty socket gives 0, just as a closed connection does further down. The count alone
    // cannot tell them apart; here nError says WSAEWOULDBLOCK and no box appears.
    EXPECT_EQ(My_recv(wnd.hWnd(), &s, "Telnet", 0, buf, sizeof buf, &nError), 0);
    EXPECT_EQ(nError, WSAEWOULDBLOCK);
    EXPECT_EQ(My_send(wnd.hWnd(), &s, "Telnet", 0, "ping", 4, &nError), 4);
    // The condition does the read itself and is repeated until the four bytes have arrived.
    ASSERT_TRUE(wnd.PumpUntil([&] { return SockRecv(p, buf, sizeof buf) == 4; }));
    EXPECT_TRUE(boxes.calls.empty());

    // The peer leaves: recv gives 0 and says so.
    SockClose(p);
    // Calling back() needs at least one event, which the wait after the connect has ensured.
    ASSERT_TRUE(wnd.PumpUntil([&] { return wnd.EventsOf(s.hSocket).back() == FD_CLOSE; }));
    EXPECT_EQ(My_recv(wnd.hWnd(), &s, "Telnet", 0, buf, sizeof buf, &nError), 0);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "TelnetConnection closed by remote");
    EXPECT_EQ(boxes.calls[0].hOwner, wnd.hWnd());
    // Quiet: the same without a box.
    EXPECT_EQ(My_recv(wnd.hWnd(), &s, "Telnet", 1, buf, sizeof buf, &nError), 0);
    EXPECT_EQ(boxes.calls.size(), 1u);

    // Closing resets hSocket and sets bClosed but leaves nState alone, so a state set by the
    // caller beforehand survives.
    s.nState = NET_STATE_CLOSING;
    EXPECT_EQ(My_closesocket(wnd.hWnd(), &s, "Destroy", 0), 1);
    EXPECT_EQ(s.hSocket, INVALID_SOCKET);
    EXPECT_EQ(s.bClosed, 1);
    EXPECT_EQ(s.nState, NET_STATE_CLOSING);
    EXPECT_FALSE(NetSocketIsOpen(&s));
    EXPECT_EQ(boxes.calls.size(), 1u);
    SockClose(l);
}

TEST_F(SocketLayer, FailedCreateStepClosesTheSocketAndNamesTheError) {
    std::uint16_t nPort;
    SOCKET l = MakeListener(&nPort);
    NetSocket s;
    ASSERT_EQ(My_socket(wnd.hWnd(), &s, "Server", 0), 1);
    s.sinAddress = LoopbackAddress(nPort);
    // The listener already holds this port. On failure My_bind closes the socket and resets the
    // record itself, so the same record can go straight back into My_socket below.
    EXPECT_EQ(My_bind(wnd.hWnd(), &s, "Server", 0), 0);
    EXPECT_EQ(s.hSocket, INVALID_SOCKET);
    EXPECT_EQ(s.bClosed, 1);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Network - ServerBind\nWSAEADDRINUSE");

    // Quiet: the same outcome without a box.
    ASSERT_EQ(My_socket(wnd.hWnd(), &s, "Server", 1), 1);
    EXPECT_EQ(My_bind(wnd.hWnd(), &s, "Server", 1), 0);
    EXPECT_EQ(s.hSocket, INVALID_SOCKET);
    EXPECT_EQ(boxes.calls.size(), 1u);
    SockClose(l);
}

TEST_F(SocketLayer, ListenAcceptAndNothingPending) {
    NetSocket listener;
    ASSERT_EQ(My_socket(wnd.hWnd(), &listener, "Listener", 0), 1);
    // Port 0 lets the system pick a free port, which is read back from the socket further down.
    listener.sinAddress = LoopbackAddress(0);
    ASSERT_EQ(My_bind(wnd.hWnd(), &listener, "Listener", 0), 1);
    ASSERT_EQ(My_listen(wnd.hWnd(), &listener, "Listener", 0), 1);
    ASSERT_EQ(My_asyncselect(wnd.hWnd(), &listener, "Listener", 0, WM_TEST_LISTENER, FD_ACCEPT), 1);
    NetSocket client;
    // Nothing pending still counts as success. The caller has to look at client.hSocket, which
    // stays INVALID_SOCKET, to learn that there is no connection.
    EXPECT_EQ(My_accept(wnd.hWnd(), &listener, &client, "accept", 0), 1);
    EXPECT_EQ(client.hSocket, INVALID_SOCKET);

    SOCKADDR_IN local;
    ASSERT_EQ(SockGetLocalAddress(listener.hSocket, &local), 0);
    SOCKET c = SockCreate();
    // The result is not checked, because the connect may still be under way; the listener's
    // message shows when it has arrived.
    SockConnect(c, &local);
    ASSERT_TRUE(wnd.PumpUntil([&] { return !wnd.For(listener.hSocket).empty(); }));
    EXPECT_EQ(My_accept(wnd.hWnd(), &listener, &client, "accept", 0), 1);
    EXPECT_NE(client.hSocket, INVALID_SOCKET);
    // The size of an IPv4 socket address.
    EXPECT_EQ(client.nAddressLength, 16);
    EXPECT_EQ(client.sinAddress.sin_addr, HostToNet32(0x7F000001));
    EXPECT_EQ(TelnetKeepAlive(&client), 0);
    EXPECT_TRUE(boxes.calls.empty());
    My_closesocket(wnd.hWnd(), &client, "DestroyServer", 0);
    My_closesocket(wnd.hWnd(), &listener, "DestroyListener", 0);
    SockClose(c);
}

// The dispatch frame on a windowless terminal, with an action that records its calls.
struct ActionCall {
    int nEvent;
    std::string sLabel;
};
// The action is passed as a plain function and cannot capture anything, so its record and its
// switch are globals that each case resets.
std::vector<ActionCall> g_actions;
bool g_bConsume = false;

void RecordAction(Terminal*, int nEvent, const char* szLabel, const char** pszErrorName) {
    g_actions.push_back({nEvent, szLabel});
    // Clearing the name tells the dispatch frame that the action has dealt with the error, and no
    // box follows.
    if (g_bConsume) *pszErrorName = nullptr;
}

TEST(NetDispatch, RecordsRunsTheActionAndShowsWhatIsLeft) {
    struct Case {
        const char* szName;
        int nRole;
        int nState;
        int nAutoStart;
        bool bConsume;
        int nEvent;
        int nError;
        const char* szLabel; // null: the action does not run
        const char* szBox;   // null: no box
    };
    // A box needs a named error that the action left in place and nAutoStart at 0; code 10102 has
    // no name and stays silent here. In the closing state the action is skipped: Telnet still
    // shows its error with empty parentheses, as no label was set, while the server shows nothing.
    // Labels are compared exactly, including the leading blank in " FD_WRITE".
    const Case cases[] = {
        {"self-posted", NET_ROLE_TELNET, NET_STATE_CONNECTED, 0, false, FD_READ, NET_SELF_POSTED,
         "FD_READ", nullptr},
        {"telnet error", NET_ROLE_TELNET, NET_STATE_CONNECTED, 0, false, FD_CLOSE, 10054,
         "FD_CLOSE", "Telnet (FD_CLOSE): WSAECONNRESET"},
        {"consumed", NET_ROLE_TELNET, NET_STATE_CONNECTED, 0, true, FD_CONNECT, 10061, "FD_CONNECT",
         nullptr},
        {"quiet", NET_ROLE_TELNET, NET_STATE_CONNECTED, 1, false, FD_CLOSE, 10054, "FD_CLOSE",
         nullptr},
        {"unnamed error", NET_ROLE_TELNET, NET_STATE_CONNECTED, 0, false, FD_READ, 10102, "FD_READ",
         nullptr},
        {"server write", NET_ROLE_SERVER, NET_STATE_CONNECTED, 0, false, FD_WRITE, 10053,
         " FD_WRITE", "Server ( FD_WRITE): WSAECONNABORTED"},
        {"listener", NET_ROLE_LISTENER, NET_STATE_CONNECTED, 0, false, FD_ACCEPT, 10055,
         "FD_ACCEPT", "Listener (FD_ACCEPT): WSAENOBUFS"},
        {"unknown event", NET_ROLE_TELNET, NET_STATE_CONNECTED, 0, false, 64, 0, "FD_unknown",
         nullptr},
        {"telnet closing", NET_ROLE_TELNET, NET_STATE_CLOSING, 0, false, FD_READ, 10054, nullptr,
         "Telnet (): WSAECONNRESET"},
        {"server closing", NET_ROLE_SERVER, NET_STATE_CLOSING, 0, false, FD_READ, 10054, nullptr,
         nullptr},
    };
    // The deleter frees the terminal even when an ASSERT leaves the test early.
    std::unique_ptr<Terminal, void (*)(Terminal*)> t(AllocTerminal(nullptr), FreeTerminal);
    ASSERT_TRUE(t);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        BoxRecorder boxes;
        g_actions.clear();
        g_bConsume = c.bConsume;
        // Cases of one role share this record, so the fields that steer the dispatch are set anew
        // each time.
        NetSocket* s = NetSocketOfRole(t.get(), c.nRole);
        s->bClosed = 0;
        s->nState = c.nState;
        t->nAutoStart = c.nAutoStart;
        // The event goes into the low word and the error into the high word, as in a real socket
        // message.
        NetDispatchSocketMessage(
            t.get(), c.nRole,
            MAKELPARAM(static_cast<unsigned>(c.nEvent), static_cast<unsigned>(c.nError)),
            RecordAction);
        // Event and error are recorded even in the closing state, where the action does not run.
        EXPECT_EQ(s->nLastEvent, c.nEvent);
        EXPECT_EQ(s->nLastError, c.nError);
        if (c.szLabel) {
            ASSERT_EQ(g_actions.size(), 1u);
            EXPECT_EQ(g_actions[0].nEvent, c.nEvent);
            EXPECT_EQ(g_actions[0].sLabel, c.szLabel);
        } else {
            EXPECT_TRUE(g_actions.empty());
        }
        if (c.szBox) {
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, c.szBox);
        } else {
            EXPECT_TRUE(boxes.calls.empty());
        }
    }
}

} // namespace
