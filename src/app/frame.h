// The MDI frame window.
#pragma once

#include <string>

#include "platform/wintypes.h"

constexpr UINT WM_FRAME_SHOW = WM_APP + 1002;
constexpr int AUTOSTART_KEYS = 11;

// "Frame_MDI_Max": a new terminal window opens maximized.
extern bool bChildrenMaximized;
// "LastTerminals": terminal names joined by ";".
extern std::string sLastTerminals;
// Set when the frame starts closing; closing terminals then add their names.
extern bool bCollectLastTerminals;
extern bool bAutostartRunning;
extern bool bPortArrivalSeen;
// A port arrived since the port list was last built.
extern bool bPortsAdded;
// "STARTCOM1".."STARTCOM9", "STARTTELNETS", "STARTLAST" of section "TERMSTART".
extern int nAutoStartKeys[AUTOSTART_KEYS];

LRESULT KsFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Creates a terminal window; the low word selects the kind (1-9 COM n, 100 Telnet,
// 39917 the "&More..." selection, 40016 dial-up), the high word is its autostart value.
void OpenTerminal(int nSelector);
