// Dialog templates as data: the dialog's caption, frame, style and font and its controls,
// every position in dialog units (x in quarters of the font's average character width,
// y in eighths of its height). The dialog service builds its windows from these.
#pragma once

#include "platform/wintypes.h"

// Styles the program's templates use, with their classic values.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD DS_MODALFRAME = 0x00000080;
constexpr DWORD ES_PASSWORD = 0x00000020;
constexpr DWORD ES_AUTOHSCROLL = 0x00000080;
constexpr DWORD BS_PUSHBUTTON = 0x00000000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;
constexpr DWORD SS_LEFT = 0x00000000;

struct DialogControl {
    const char* szClass; // "BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX", ...
    int nId;             // -1 for a control the procedure never addresses
    const char* szText;
    int x, y, cx, cy;
    DWORD dwStyle;
};

struct DialogTemplate {
    const char* szCaption;
    int x, y, cx, cy;
    DWORD dwStyle;
    const char* szFont;
    int nPointSize;
    const DialogControl* pControls;
    int nControls;
};
