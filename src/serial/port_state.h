// The modeless "Port state" dialog (resource 110, command 40008): modem-line lamps, RTS,
// DTR and break driven by hand, the byte counters and a single NUL. Closing it puts the
// outputs and settings back as the terminal's settings say.
#pragma once

#include "platform/dialog.h"
#include "terminal/terminal.h"

// Command 40008: opens the dialog (not while a break runs) or focuses the open one.
void KsPortStateDialog(Terminal* t);
// The RTS control and the outputs as the terminal now has them, shown in its open dialog
// (a COM server's client changed them).
void PortStateShowLine(Terminal* t);
// Closes the terminal's dialog, if any, restoring the outputs.
void ClosePortStateDialog(Terminal* t);
std::intptr_t PortStateDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
