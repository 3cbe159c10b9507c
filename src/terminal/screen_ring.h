// The screen ring and the view: 25 screen rows and 780 scrollback rows in one ring of 805
// lines, the cursor row's line buffer, and the mapping between cells and client pixels.
// Rows 0..24 are the screen, rows -1 (newest) .. -780 (oldest) the scrollback.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/wintypes.h"
#include "terminal/terminal.h"

// Margins of the text area in pixels.
constexpr int TEXT_MARGIN = 5;
constexpr int SEPARATOR_BAND = 10;

int KsLineIndex(const Terminal* t, int nRow);
// Any of the three outputs may be null.
void KsLinePointers(Terminal* t, int nRow, char** ppChars, BYTE** ppAttrs, BYTE** ppFlag);
// Copies the 80 characters of a row (byte 80 := 0) and returns its length without
// trailing bytes that are 0, CR, LF or space.
int KsGetLine(Terminal* t, int nRow, char* szBuf);
int KsPutLine(Terminal* t, int nRow, const char* pText, bool bPaintNow);
void KsGotoXY(Terminal* t, int nCol, int nRow);
// KsGotoXY(t, 0, row) and then KsGotoXY(t, 0, row + 1), with the same results.
void KsReturnLineFeed(Terminal* t);
void KsScrollUp(Terminal* t);
void KsShowCursor(Terminal* t, int nCol, int nRow);
void KsHideCursor(Terminal* t);
void KsSetCharAttr(Terminal* t, int nCol, int nRow, BYTE nAttr);
BYTE KsGetCharAttr(Terminal* t, int nCol, int nRow);
// KsSetCharAttr on nCount cells from nCol on, one after the other, with the same results.
void KsSetCharAttrRun(Terminal* t, int nCol, int nRow, int nCount, BYTE nAttr);
// While an attribute batch is open the line flag of a printed character costs O(1). Within
// a batch only the ring's own operations may write attributes; code that writes them through
// KsLinePointers does so outside a batch.
void KsBeginAttrBatch(Terminal* t);
void KsEndAttrBatch(Terminal* t);

POINT KsCellToPoint(const Terminal* t, int nRow, int nCol);
RECT KsCellRect(const Terminal* t, int nRow, int nCol);
// The cell under a client point: row first, then column.
void KsPointToCell(const Terminal* t, POINT pt, int* pnRow, int* pnCol);
void KsSetViewRow(Terminal* t, int nPos);
void KsSetViewColumn(Terminal* t, int nPos);
void AdjustWindowSize(Terminal* t);
// WM_VSCROLL and WM_HSCROLL; returns false for codes left to the default processing.
bool KsHandleScroll(Terminal* t, UINT uMsg, WPARAM wParam);

namespace screen_ring {

// The low n bytes of a word, all of them from 8 on, for runs of cells read a word at a time;
// a table, as the compiler makes a branch of the shift's special case.
inline std::uint64_t LowBytes(int n) {
    static constexpr std::uint64_t kLow[9] = {0,
                                              0xFFu,
                                              0xFFFFu,
                                              0xFFFFFFu,
                                              0xFFFFFFFFu,
                                              0xFFFFFFFFFFu,
                                              0xFFFFFFFFFFFFu,
                                              0xFFFFFFFFFFFFFFu,
                                              ~std::uint64_t{0}};
    return kLow[std::clamp(n, 0, 8)];
}

} // namespace screen_ring
