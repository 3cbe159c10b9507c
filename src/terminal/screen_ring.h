// The screen ring and the view: 25 screen rows and 780 scrollback rows in one ring of 805
// lines, and the mapping between cells and client pixels. Rows 0..24 are the screen, rows -1
// (newest) .. -780 (oldest) the scrollback.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/wintypes.h"
#include "terminal/terminal.h"

// Margins of the text area in pixels.
constexpr int TEXT_MARGIN = 5;
constexpr int SEPARATOR_BAND = 10;

int KsLineIndex(const Terminal* t, int nRow);
// Either output may be null.
void KsLinePointers(Terminal* t, int nRow, char** ppChars, BYTE** ppAttrs);
// The flag of a line's 80 attributes: their value when they are all one, else LINE_MIXED.
BYTE KsLineFlag(const BYTE* pAttrs);

// The ring line of screen row nRow (0..24).
inline int KsScreenLine(const Terminal* t, int nRow) {
    int n = t->nTopLine + nRow;
    return n >= t->nRingLines ? n - t->nRingLines : n;
}

// The characters of the cursor row, which the emulations write in place (setting
// bLineBufModified). Up to RING_SLACK bytes past the row may be moved too, unchanged.
inline char* KsCursorChars(Terminal* t) {
    return &t->pScreenChars[static_cast<std::size_t>(KsScreenLine(t, t->nCursorRow)) * LINE_LEN];
}

// Copies the 80 characters of a row (byte 80 := 0) and returns its length without
// trailing bytes that are 0, CR, LF or space.
int KsGetLine(Terminal* t, int nRow, char* szBuf);
int KsPutLine(Terminal* t, int nRow, const char* pText, bool bPaintNow);
// The end of a received chunk: the cursor row is repainted when it was modified.
void KsFinishCursorRow(Terminal* t);
// Stores what the cursor cell is owed (nCursorKeep, nCursorSet).
void KsSettleCursorCell(Terminal* t);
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
// The same for nCount cells from the cursor on, all on the cursor row.
void KsSetCursorAttrRun(Terminal* t, int nCount, BYTE nAttr);
// KsSetCharAttr at the cursor; stored once something other than a write over the cell comes.
void KsSetCursorCellAttr(Terminal* t, BYTE nAttr);
// While an attribute batch is open (one received chunk) nothing is painted, so invalidations
// of a text area that is already invalid are skipped.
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

// Sixteen cells (or characters) in one vector register: the baseline instruction set's
// 16-byte moves, compares and logic, written portably.
using Lanes = unsigned char __attribute__((vector_size(16)));

// A row's 80 cells are five vectors; the loops over them are unrolled by a pragma, which takes
// the number itself.
constexpr int ROW_VECTORS = 5;
static_assert(ROW_VECTORS * 16 == SCREEN_COLUMNS);

inline Lanes LoadLanes(const void* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreLanes(void* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

// The lanes of b where nMask is set, those of a elsewhere.
inline Lanes Blend(Lanes a, Lanes b, Lanes nMask) {
    return a ^ ((a ^ b) & nMask);
}

// All ones in lanes n.. of a vector (n 0..16), read from a table: a run of any length or
// place is masked without a branch.
inline Lanes LanesFrom(int n) {
    static constexpr unsigned char kSteps[32] = {0,    0,    0,    0,    0,    0,    0,    0,
                                                 0,    0,    0,    0,    0,    0,    0,    0,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    return LoadLanes(kSteps + 16 - n);
}

// All ones in the lanes of vector k (cells 16k .. 16k + 15 of a row) from cell nCol (0..80) on.
inline Lanes CellsFrom(int nCol, int k) {
    static constexpr auto kSteps = [] {
        std::array<unsigned char, 2 * SCREEN_COLUMNS> a{};
        for (int i = SCREEN_COLUMNS; i < 2 * SCREEN_COLUMNS; ++i)
            a[static_cast<std::size_t>(i)] = 0xFF;
        return a;
    }();
    return LoadLanes(kSteps.data() + SCREEN_COLUMNS - nCol + 16 * k);
}

} // namespace screen_ring
