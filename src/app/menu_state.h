// Menu state and the menu help line: which items of menus 15, 45 and 35 are enabled,
// grayed or checked for the terminal that has the focus, and the text of the highlighted
// item in the frame's help field.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

struct Terminal;

// Enables or grays the file, port, Telnet and server items for the terminal and then the
// marking items; uState is MF_ENABLED for an idle terminal, MF_GRAYED for a busy one.
// Does nothing unless the terminal's window has the keyboard focus.
void UpdateTerminalMenus(Terminal* t, UINT uState);
// Enables or grays Copy, the marked-text commands and Paste; only with the focus.
void UpdateMarkingMenus(Terminal* t);
// WM_MENUSELECT of the frame and the terminal windows: uFlags and uItem are the high and
// low word of wParam, hMenu is lParam.
void MenuSelectHelp(UINT uFlags, UINT uItem, HMENU hMenu);
// Shows the help text of a command or help id; -1 shows nothing.
void ShowMenuHelp(int nId);

// The port name of a Terminal-menu item: 40016 the default modem port, 40017 the port
// chosen in "Select port", otherwise the item's text without its first '&'.
// Returns 1 with the name, 0 (buffer emptied) when the item has none.
int PortNameOfMenuItem(int nId, char* szBuf, std::size_t cbBuf);
// The name chosen in the "Select port" dialog for item 40017.
extern char szSelectedPort[517];

// 1 once the port items were refreshed in the current menu session; cleared when the
// menu closes or another popup is highlighted.
extern int nPortMenuGuard;

// The help field's text and the one way to set it.
extern char szFrameHelpText[256];
void SetFrameHelpText(const char* szText);
