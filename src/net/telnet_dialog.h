// The Telnet-Connect dialog (resource 500): host, port and terminal type of a new Telnet
// terminal with its four connection options.
#pragma once

#include "platform/dialog.h"

struct Terminal;

// Its procedure; the parameter is the terminal. Ends with 1 when the host resolved and
// the user connected, 0 when cancelled.
std::intptr_t TelnetDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Runs the dialog modally for the terminal: 1 when it connects, 0 when not.
int RunTelnetDialog(Terminal* t);
