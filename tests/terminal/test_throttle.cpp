#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/pty_ports.h"
#include "support/test_frame.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"
#include "terminal/throttle.h"

namespace {

struct TerminalDeleter {
    void operator()(Terminal* t) const { FreeTerminal(t); }
};
using TerminalPtr = std::unique_ptr<Terminal, TerminalDeleter>;

// Each message a terminal window receives adds one to the budget, up to 100.
void OtherMessage(Terminal* t) {
    t->nMsgBudget = std::min(t->nMsgBudget + 1, 100);
}

} // namespace

TEST(Throttle, FiftiethNotificationInARowIsDeferred) {
    bIoDeferred = 0;
    TerminalPtr t(AllocTerminal(nullptr));
    // I/O notifications do not feed the budget they draw from.
    for (int i = 1; i < 50; ++i)
        ASSERT_EQ(DeferIoMessage(t.get(), 33772, i, 0), 0) << i;
    EXPECT_EQ(DeferIoMessage(t.get(), 33772, 50, 7), 1);
    EXPECT_EQ(t->nDeferTicks, 2);
    EXPECT_EQ(t->wDeferParam, 50u);
    EXPECT_EQ(bIoDeferred, 1);
    // Two ticks later the notification is due again and the budget is full.
    ThrottleTick(t.get());
    EXPECT_EQ(bIoDeferred, 1);
    ThrottleTick(t.get());
    EXPECT_EQ(bIoDeferred, 0);
    EXPECT_EQ(t->nMsgBudget, 100);
    ThrottleTick(t.get());
    EXPECT_EQ(t->nDeferTicks, 0);
}

TEST(Throttle, PaintRestoresTheBudget) {
    bIoDeferred = 0;
    TerminalPtr t(AllocTerminal(nullptr));
    for (int i = 0; i < 45; ++i)
        ASSERT_EQ(DeferIoMessage(t.get(), 33772, 0, 0), 0);
    t->nMsgBudget = 100; // WM_PAINT
    for (int i = 0; i < 45; ++i)
        ASSERT_EQ(DeferIoMessage(t.get(), 33772, 0, 0), 0);
    // Other messages let notifications run on for longer.
    for (int i = 0; i < 20; ++i)
        OtherMessage(t.get());
    for (int i = 0; i < 14; ++i)
        ASSERT_EQ(DeferIoMessage(t.get(), 33772, 0, 0), 0);
    EXPECT_EQ(DeferIoMessage(t.get(), 33772, 0, 0), 1);
}

TEST(Throttle, OneTerminalsDeferralDelaysTheOther) {
    bIoDeferred = 0;
    TerminalPtr a(AllocTerminal(nullptr));
    TerminalPtr b(AllocTerminal(nullptr));
    a->nMsgBudget = 1;
    EXPECT_EQ(DeferIoMessage(a.get(), 33772, 0, 0), 1);
    EXPECT_EQ(DeferIoMessage(b.get(), 33772, 0, 0), 1);
    EXPECT_EQ(b->nDeferTicks, 2);
    bIoDeferred = 0;
}

namespace {

// A terminal window on a pty line in a shown frame: what a paint does to the budget.
class ThrottleWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        WriteTestSettings(std::filesystem::temp_directory_path() /
                              ("kestrel-throttle-test-" + std::to_string(GetProcessId()) + ".ini"),
                          ports.Section());
        ASSERT_NE(CreateTestFrame(), nullptr);
        ShowWindow(hFrame, SW_SHOWNORMAL);
        OpenCom3Terminal(t);
    }
    void TearDown() override {
        bIoDeferred = 0;
        DestroyTestFrame();
        std::filesystem::remove(szIniFile);
    }
    PtyPorts ports;
    Terminal* t = nullptr;
};

} // namespace

// When the budget runs out while the window's paints keep up (a paint is waiting), painting
// has had its turn and the notification runs; so it does for a window that cannot paint
// (its frame hidden or minimised, or the window itself minimised). A shown window that has
// not painted for a while and has nothing waiting, or another terminal's deferral, defers it.
TEST_F(ThrottleWindow, FiftiethNotificationRunsWhilePaintsKeepUp) {
    struct Case {
        const char* szName;
        bool bPaintWaiting;
        bool bStale;
        bool bOtherDeferred;
        int nFrameShow;
        int nChildShow;
        int nDeferred;
    };
    const Case cases[] = {
        {"paint waiting", true, true, false, SW_SHOWNORMAL, SW_SHOWNORMAL, 0},
        {"nothing painted for a while", false, true, false, SW_SHOWNORMAL, SW_SHOWNORMAL, 1},
        {"another terminal deferred", true, false, true, SW_SHOWNORMAL, SW_SHOWNORMAL, 1},
        {"frame hidden", false, true, false, SW_HIDE, SW_SHOWNORMAL, 0},
        {"frame minimised", false, true, false, SW_MINIMIZE, SW_SHOWNORMAL, 0},
        {"hidden, another terminal deferred", false, true, true, SW_HIDE, SW_SHOWNORMAL, 1},
        {"window minimised", false, true, false, SW_SHOWNORMAL, SW_MINIMIZE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        ShowWindow(hFrame, SW_SHOWNORMAL);
        ShowWindow(t->hWnd, SW_SHOWNORMAL);
        // A paint of everything, on the window's own beat: afterwards nothing waits.
        InvalidateRect(t->hWnd, nullptr, false);
        t->nMsgBudget = 0;
        ASSERT_TRUE(PumpUntil([this] { return t->nMsgBudget == 100; }));
        ShowWindow(hFrame, c.nFrameShow);
        ShowWindow(t->hWnd, c.nChildShow);
        PumpMessages(5);
        if (c.bStale) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        bIoDeferred = 0;
        t->nDeferTicks = 0;
        for (int i = 1; i < 50; ++i)
            ASSERT_EQ(DeferIoMessage(t, WM_SERIAL_EVENT, i, 0), 0) << i;
        if (c.bPaintWaiting) InvalidateRect(t->hWnd, nullptr, false);
        bIoDeferred = c.bOtherDeferred;
        EXPECT_EQ(DeferIoMessage(t, WM_SERIAL_EVENT, 50, 0), c.nDeferred);
        if (c.nDeferred) {
            EXPECT_EQ(t->nDeferTicks, 2);
            EXPECT_EQ(t->wDeferParam, 50u);
        } else {
            EXPECT_EQ(t->nMsgBudget, 100);
            EXPECT_EQ(bIoDeferred, 0);
        }
    }
    ShowWindow(hFrame, SW_SHOWNORMAL);
}
