// The "Kestrel - Emulation" dialog (resource 123) of command 40018.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

struct Terminal;

std::intptr_t EmulationDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Runs the dialog modal for the terminal; it works on the active terminal, as the command
// comes from it.
void RunEmulationDialog(Terminal* t);
