// The program's one 100 ms timer, owned by the frame, and the subscriptions through which
// windows get their periodic ticks; and the time base that turns performance-counter
// readings into wall-clock times.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/wintypes.h"

// Sent (not posted) to a subscriber; wParam holds the slot's tick bits, lParam is 0.
constexpr UINT WM_TIMER_TICK = WM_APP + 1009;

// Tick bits.
constexpr std::uint32_t TICK_ENGINE = 1; // command-engine timeouts, port state dialog
constexpr std::uint32_t TICK_MOUSE = 2;  // auto-scroll while marking
constexpr std::uint32_t TICK_100MS = 4;  // periodic terminal work
constexpr std::uint32_t TICK_BREAK = 8;  // end of a break signal

// One subscription; a slot without a window is free and ends the table.
struct TickSlot {
    HWND hWnd = nullptr;
    std::uint32_t nBits = 0;
    int nCountdown = 0;
    // 0 every tick, n every (n + 1)-th tick.
    int nReload = 0;
    // The last pass of RunTickSlots that served the slot.
    unsigned nPass = 0;
};

// The system timer's id; the frame's WM_TIMER with this id runs the slots.
extern int nTimerId;
extern HWND hTimerOwner;
extern int nTickSlotCount;
extern int nTickSlotCapacity;

// Time base: the UTC time ftBase was reached when the counter read qpcBase.
extern FILETIME ftBase;
extern std::int64_t qpcBase;
extern std::int64_t qpcFrequency;

// Starts the 100 ms timer of the frame; while none is to be had a Retry/Cancel box asks
// again. Returns 1 when the timer runs, 0 when the user cancelled or memory ran out.
int StartTimerService(HWND hFrame);
// Kills the timer and drops every subscription.
void StopTimerService();
// Adds the bits to the window's slot (one slot per window: all its bits share the
// countdown, which restarts at reload). Returns 1, or 0 when the table could not grow,
// which stops the whole service.
int SubscribeTicks(HWND hWnd, std::uint32_t nBits, int nReload);
// Drops bits of the window; returns 1 when its slot became empty and was removed.
int UnsubscribeTicks(HWND hWnd, std::uint32_t nBits);
// Removes the window's slot whatever its bits; returns 1 when there was one.
int RemoveTickWindow(HWND hWnd);
// One pass over the slots for one timer tick.
void RunTickSlots();

// Anchors the counter at a change of the system time. Called once at start-up; false when
// a clock cannot be read (the time base then stays zero).
bool TakeTimeBase();
// The UTC time of a counter reading, in 100 ns units since 1601 (FILETIME value).
std::uint64_t CounterToFileTime(std::int64_t nCounter);
