// The tooltip that a window shows while the mouse rests over it.
#pragma once

#include "platform/wintypes.h"

// Sets (or with an empty text removes) the tooltip of the window's client area.
void SetWindowToolTip(HWND hWnd, const char* szText);
