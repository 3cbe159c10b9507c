// The fairness throttle that keeps a flood of I/O notifications from starving painting
// and input. Shared by all terminals through the program-wide bIoDeferred.
#pragma once

#include "terminal/terminal.h"

// Returns 1 when the notification was deferred (the caller drops it now), 0 when the
// caller may handle it.
int DeferIoMessage(Terminal* t, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The throttle's share of the 100 ms tick: re-posts a deferred notification when due.
void ThrottleTick(Terminal* t);
