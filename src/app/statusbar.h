// Status bars: a row of sunken fields along the bottom of a window's client area, drawn by
// the program itself. Each field has a width in characters and a text, and may be grayed,
// hidden, raised, shown as a progress bar with its percentage or preceded by a small
// activity sign. All bars share one set of metrics and one small font made by the frame.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

constexpr int STATUS_FIELDS = 10;
constexpr int STATUS_TEXT_LEN = 255; // 254 characters and the terminator

// Field style bits.
constexpr int SBS_USED = 1;
constexpr int SBS_HIDDEN = 2;   // plain face, no bevel, no text
constexpr int SBS_INACTIVE = 4; // text in the shadow colour
constexpr int SBS_RAISED = 8;   // bevel colours swapped

// Spinner states: 1 "-|- " idle, 2 "--- " steady, 3 and 4 "-/- " and "-\- ", which swap
// at every redraw so that repeated redraws animate the sign.
constexpr int SPINNER_NONE = 0;
constexpr int SPINNER_BAR = 1;
constexpr int SPINNER_DASH = 2;
constexpr int SPINNER_SLASH = 3;
constexpr int SPINNER_BACKSLASH = 4;

struct StatusMetrics {
    int nBorder = 0; // b: the width of one bevel line
    int nBorder2 = 0;
    int nBorder3 = 0;
    int nBorder8 = 0;
    int nBarHeight = 0; // 7 b + line height
    int nLineHeight = 0;
    int nCharWidth = 0; // field widths are counted in it
    int nAveCharWidth = 0;
    HFONT hFont = nullptr;
};

// The program-wide metrics, filled when the frame initialises its bar.
extern StatusMetrics statusMetrics;

struct StatusField {
    int nStyle = 0;
    RECT rcOuter; // the bevel
    RECT rcInner; // the text
    int nWidth = 0;
    std::uint32_t nMax = 0; // 0: no progress
    std::uint32_t nValue = 0;
    int nSpinner = SPINNER_NONE;
    char szText[STATUS_TEXT_LEN] = {};
};

struct StatusBar {
    RECT rcBar;
    HWND hOwner = nullptr;
    // Used fields first; the first unused one ends the list.
    StatusField fields[STATUS_FIELDS];
    int bVisible = 0; // 0: the bar has no height
    const StatusMetrics* pMetrics = &statusMetrics;
};

// Binds the bar to its owner and clears its fields. With metrics (the frame only) the
// metrics are measured and the shared font is made; the bar then uses them, every other
// bar uses the program-wide ones.
void InitStatusBar(StatusBar* pBar, HWND hOwner, StatusMetrics* pMetrics);
// Index of the new field, or -1 when the bar has ten (with a message box).
int AddStatusField(StatusBar* pBar, int nWidth);
// Height the bar takes at the bottom of its owner's client area.
int StatusBarHeight(const StatusBar* pBar);
void LayoutStatusBar(StatusBar* pBar, const RECT* prcClient);
// Paints the bar, or the fields of it inside the paint's update rectangle.
void PaintStatusBar(StatusBar* pBar, HDC hdc);
// Text (null keeps the old one) and style of a field; ends a progress display.
void SetStatusText(StatusBar* pBar, int nIndex, const char* szText, int nStyle);
// Makes the field a progress display from 0 to nMax; nMax 0 ends it and clears the text.
void SetStatusProgressMax(StatusBar* pBar, int nIndex, std::uint32_t nMax, int nStyle);
// The progress value; ignored for a field without maximum. Values above the maximum are
// shown as they are.
void SetStatusProgress(StatusBar* pBar, int nIndex, std::uint32_t nValue, int nStyle);
void SetStatusSpinner(StatusBar* pBar, int nIndex, int nState);
// The field's text buffer (STATUS_TEXT_LEN bytes), or null for a bad index.
char* StatusFieldText(StatusBar* pBar, int nIndex);
// Releases the shared font (the frame's WM_DESTROY).
void DeleteStatusFont(StatusMetrics* pMetrics);
