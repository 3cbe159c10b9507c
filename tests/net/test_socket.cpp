// The socket service against real loopback connections: which messages arrive, in which
// order, with which codes.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "net_test_window.h"
#include "platform/socket.h"
#include "platform/window.h"

namespace {

constexpr int ALL_EVENTS = FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE;

class SocketService : public testing::Test {
  protected:
    NetTestWindow wnd;

    // A client connected through the service and the accepted peer (not selected).
    void Connect(SOCKET* pClient, SOCKET* pPeer) {
        std::uint16_t nPort;
        SOCKET l = MakeListener(&nPort);
        SOCKET c = SockCreate();
        ASSERT_NE(c, INVALID_SOCKET);
        // Selecting before connecting makes sure that the connect's own event is reported.
        ASSERT_EQ(SockSelect(c, wnd.hWnd(), WM_TEST_SOCKET, ALL_EVENTS), 0);
        SOCKADDR_IN sin = LoopbackAddress(nPort);
        // The connect may finish at once or still be under way; any other error fails the test.
        if (SockConnect(c, &sin) != 0) {
            ASSERT_EQ(SockLastError(), WSAEWOULDBLOCK);
        }
        // Waits for FD_CONNECT and the first FD_WRITE. Tests count on from these two, so their
        // next event is the third.
        ASSERT_TRUE(wnd.PumpUntil([&] { return wnd.EventsOf(c).size() >= 2; }));
        SOCKET p = SockAccept(l, nullptr, nullptr);
        ASSERT_NE(p, INVALID_SOCKET);
        // The accepted connection lives on without its listener.
        SockClose(l);
        *pClient = c;
        *pPeer = p;
    }

