// Data over a Telnet connection has every 255 doubled on the wire, also when the doubling
// makes a block longer than a transmit slot and while the socket is full; the filter's own
// replies go out as they are.
#include <string>

#include <gtest/gtest.h>

#include "net/net_socket.h"
#include "net/telnet_filter.h"
#include "platform/socket.h"
#include "platform/window.h"
#include "serial/receive.h"
#include "serial/transmit.h"
#include "sim_process.h"
#include "support/test_frame.h"
#include "terminal/terminal.h"

namespace {

// A windowless Telnet terminal whose socket is connected to a peer on 127.0.0.1.
class TelnetEscape : public ::testing::Test {
  protected:
    void SetUp() override {
        hListener = SockCreate();
        ASSERT_NE(hListener, INVALID_SOCKET);
        SOCKADDR_IN sin;
        sin.sin_port = 0;
        sin.sin_addr = HostToNet32(0x7F000001);
        ASSERT_EQ(SockBind(hListener, &sin), 0);
        ASSERT_EQ(SockListen(hListener, 1), 0);
        ASSERT_EQ(SockGetLocalAddress(hListener, &sin), 0);
        t = AllocTerminal(nullptr);
        ASSERT_NE(t, nullptr);
        t->nKind = KIND_TELNET;
        ASSERT_EQ(My_socket(nullptr, &t->netTelnet, "Telnet", 1), 1);
        t->netTelnet.sinAddress = sin;
        ASSERT_EQ(My_connect(nullptr, &t->netTelnet, "Telnet", 1), 1);
        ASSERT_TRUE(PumpUntil([this] {
            hPeer = SockAccept(hListener, nullptr, nullptr);
            return hPeer != INVALID_SOCKET;
        }));
        t->netTelnet.nState = NET_STATE_CONNECTED;
    }
    void TearDown() override {
        if (t) {
            t->netTelnet.nState = NET_STATE_CLOSING;
            My_closesocket(nullptr, &t->netTelnet, "Destroy", 1);
            FreeTerminal(t);
        }
        SockClose(hPeer);
        SockClose(hListener);
    }
    // Reads until nWant bytes came and the slots are empty, moving the slots on.
    std::string ReadPeer(std::size_t nWant) {
        std::string s;
        char buf[65536];
        PumpUntil([&] {
            int n = SockRecv(hPeer, buf, sizeof buf);
            if (n > 0) s.append(buf, static_cast<std::size_t>(n));
            KsHandleCom(t, EV_TXEMPTY);
            return s.size() >= nWant && t->nTxState == 0;
        });
        return s;
    }
    static std::string Doubled(const std::string& s) {
        std::string r;
        for (char c : s) {
            r += c;
            if (c == '\xFF') r += c;
        }
        return r;
    }
    SOCKET hListener = INVALID_SOCKET;
    SOCKET hPeer = INVALID_SOCKET;
    Terminal* t = nullptr;
};

TEST_F(TelnetEscape, DataIsDoubledAndRepliesAreNot) {
    const std::string sAllFF(TX_BUFFER_LEN, '\xFF'); // twice a slot on the wire
    const std::string sMixed = "a\xFF"
                               "b" +
                               std::string(1, '\0') +
                               "\xFF\xFF"
                               "c";
    std::string sExpected;
    ASSERT_EQ(KsSendData(t, sMixed.data(), static_cast<int>(sMixed.size())), 1);
    sExpected += Doubled(sMixed);
    ASSERT_EQ(KsSendData(t, sAllFF.data(), TX_BUFFER_LEN), 1);
    sExpected += Doubled(sAllFF);
    // IAC DO TERMINAL-TYPE and the question for it: the answers are protocol, not data.
    char chunk[] = {'\xFF', '\xFD', 24, '\xFF', '\xFA', 24, 1, '\xFF', '\xF0', 'x'};
    ASSERT_EQ(TelnetFilter(t, chunk, sizeof chunk), 1);
    sExpected += std::string("\xFF\xFB\x18", 3) + std::string("\xFF\xFA\x18\x00tvi925\xFF\xF0", 12);
    std::string sAtPeer = ReadPeer(sExpected.size());
    EXPECT_EQ(FirstDifference(sAtPeer, sExpected), std::string::npos)
        << sAtPeer.size() << " of " << sExpected.size();
}

// The socket stops taking data: blocks full of 255 wait in the slots, in order, until the
// peer reads; none is lost or taken twice.
TEST_F(TelnetEscape, FullSocketKeepsDoubledBlocksInOrder) {
    std::string sSent;
    std::string sBlock = BinaryPattern(TX_BUFFER_LEN, 99);
    for (std::size_t i = 0; i < sBlock.size(); i += 3)
        sBlock[i] = '\xFF';
    int nRefused = 0;
    for (int i = 0; i < 20000 && nRefused < 3; ++i) {
        sBlock[1] = static_cast<char>(i);
        if (KsSendData(t, sBlock.data(), TX_BUFFER_LEN))
            sSent += sBlock;
        else
            ++nRefused;
    }
    ASSERT_EQ(nRefused, 3);
    EXPECT_NE(t->nTxState, 0);
    std::string sAtPeer = ReadPeer(Doubled(sSent).size());
    EXPECT_EQ(t->nTxState, 0);
    EXPECT_EQ(FirstDifference(sAtPeer, Doubled(sSent)), std::string::npos)
        << sAtPeer.size() << " of " << Doubled(sSent).size();
}

} // namespace
