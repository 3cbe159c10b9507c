#include <gtest/gtest.h>

#include "app/app.h"
#include "terminal/terminal.h"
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