    // Stops at the first result of 0 or less, which also covers "nothing waiting right now". The
    // text is what has arrived so far, not necessarily all that was sent.
    std::string RecvAll(SOCKET s) {
        std::string sData;
        char buf[65536];
        int n;
        while ((n = SockRecv(s, buf, sizeof buf)) > 0)
            sData.append(buf, static_cast<size_t>(n));
        return sData;
    }
};

TEST_F(SocketService, ConnectThenWriteThenReadOnlyAfterRecvThenClose) {
    SOCKET c, p;
    Connect(&c, &p);
    EXPECT_EQ(wnd.EventsOf(c), (std::vector<int>{FD_CONNECT, FD_WRITE}));
    EXPECT_EQ(wnd.For(c)[0].nError, 0);

    ASSERT_EQ(SockSend(p, "hello", 5), 5);
    ASSERT_TRUE(wnd.PumpUntil([&] { return wnd.EventsOf(c).size() == 3; }));
    EXPECT_EQ(wnd.EventsOf(c).back(), FD_READ);
    // More data before the recv re-arms nothing.
    ASSERT_EQ(SockSend(p, "world", 5), 5);
    // Pumping gives an unwanted extra message the chance to arrive before the count is checked.
    wnd.PumpIdle();
    EXPECT_EQ(wnd.EventsOf(c).size(), 3u);

    char buf[64];
    // Takes three of the ten bytes sent, leaving "loworld" for later.
    ASSERT_EQ(SockRecv(c, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "hel");
    // Data is still waiting: the recv brings the next FD_READ.
    ASSERT_TRUE(wnd.PumpUntil([&] { return wnd.EventsOf(c).size() == 4; }));
    EXPECT_EQ(wnd.EventsOf(c).back(), FD_READ);
    // Emptying the socket leaves nothing to report, so no fifth event may follow.
    ASSERT_EQ(RecvAll(c), "loworld");
    wnd.PumpIdle();
    EXPECT_EQ(wnd.EventsOf(c).size(), 4u);

    ASSERT_EQ(SockClose(p), 0);
    ASSERT_TRUE(wnd.PumpUntil([&] { return wnd.EventsOf(c).size() == 5; }));
    EXPECT_EQ(wnd.EventsOf(c).back(), FD_CLOSE);
    EXPECT_EQ(wnd.For(c).back().nError, 0);
    wnd.PumpIdle();
    EXPECT_EQ(wnd.EventsOf(c).size(), 5u);
    for (const SocketMessage& m : wnd.For(c))
        EXPECT_EQ(m.uMsg, WM_TEST_SOCKET);
    SockClose(c);
}

TEST_F(SocketService, AbortedCloseReportsReset) {
    SOCKET c, p;
    Connect(&c, &p);
    // Lingering with a timeout of zero makes the close reset the connection instead of ending it
    // in order, so FD_CLOSE carries an error.
    ASSERT_EQ(SockSetLinger(p, true, 0), 0);
    ASSERT_EQ(SockClose(p), 0);
    ASSERT_TRUE(wnd.PumpUntil([&] { return wnd.EventsOf(c).size() == 3; }));
    EXPECT_EQ(wnd.For(c).back().nEvent, FD_CLOSE);
    EXPECT_EQ(wnd.For(c).back().nError, WSAECONNRESET);
    SockClose(c);
}

TEST_F(SocketService, WriteAfterWouldBlockLosesNothing) {
    SOCKET c, p;
    Connect(&c, &p);
    // The pattern repeats every 256 bytes, so most losses or shifts show up as a mismatch; the
    // comparison of the totals at the end covers the rest.
    std::string sChunk(8192, 0);
    for (std::size_t i = 0; i < sChunk.size(); ++i)
        sChunk[i] = static_cast<char>(i * 7);
    long nSent = 0;
    int n;
    // Nobody reads from p during this loop, so the buffers fill up until a send would block.
    while ((n = SockSend(c, sChunk.data(), static_cast<int>(sChunk.size()))) > 0) {
        // All or nothing: a part never reaches the caller.
        ASSERT_EQ(n, static_cast<int>(sChunk.size()));
        nSent += n;
    }
    ASSERT_EQ(SockLastError(), WSAEWOULDBLOCK);
    // Taken after the refused send, so that the FD_WRITE it leads to can be told from the earlier
    // one.
    std::size_t nWrites = wnd.EventsOf(c).size();

    long nReceived = 0;
    bool bIntact = true;
    // Draining p inside the condition is what makes room; without it FD_WRITE would not come. Byte
    // k of the stream must equal sChunk[k % 8192], and nReceived is the offset of the current
    // piece, so it is advanced only after the comparison.
    ASSERT_TRUE(wnd.PumpUntil([&] {
        std::string s = RecvAll(p);
        for (std::size_t i = 0; i < s.size(); ++i)
            bIntact = bIntact && s[i] == sChunk[(nReceived + i) % sChunk.size()];
        nReceived += static_cast<long>(s.size());
        return wnd.EventsOf(c).size() > nWrites;
    }));
    EXPECT_EQ(wnd.EventsOf(c).back(), FD_WRITE);
    // Collects what is still on its way; these last bytes are counted but not compared.
    ASSERT_TRUE(wnd.PumpUntil([&] {
        nReceived += static_cast<long>(RecvAll(p).size());
        return nReceived >= nSent;
    }));
    EXPECT_EQ(nReceived, nSent);
    EXPECT_TRUE(bIntact);
    SockClose(c);
    SockClose(p);
}

TEST_F(SocketService, RefusedConnectGivesOneConnectEventWithTheError) {
    // A bound port nobody listens on refuses.
    SOCKET b = SockCreate();
    SOCKADDR_IN sin = LoopbackAddress(0);
    ASSERT_EQ(SockBind(b, &sin), 0);
    // Replaces port 0 in sin with the port the system chose, which is the target of the connect
    // below. Socket b stays open so that no one else takes that port.
    ASSERT_EQ(SockGetLocalAddress(b, &sin), 0);
    SOCKET c = SockCreate();
    ASSERT_EQ(SockSelect(c, wnd.hWnd(), WM_TEST_SOCKET, ALL_EVENTS), 0);
    if (SockConnect(c, &sin) != 0) {
        ASSERT_EQ(SockLastError(), WSAEWOULDBLOCK);
    }
    ASSERT_TRUE(wnd.PumpUntil([&] { return !wnd.For(c).empty(); }));
    // A late FD_WRITE or FD_CLOSE after the failed connect would show up here.
    wnd.PumpIdle();
    ASSERT_EQ(wnd.For(c).size(), 1u);
    EXPECT_EQ(wnd.For(c)[0].nEvent, FD_CONNECT);
    EXPECT_EQ(wnd.For(c)[0].nError, WSAECONNREFUSED);
    SockClose(c);
    SockClose(b);
}

TEST_F(SocketService, OneAcceptEventPerPendingConnection) {
    std::uint16_t nPort;
    SOCKET l = MakeListener(&nPort);
    ASSERT_EQ(SockSelect(l, wnd.hWnd(), WM_TEST_LISTENER, FD_ACCEPT), 0);
    SOCKADDR_IN sin = LoopbackAddress(nPort);
    SOCKET c1 = SockCreate();
    SOCKET c2 = SockCreate();
    SockConnect(c1, &sin);
    SockConnect(c2, &sin);
    // Two connections are made but only one message comes: FD_ACCEPT is held back until an accept,
    // as FD_READ is until a recv.
    ASSERT_TRUE(wnd.PumpUntil([&] { return wnd.For(l).size() == 1; }));
    wnd.PumpIdle();
    EXPECT_EQ(wnd.For(l).size(), 1u);

    SOCKADDR_IN peer;
    int nLength = 0;
    SOCKET a1 = SockAccept(l, &peer, &nLength);
    ASSERT_NE(a1, INVALID_SOCKET);
    EXPECT_EQ(nLength, 16);
    EXPECT_EQ(peer.sin_addr, HostToNet32(0x7F000001));
    // The first accept re-arms the event, and the second connection brings message two. After the
    // second accept nothing is pending, so there is no third.
    ASSERT_TRUE(wnd.PumpUntil([&] { return wnd.For(l).size() == 2; }));
    SOCKET a2 = SockAccept(l, nullptr, nullptr);
    ASSERT_NE(a2, INVALID_SOCKET);
    EXPECT_EQ(SockAccept(l, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(SockLastError(), WSAEWOULDBLOCK);
    wnd.PumpIdle();
    EXPECT_EQ(wnd.For(l).size(), 2u);
    for (const SocketMessage& m : wnd.For(l)) {
        EXPECT_EQ(m.uMsg, WM_TEST_LISTENER);
        EXPECT_EQ(m.nEvent, FD_ACCEPT);
        EXPECT_EQ(m.nError, 0);
    }
    for (SOCKET s : {a1, a2, c1, c2, l})
        SockClose(s);
}

TEST_F(SocketService, OptionsApplyToAConnectedSocket) {
    SOCKET c, p;
    Connect(&c, &p);
    EXPECT_EQ(SockSetLinger(c, true, 0), 0);
    EXPECT_EQ(SockSetKeepAlive(c, true), 0);
    EXPECT_EQ(SockSetKeepAliveTimes(c, 120000, 120000), 0);
    EXPECT_EQ(SockSetNoDelay(c, true), 0);
    EXPECT_EQ(SockSetReceiveBuffer(c, 256), 0);
    SockClose(c);
    SockClose(p);
}

TEST_F(SocketService, ReverseLookupArrivesAsMessageWithTheName) {
    char szName[64] = "unchanged";
    // The name is written into szName while the lookup runs, so the buffer has to live until the
    // message arrives. The task number returned here comes back in the message's s field.
    int nTask =
        SockLookupName(wnd.hWnd(), WM_TEST_LOOKUP, HostToNet32(0x7F000001), szName, sizeof szName);
    ASSERT_GT(nTask, 0);
    ASSERT_TRUE(wnd.PumpUntil([&] { return !g_socketMessages.empty(); }));
    const SocketMessage& m = g_socketMessages[0];
    EXPECT_EQ(m.uMsg, WM_TEST_LOOKUP);
    EXPECT_EQ(m.s, nTask);
    EXPECT_EQ(m.nError, 0);
    EXPECT_GT(std::strlen(szName), 0u);
    EXPECT_STRNE(szName, "unchanged");
    // The event field carries the length with its terminator: "localhost" would give 10.
    EXPECT_EQ(m.nEvent, static_cast<int>(std::strlen(szName) + 1));
}

TEST_F(SocketService, ErrorsCarryWinsockNumbers) {
    std::uint16_t nPort;
    SOCKET l = MakeListener(&nPort);
    SOCKET s = SockCreate();
    SOCKADDR_IN sin = LoopbackAddress(nPort);
    EXPECT_EQ(SockBind(s, &sin), SOCKET_ERROR);
    EXPECT_EQ(SockLastError(), WSAEADDRINUSE);
    char c;
    // The failed bind leaves s open but unconnected, hence WSAENOTCONN. The send below uses a
    // number that is no socket at all.
    EXPECT_EQ(SockRecv(s, &c, 1), SOCKET_ERROR);
    EXPECT_EQ(SockLastError(), WSAENOTCONN);
    EXPECT_EQ(SockSend(12345, "x", 1), SOCKET_ERROR);
    EXPECT_EQ(SockLastError(), 10038); // WSAENOTSOCK
    SockClose(s);
    SockClose(l);
}

} // namespace
