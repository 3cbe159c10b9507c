// The connection step of a terminal window, its periodic work on the 100 ms tick and the
// statistics command.
#pragma once

#include "terminal/terminal.h"

// WM_OPEN_CONNECTION of a serial, dial-up or "&More..." terminal (wParam 0): reads the
// per-terminal keys of section szName, opens the port and finishes the window, or closes
// the window again when the port cannot be opened.
void KsOpenConnection(Terminal* t);
// What every kind does once its connection is open: automatic capture, placement,
// emulation, cursor and menus, dial-up and the Tarvik9 byte.
void KsConnectionOpened(Terminal* t);
// Asks the window whether it may close and, when it may, has the MDI client destroy it
// after the current message.
void CloseTerminalWindow(Terminal* t);
// WM_TIMER_TICK with the due bits, in this order:
// The engine's tick (TICK_ENGINE), the end of a break (TICK_BREAK), the auto-scroll of
// mouse marking (TICK_MOUSE), and the periodic work of TICK_100MS (blink, automatic XON,
// the engine's countdown, reopening a vanished port, the I/O throttle).
void KsTerminalTick(Terminal* t, DWORD dwBits);
// Command 150: the statistics box; resets the repair counters and the maxima.
void KsShowStatistics(Terminal* t);
