/*
 * Gives socket tests a real window whose procedure appends each test message to one global list,
 * which the query methods then filter by socket. Nothing arrives unless messages are pumped, so a
 * test starts an operation, pumps until its condition holds, and then reads the record.
 */
#include "net_test_window.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/window.h"

std::vector<SocketMessage> g_socketMessages;

// The range test relies on the three message numbers being consecutive. lParam packs two values:
// 0x00050010 is stored as event 16 with error 5.
static LRESULT TestProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg >= WM_TEST_SOCKET && uMsg <= WM_TEST_LOOKUP) {
        g_socketMessages.push_back({uMsg, static_cast<SOCKET>(wParam),
                                    LOWORD(static_cast<std::uintptr_t>(lParam)),
                                    HIWORD(static_cast<std::uintptr_t>(lParam))});
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

NetTestWindow::NetTestWindow() {
    if (!IsClassRegistered("KsNetTest")) RegisterWindowClass("KsNetTest", TestProc, 0, 0);
    m_hWnd = CreateFrameWindow("KsNetTest", "net test", 0, nullptr, nullptr);
    // The list is shared, so creating a second window also discards what the first one recorded.
    g_socketMessages.clear();
}

NetTestWindow::~NetTestWindow() {
    DestroyWindow(m_hWnd);
    PumpMessages();
}

// Lookup messages are skipped even when their wParam happens to equal s.
std::vector<SocketMessage> NetTestWindow::For(SOCKET s) const {
    std::vector<SocketMessage> v;
    for (const SocketMessage& m : g_socketMessages)
        if (m.s == s && m.uMsg != WM_TEST_LOOKUP) v.push_back(m);
    return v;
}

std::vector<int> NetTestWindow::EventsOf(SOCKET s) const {
    std::vector<int> v;
    for (const SocketMessage& m : For(s))
        v.push_back(m.nEvent);
    return v;
}

// The condition is tested before the 20 second limit, so one that already holds returns true
// without pumping.
bool NetTestWindow::PumpUntil(const std::function<bool()>& fnDone) {
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd) return false;
        PumpMessages(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void NetTestWindow::PumpIdle() {
    for (int i = 0; i < 50; ++i) {
        PumpMessages(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

SOCKADDR_IN LoopbackAddress(std::uint16_t nPort) {
    SOCKADDR_IN sin;
    sin.sin_port = HostToNet16(nPort);
    sin.sin_addr = HostToNet32(0x7F000001);
    return sin;
}

// Binding to port 0 lets the system choose a free port, and sin is then overwritten with the
// actual address. The caller owns the returned socket.
SOCKET MakeListener(std::uint16_t* pnPort, int nBacklog) {
    SOCKET s = SockCreate();
    EXPECT_NE(s, INVALID_SOCKET);
    SOCKADDR_IN sin = LoopbackAddress(0);
    EXPECT_EQ(SockBind(s, &sin), 0);
    EXPECT_EQ(SockListen(s, nBacklog), 0);
    EXPECT_EQ(SockGetLocalAddress(s, &sin), 0);
    *pnPort = NetToHost16(sin.sin_port);
    return s;
}
