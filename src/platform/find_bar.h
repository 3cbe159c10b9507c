// The find bar of a terminal window: a strip along the bottom of its client area (the client
// area shrinks by its height and the window gets WM_SIZE) with a text field, the check boxes
// "Match case" and "Regular expression", Next, Previous and a status text. It reports to its
// window with WM_FIND_BAR; in the text field Enter is Next, Shift+Enter Previous and Escape
// asks to close.
#pragma once

#include "platform/wintypes.h"

constexpr UINT WM_FIND_BAR = WM_APP + 1600;
// wParam of WM_FIND_BAR.
constexpr WPARAM FIND_BAR_NEXT = 1;
constexpr WPARAM FIND_BAR_PREVIOUS = 2;
constexpr WPARAM FIND_BAR_CHANGED = 3; // the text or a check box changed
constexpr WPARAM FIND_BAR_CLOSE = 4;

struct FindBarTexts {
    const char* szLabel;
    const char* szMatchCase;
    const char* szRegex;
    const char* szNext;
    const char* szPrevious;
};

struct FindBarQuery {
    char szText[256]; // UTF-8
    bool bMatchCase;
    bool bRegex;
};

// Shows the bar (made on first use) and puts the focus into its text field, all selected.
bool ShowFindBar(HWND hWnd, const FindBarTexts* pTexts);
// Hides the bar and gives the focus back to the client area.
void HideFindBar(HWND hWnd);
bool IsFindBarShown(HWND hWnd);
bool GetFindBarQuery(HWND hWnd, FindBarQuery* pQuery);
void SetFindBarStatus(HWND hWnd, const char* szText);
