/*
 * Tests the tick service, which shares one timer among many windows, and the conversion of counter
 * readings to UTC. Probe windows subscribe with a set of bits and a reload value; RunTickSlots
 * then sends WM_TIMER_TICK to those that are due, and their shared window procedure logs it in
 * g_ticks. The tests mainly call RunTickSlots directly, which makes tick counts exact, while one
 * test lets the owner's real WM_TIMER drive it. The service must be started before a window can
 * subscribe. The time tests use only the global anchor values and need no window.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/timers.h"
#include "platform/msgbox.h"
#include "platform/window.h"

namespace {

struct Tick {
    HWND hWnd;
    WPARAM nBits;
};
std::vector<Tick> g_ticks;
// Work a probe does inside its tick, to see the service survive changes made meanwhile.
void (*g_pfnTickWork)(HWND) = nullptr;

LRESULT TickProbeProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_TIMER_TICK) {
        g_ticks.push_back({hWnd, wParam});
        if (g_pfnTickWork) g_pfnTickWork(hWnd);
        return 0;
    }
    // The part the program's frame plays: the timer message of the owner window starts one pass
    // over the slots.
    if (uMsg == WM_TIMER && wParam == static_cast<WPARAM>(nTimerId)) {
        RunTickSlots();
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

int TicksOf(HWND hWnd) {
    int n = 0;
    for (const Tick& t : g_ticks)
        n += t.hWnd == hWnd;
    return n;
}

// Starts the service on an owner window that does not subscribe itself. Timer messages wait in the
// queue until a test pumps, so they cannot add passes to those counted by Run.
class TimerService : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterWindowClass("KsTickProbe", TickProbeProc, 0, 0);
        hOwner = NewProbe();
        ASSERT_EQ(StartTimerService(hOwner), 1);
        g_ticks.clear();
        g_pfnTickWork = nullptr;
    }
    void TearDown() override {
        // Stopped while its owner and subscribers still exist, so no pass can meet a destroyed
        // window.
        StopTimerService();
        g_pfnTickWork = nullptr;
        for (HWND h : probes)
            DestroyWindow(h);
    }
    HWND NewProbe() {
        HWND h = CreateFrameWindow("KsTickProbe", "Probe", 0, nullptr, nullptr);
        probes.push_back(h);
        return h;
    }
    static void Run(int nTicks) {
        for (int i = 0; i < nTicks; ++i)
            RunTickSlots();
    }
    HWND hOwner = nullptr;
    std::vector<HWND> probes;
};

TEST_F(TimerService, ReloadDividesTheTicksAndASecondBitSharesTheSlot) {
    HWND h = NewProbe();
    // A reload of 1 lets one pass go by between ticks, so six passes give three ticks.
    ASSERT_EQ(SubscribeTicks(h, TICK_BREAK, 1), 1);
    Run(6);
    ASSERT_EQ(TicksOf(h), 3);
    for (const Tick& t : g_ticks)
        EXPECT_EQ(t.nBits, TICK_BREAK);

    g_ticks.clear();
    // The window already has a slot, so the new bit joins it and the new reload of 0 applies to
    // the whole slot: TICK_BREAK now arrives at each pass too, in the same message.
    ASSERT_EQ(SubscribeTicks(h, TICK_100MS, 0), 1);
    EXPECT_EQ(nTickSlotCount, 1);
    Run(4);
    ASSERT_EQ(TicksOf(h), 4);
    for (const Tick& t : g_ticks)
        EXPECT_EQ(t.nBits, TICK_BREAK | TICK_100MS);
}

TEST_F(TimerService, UnsubscribingKeepsTheSlotUntilItsLastBitGoes) {
    HWND a = NewProbe(), b = NewProbe(), c = NewProbe();
    SubscribeTicks(a, TICK_100MS, 0);
    SubscribeTicks(b, TICK_ENGINE | TICK_MOUSE, 0);
    // A reload of 2 means a tick at every third pass, so this window is still silent in the first
    // one.
    SubscribeTicks(c, TICK_100MS, 2);

    // The result is 1 only when the slot itself is freed; while TICK_ENGINE remains, it is 0.
    EXPECT_EQ(UnsubscribeTicks(b, TICK_MOUSE), 0);
    Run(1);
    ASSERT_EQ(TicksOf(b), 1);
    // Slots are served in order and c is not due yet, so entry 0 is from a and entry 1 from b.
    EXPECT_EQ(g_ticks[1].nBits, TICK_ENGINE);

    EXPECT_EQ(UnsubscribeTicks(b, TICK_ENGINE), 1);
    EXPECT_EQ(nTickSlotCount, 2);
    // A window without a slot is no error; the call just reports that nothing was freed.
    EXPECT_EQ(UnsubscribeTicks(b, TICK_ENGINE), 0);
    // The slot of c moved up with its countdown: two more ticks make its third.
    g_ticks.clear();
    Run(2);
    EXPECT_EQ(TicksOf(a), 2);
    EXPECT_EQ(TicksOf(b), 0);
    EXPECT_EQ(TicksOf(c), 1);

    // Drops the slot whatever bits it holds.
    EXPECT_EQ(RemoveTickWindow(a), 1);
    EXPECT_EQ(RemoveTickWindow(a), 0);
    EXPECT_EQ(nTickSlotCount, 1);
}

TEST_F(TimerService, TableGrowsPastTenSubscribers) {
    std::vector<HWND> windows;
    for (int i = 0; i < 11; ++i) {
        windows.push_back(NewProbe());
        ASSERT_EQ(SubscribeTicks(windows.back(), TICK_100MS, 0), 1);
        // The table always ends with a free slot.
        EXPECT_LT(nTickSlotCount, nTickSlotCapacity);
    }
    EXPECT_EQ(nTickSlotCount, 11);
    EXPECT_EQ(nTickSlotCapacity, 20);
    Run(1);
    ASSERT_EQ(g_ticks.size(), 11u);
    // Growing keeps the order of subscription.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(g_ticks[i].hWnd, windows[i]);
}

// A tick handler that renews its own slot, drops one further on and subscribes enough
// new windows to make the table grow must neither skip a remaining subscriber nor tick
// one twice.
HWND g_hVictim = nullptr;
// Subscribed right after g_hVictim in the test, so its slot is dropped before the running pass
// reaches it.
HWND g_hNewcomer = nullptr;
void ChangeTableWithinTick(HWND hWnd) {
    if (hWnd != g_hVictim) return;
    // Cleared first, so the change happens once and later ticks of this window do nothing more.
    g_hVictim = nullptr;
    // Leaving and coming back gives a new slot, which this pass has not served.
    RemoveTickWindow(hWnd);
    SubscribeTicks(hWnd, TICK_100MS, 0);
    RemoveTickWindow(g_hNewcomer);
    // From a, victim, b, c the table has become a, c, victim; twelve more make fifteen slots, past
    // the first ten. No window has these handles, so they fill slots without adding to g_ticks.
    for (int i = 0; i < 12; ++i)
        SubscribeTicks(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7FFF0000 + i)),
                       TICK_100MS, 0);
}

TEST_F(TimerService, SubscribersChangingTheTableDuringAPassAreServedOnce) {
    HWND a = NewProbe(), victim = NewProbe(), b = NewProbe(), c = NewProbe();
    for (HWND h : {a, victim, b, c})
        SubscribeTicks(h, TICK_100MS, 0);
    g_hVictim = victim;
    g_hNewcomer = b;
    g_pfnTickWork = ChangeTableWithinTick;
    Run(1);
    EXPECT_EQ(TicksOf(a), 1);
    EXPECT_EQ(TicksOf(victim), 1);
    // Removed before its turn, so it gets no tick even in the pass that had already begun.
    EXPECT_EQ(TicksOf(b), 0);
    // Moved up when the two slots before it went; a pass that simply counted on would have skipped
    // it.
    EXPECT_EQ(TicksOf(c), 1);
    g_ticks.clear();
    // A second pass over the changed table shows that the renewed slot is served normally and that
    // the dropped one stays away.
    Run(1);
    EXPECT_EQ(TicksOf(a), 1);
    EXPECT_EQ(TicksOf(victim), 1);
    EXPECT_EQ(TicksOf(b), 0);
    EXPECT_EQ(TicksOf(c), 1);
}

TEST_F(TimerService, TheFramesTimerDrivesTheSlots) {
    HWND h = NewProbe();
    SubscribeTicks(h, TICK_ENGINE, 0);
    // Waits for a real timer message, four seconds at most (200 times 20 ms), and stops at the
    // first tick.
    for (int i = 0; i < 200 && TicksOf(h) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PumpMessages();
    }
    EXPECT_GT(TicksOf(h), 0);
}

TEST_F(TimerService, StoppedServiceTakesNoSubscriptions) {
    // TearDown stops the service once more, so a repeated stop has to do no harm.
    StopTimerService();
    EXPECT_EQ(SubscribeTicks(NewProbe(), TICK_100MS, 0), 0);
    Run(1);
    EXPECT_TRUE(g_ticks.empty());
}

TEST(TimerStart, WithoutATimerTheUserRetriesOrCancels) {
    std::vector<MessageBoxCall> boxes;
    SetMessageBoxHook([&](const MessageBoxCall& c) {
        boxes.push_back(c);
        // The first box is answered with Retry and the second with Cancel, so exactly two boxes
        // prove that Retry tries again and Cancel gives up. Without the Cancel the attempts would
        // not end.
        return boxes.size() < 2 ? IDRETRY : IDCANCEL;
    });
    // A window that does not exist can have no timer.
    HWND hGone = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7FFE0000));
    EXPECT_EQ(StartTimerService(hGone), 0);
    SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, ": no more timers!");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].uType, MB_RETRYCANCEL | MB_ICONEXCLAMATION);
    EXPECT_EQ(SubscribeTicks(hGone, TICK_100MS, 0), 0);
}

TEST(TimeBase, CounterReadingsConvertToUtcFromTheAnchor) {
    ftBase = FileTimeOf(133000000000000000ULL);
    qpcBase = 5000;
    // One count is a nanosecond here and a file time unit is 100 ns, so 100 counts make one unit.
    // The 1.5 seconds between c1 and c2 must come out as 15000000.
    qpcFrequency = 1000000000;
    EXPECT_EQ(CounterToFileTime(qpcBase), 133000000000000000ULL);
    std::int64_t c1 = qpcBase + 2000000000LL;
    std::int64_t c2 = c1 + 1500000000LL;
    EXPECT_EQ(CounterToFileTime(c2) - CounterToFileTime(c1), 15000000ULL);
    // A reading from before the anchor and one a year later (no overflow of the scaling).
    EXPECT_EQ(CounterToFileTime(qpcBase - 250000000LL), 133000000000000000ULL - 2500000ULL);
    std::int64_t nYear = 365LL * 24 * 3600;
    // A year is about 3.15e16 counts. Multiplied by 10000000 before the division, it would reach
    // about 3.15e23, far beyond 64 bits.
    EXPECT_EQ(CounterToFileTime(qpcBase + nYear * 1000000000LL),
              133000000000000000ULL + static_cast<std::uint64_t>(nYear) * 10000000ULL);
}

TEST(TimeBase, TakenBaseMatchesTheSystemClock) {
    ASSERT_TRUE(TakeTimeBase());
    FILETIME ftBefore, ftAfter;
    std::int64_t nCounter;
    ASSERT_TRUE(GetSystemTimeAsFileTime(&ftBefore));
    // Read between the two clock readings, so its converted time must fall between them.
    ASSERT_TRUE(QueryPerformanceCounter(&nCounter));
    ASSERT_TRUE(GetSystemTimeAsFileTime(&ftAfter));
    std::uint64_t nConverted = CounterToFileTime(nCounter);
    // Within a millisecond of the wall clock read around it.
    EXPECT_GE(nConverted + 10000, FileTimeValue(ftBefore));
    EXPECT_LE(nConverted, FileTimeValue(ftAfter) + 10000);
}

} // namespace
