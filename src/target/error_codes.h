// Numbered failures of a terminal's connection and command path. The code that finds a
// failure posts its number and a detail value to the terminal window, which turns the pair
// into a text in the user's language and shows it. At most one report per terminal waits
// at a time, so the first failure of a chain is the one the user sees.
#pragma once

#include <string>

#include "platform/wintypes.h"

struct Terminal;

// Posts WM_TERM_ERROR (wParam code, lParam detail) to the terminal window unless a report
// of that terminal is pending; otherwise the report is dropped.
void PostTerminalError(Terminal* t, int nCode, int nDetail);
// WM_TERM_ERROR of a terminal window: shows the report in a box owned by the window and
// then lets the next report through.
void KsShowTerminalError(HWND hWnd, int nCode, int nDetail);
// The report's text (at most 511 characters) for a terminal named szName; empty when the
// string table has no text for it.
std::string TerminalErrorText(const char* szName, int nCode, int nDetail);
// The name of a command-engine state 1..10 ("OS_WAIT_FOR_CLEAN_PORT" ...), "?" for others.
const char* OperatingStateName(int nState);
// The text for an error code of the common dialogs (file, font, print dialogs).
std::string DialogErrorText(DWORD dwCode);
