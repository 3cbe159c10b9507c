// The terminal window's procedure.
#pragma once

#include "platform/wintypes.h"

LRESULT KestrelProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// The six-character tag "%1.1d%1.1d%04.4x" of slot, random digit and milliseconds.
void MakeTerminalTag(char* szTag, int nSlot, int nRandomDigit, int nMilliseconds);
