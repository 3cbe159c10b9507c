// The About and Autostart dialogs.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

std::intptr_t AboutDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Result 1 when the autostart keys were saved, 0 otherwise.
std::intptr_t AutostartDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
