// Painting of the terminal's text area: rows bottom-up from the update rectangle, runs of
// equal attributes, the colour schemes, the cursor and blinking cells, the separator band
// between scrollback and screen, the margins and the outer areas.
#pragma once

#include "platform/paint.h"
#include "terminal/terminal.h"

// Colours of marked cells.
constexpr COLORREF MARKED_TEXT = RGB(255, 0, 0);
constexpr COLORREF MARKED_BACK = RGB(0, 255, 0);
// Backgrounds of the find bar's matches (black text): the match looked at, and the others.
constexpr COLORREF FIND_CURRENT_BACK = RGB(255, 140, 0);
constexpr COLORREF FIND_BACK = RGB(255, 255, 0);
// Text colour of the time stamps in the gutter.
constexpr COLORREF TIME_STAMP_TEXT = RGB(128, 128, 128);

// Draws the rows that intersect the rectangle (client coordinates) into the device
// context of the window's paint.
void KsPaint(Terminal* t, HDC hdc, const RECT* prc);
// Sets text and background colour of the device context for one cell attribute.
void KsSetCellColors(HDC hdc, COLORREF fg, COLORREF bg, BYTE nAttr, bool bCursorActive,
                     bool bSteady, bool bPhase);
// The text and screen background colours of the current scheme; bg is the device
// context's background when no scheme sets one.
void KsSchemeColors(const Terminal* t, COLORREF crDcBack, COLORREF* pFg, COLORREF* pBg);
// One blink step (every 500 ms): flips the phase and invalidates the cursor cell and the
// visible rows that hold blinking cells.
void KsBlinkStep(Terminal* t);
