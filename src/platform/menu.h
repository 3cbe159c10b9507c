// Menus built from resource tables, addressed by command id or by position, and the
// frame's menu bar. Choosing an item sends WM_COMMAND to the frame; highlighting one
// sends WM_MENUSELECT.
#pragma once

#include "platform/wintypes.h"

constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SYSMENU = 0x2000;
constexpr UINT MF_STRING = 0x0000;

// One line of a menu table: level 0 items belong to the menu bar (usually popups), level
// 1 items to the popup above them, and so on. A popup line has MF_POPUP and its id is
// the help id of the popup; a separator has MF_SEPARATOR and no text.
struct MenuItemDef {
    int nLevel;
    UINT uId;
    const char* szText;
    UINT uFlags;
};

HMENU CreateMenuFromTable(const MenuItemDef* pItems, int nCount);
void DestroyMenu(HMENU hMenu);
bool IsMenu(HMENU hMenu);

HMENU GetSubMenu(HMENU hMenu, int nPos);
int GetMenuItemCount(HMENU hMenu);
// Id of the item at a position; -1 for a popup or a missing position, 0 for a separator.
int GetMenuItemID(HMENU hMenu, int nPos);
// These search popups recursively when addressed by command, as the classic calls do.
// They return the previous state, or -1 when the item does not exist.
int EnableMenuItem(HMENU hMenu, UINT uItem, UINT uFlags);
int CheckMenuItem(HMENU hMenu, UINT uItem, UINT uFlags);
// State bits of an item (MF_GRAYED, MF_CHECKED, MF_POPUP, MF_SEPARATOR), or -1.
int GetMenuState(HMENU hMenu, UINT uItem, UINT uFlags);
bool DeleteMenu(HMENU hMenu, UINT uItem, UINT uFlags);
bool InsertMenuItem(HMENU hMenu, UINT uPosition, UINT uFlags, UINT uId, const char* szText);
bool AppendMenuItem(HMENU hMenu, UINT uFlags, UINT uId, const char* szText);
// Text of an item (with its '&'); returns the length, or -1 when the item does not exist.
int GetMenuString(HMENU hMenu, UINT uItem, char* szBuf, int cchMax, UINT uFlags);
bool SetMenuString(HMENU hMenu, UINT uItem, const char* szText, UINT uFlags);

// The frame's menu bar.
void SetFrameMenu(HWND hFrame, HMENU hMenu);
HMENU GetFrameMenu(HWND hFrame);
void DrawMenuBar(HWND hFrame);
// Shows a popup at a point in client coordinates of the window and sends the chosen
// command to hOwner as WM_COMMAND.
void TrackPopupMenu(HMENU hPopup, HWND hOwner, POINT ptClient);
