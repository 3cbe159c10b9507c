// Calls from rendering, input, marking and paste into subsystems built beside them: the
// timer service, the menu state, error reports, the command engine and the dialogs.
// Start-up points them at those subsystems. A windowless terminal (replay tool, tests)
// may leave them empty; each call site then does what is said at its pointer.
#pragma once

#include "platform/wintypes.h"
#include "terminal/terminal.h"

struct CHOOSEFONT;

// Tick bits of the frame's timer used here.
constexpr UINT TICK_MOUSE = 2;
constexpr UINT TICK_BREAK = 8;

struct TerminalServices {
    // Timer subscriptions of a window; empty: no auto-scroll while dragging, and a break
    // signal is ended by whoever clears bBreak.
    int (*pfnSubscribeTicks)(HWND hWnd, UINT nBits, int nReload) = nullptr;
    int (*pfnUnsubscribeTicks)(HWND hWnd, UINT nBits) = nullptr;
    // Raises the break condition on the serial line of the terminal.
    void (*pfnSetBreak)(Terminal* t) = nullptr;
    // Whether the Telnet connection of the terminal is up; empty: it is not.
    bool (*pfnTelnetConnected)(Terminal* t) = nullptr;
    // Enables or grays the menu items that need marked text or clipboard text.
    void (*pfnUpdateMarkingMenus)(Terminal* t) = nullptr;
    // The error report of the connection and command path (code, detail); empty: the
    // refusal is only counted in nSendRefusals.
    void (*pfnPostTerminalError)(Terminal* t, int nCode, int nDetail) = nullptr;
    // Starts the command engine for t->nCommand; for a long paste (command 140 with
    // bPasteFile set) the Send file list is the one file t->szPasteFile. Empty: the
    // temporary file is deleted again and nothing is sent.
    void (*pfnStartOperating)(Terminal* t) = nullptr;
    // The key-switch dialog (resource 139): nonzero when the key was turned on. Empty:
    // the key stays off.
    int (*pfnKeySwitchDialog)(Terminal* t) = nullptr;
    // The fixed-pitch font dialog with the check boxes "Steady Cursor" (1035) and "Block
    // Cursor" (1036): 1 confirmed, 0 cancelled, negative a failure. Empty: cancelled.
    int (*pfnChooseFontDialog)(CHOOSEFONT* pcf) = nullptr;
};

extern TerminalServices terminalServices;
