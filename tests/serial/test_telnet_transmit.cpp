#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/net_socket.h"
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

} // namespace
