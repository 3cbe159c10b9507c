// The MDI frame window.
#pragma once

#include "platform/wintypes.h"

constexpr UINT WM_FRAME_SHOW = WM_APP + 1002;

LRESULT KsFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
