#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/net_socket.h"
#include "net/telnet_filter.h"
#include "platform/msgbox.h"
#include "platform/socket.h"
#include "platform/window.h"
#include "serial/receive.h"
#include "serial/transmit.h"
#include "terminal/terminal.h"

namespace {

// A windowless Telnet terminal whose socket is connected to a peer on 127.0.0.1.
class TelnetTransmit : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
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
        ASSERT_EQ(My_socket(nullptr, &t->netTelnet, "Telnet", 0), 1);
        t->netTelnet.sinAddress = sin;
        ASSERT_EQ(My_connect(nullptr, &t->netTelnet, "Telnet", 0), 1);
        for (int i = 0; i < 5000 && hPeer == INVALID_SOCKET; ++i) {
            hPeer = SockAccept(hListener, nullptr, nullptr);
            if (hPeer == INVALID_SOCKET) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(hPeer, INVALID_SOCKET);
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
        SetMessageBoxHook({});
    }
    std::string ReadPeer() {
        std::string s;
        char buf[65536];
        int n;
        while ((n = SockRecv(hPeer, buf, sizeof buf)) > 0)
            s.append(buf, static_cast<std::size_t>(n));
        return s;
    }
    // Reads until nWant bytes came and the slots are empty, moving the slots on.
    std::string ReadPeer(std::size_t nWant) {
        std::string s;
        char buf[65536];
        for (int i = 0; i < 100000 && (s.size() < nWant || t->nTxState != 0); ++i) {
            int n = SockRecv(hPeer, buf, sizeof buf);
            if (n > 0) s.append(buf, static_cast<std::size_t>(n));
            KsHandleCom(t, EV_TXEMPTY);
            if (n <= 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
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
    std::vector<std::string> boxes;
};

TEST_F(TelnetTransmit, SlotsTakeTurnsAndDrainInOrderOnWriteProgress) {
    ASSERT_EQ(KsSendData(t, "hello", 0), 1);
    EXPECT_EQ(t->nTxState, 0);
    std::string sExpected = "hello";
    // Nobody reads: the socket would block and the block stays in slot 1.
    std::string sBlock(TX_BUFFER_LEN, 'b');
    for (int i = 0; i < 10000 && t->nTxState == 0; ++i) {
        ASSERT_EQ(KsSendData(t, sBlock.data(), TX_BUFFER_LEN), 1);
        sExpected += sBlock;
    }
    ASSERT_EQ(t->nTxState, 1);
    std::string s3000(3000, 'c');
    EXPECT_EQ(KsSendData(t, s3000.data(), 3000), 1);
    EXPECT_EQ(KsSendData(t, s3000.data(), 3000), 1);
    EXPECT_EQ(KsSendData(t, s3000.data(), 3000), 0);
    sExpected += s3000 + s3000;

    // Write progress moves both slots on as the peer reads.
    std::string sAtPeer;
    for (int i = 0; i < 100000 && (t->nTxState != 0 || sAtPeer.size() < sExpected.size()); ++i) {
        sAtPeer += ReadPeer();
        // The socket layer moves the rest of a partly taken send on in the message loop.
        PumpMessages(1);
        KsHandleCom(t, EV_TXEMPTY);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(t->nTxState, 0);
    EXPECT_EQ(t->nTxLen1 + t->nTxLen2, 0);
    EXPECT_TRUE(sAtPeer == sExpected) << sAtPeer.size() << " of " << sExpected.size();
    EXPECT_TRUE(boxes.empty());
}

// Data over a Telnet connection has every 255 doubled on the wire, also when the doubling
// makes a block longer than a transmit slot; the filter's own replies go out as they are.
TEST_F(TelnetTransmit, DataIsDoubledAndRepliesAreNot) {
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
    EXPECT_TRUE(sAtPeer == sExpected) << sAtPeer.size() << " of " << sExpected.size();
}

// The socket stops taking data: blocks full of 255 wait in the slots, in order, until the
// peer reads; none is lost or taken twice.
TEST_F(TelnetTransmit, FullSocketKeepsDoubledBlocksInOrder) {
    std::string sSent;
    std::string sBlock(TX_BUFFER_LEN, '\0');
    for (std::size_t i = 0; i < sBlock.size(); ++i)
        sBlock[i] = static_cast<char>(i * 7 + i / 256);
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
    EXPECT_TRUE(sAtPeer == Doubled(sSent)) << sAtPeer.size() << " of " << Doubled(sSent).size();
}

} // namespace
