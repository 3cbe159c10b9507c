// The MDI frame window.
#pragma once

#include <string>

#include "app/statusbar.h"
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

// The frame's status bar: help text, CAPS, NUM and the clock.
extern StatusBar frameBar;
extern int nFrameHelpField;
extern int nFrameCapsField;
extern int nFrameNumField;
extern int nFrameClockField;

// Update a bar's CAPS / NUM field from the keyboard's lock state; the last shown states
// are program-wide. A field stays inactive where the display server cannot tell.
void RefreshCapsField(StatusBar* pBar, int nField);
void RefreshNumField(StatusBar* pBar, int nField);

LRESULT KsFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Creates a terminal window; the low word selects the kind (1-9 COM n, 100 Telnet,
// 39917 the "&More..." selection, 40016 dial-up), the high word is its autostart value.
void OpenTerminal(int nSelector);
