// The port items of the Terminal popups (ids 101 to 109) and the "Select port" dialog
// (resource 122, command 40017), on the program's one list of serial ports.
#pragma once

#include "platform/dialog.h"
#include "platform/wintypes.h"
#include "serial/port_discovery.h"

// Kept between menu openings; rebuilt when ports arrived (bPortsAdded of the frame).
extern PortList portList;

// 1 when the port can be opened right now (it is closed again at once), else 0.
int ProbePort(const char* szName);
// Rebuilds or refreshes the list and applies it to both Terminal popups.
void UpdatePortMenu(HMENU hFramePopup, HMENU hTerminalPopup);
// Dialog procedure of resource 122; the chosen name goes to szSelectedPort.
std::intptr_t SelectPortDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Command 40017: runs "Select port"; 1 with a name in szSelectedPort, else 0.
int SelectPort(HWND hOwner);
