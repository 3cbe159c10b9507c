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
// KsGotoXY(t, 0, row) and then KsGotoXY(t, 0, row + 1), with the same results.
void KsReturnLineFeed(Terminal* t);
void KsScrollUp(Terminal* t);
void KsShowCursor(Terminal* t, int nCol, int nRow);
void KsHideCursor(Terminal* t);
void KsSetCharAttr(Terminal* t, int nCol, int nRow, BYTE nAttr);
BYTE KsGetCharAttr(Terminal* t, int nCol, int nRow);
// KsSetCharAttr on nCount cells from nCol on, one after the other, with the same results.
void KsSetCharAttrRun(Terminal* t, int nCol, int nRow, int nCount, BYTE nAttr);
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

// The cursor steps of every received sequence, inline in the emulations; what they leave out
// is done out of line.

// KsGotoXY to a row off the screen.
void GotoOffScreen(Terminal* t, int nCol, int nRow);
// KsGotoXY's invalidations in a window: both cursor cells, and the row it leaves modified.
void InvalidateMove(Terminal* t, int nOldRow, int nOldCol, int nRow, int nCol);

// Nothing is owed to the cursor cell: it was written over, or is about to be.
inline void ForgetCursorCell(Terminal* t) {
    t->nCursorKeep = 0xFF;
    t->nCursorSet = 0;
}

// Cell nCol of ring line nLine, the cursor's, gets what it is owed without the cursor mark.
inline void LeaveCell(Terminal* t, int nLine, int nCol) {
    BYTE& a = t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN +
                              static_cast<std::size_t>(nCol)];
    a = static_cast<BYTE>(((a & t->nCursorKeep) | t->nCursorSet) & ~ATTR_CURSOR);
    ForgetCursorCell(t);
}

// The cells of a run get KsSetCharAttr's value, (cell & ATTR_MARKED) | nAttr. A short run is
// one vector from its first cell, reaching past the row into the next line or the ring's
// slack, which keep their bytes; a long one is the row's five vectors. No branch on where
// the run ends.
inline void StoreRun(BYTE* pAttrs, int nCol, int nCount, BYTE nAttr) {
    if (nCount <= 16) {
        BYTE* p = pAttrs + nCol;
        Lanes nOld = LoadLanes(p);
        StoreLanes(p, Blend(nOld, (nOld & ATTR_MARKED) | nAttr, ~LanesFrom(nCount)));
        return;
    }
#pragma GCC unroll 5
    for (int k = 0; k < ROW_VECTORS; ++k) {
        BYTE* p = pAttrs + 16 * k;
        Lanes nOld = LoadLanes(p);
        StoreLanes(p, Blend(nOld, (nOld & ATTR_MARKED) | nAttr,
                            CellsFrom(nCol, k) & ~CellsFrom(nCol + nCount, k)));
    }
}

} // namespace screen_ring

// The cursor leaves its cell (settling what the cell is owed) for the clamped column; a row
// below 0 keeps the row, one past the screen scrolls it. Leaving a row ends its modification.
inline void KsGotoXY(Terminal* t, int nCol, int nRow) {
    int nOldCol = t->nCursorCol;
    int nOldRow = t->nCursorRow;
    if (nCol == nOldCol && nRow == nOldRow) return;
    if (nRow < 0 || nRow >= SCREEN_ROWS) {
        screen_ring::GotoOffScreen(t, nCol, nRow);
        return;
    }
    nCol = std::clamp(nCol, 0, SCREEN_COLUMNS - 1);
    if (t->hWnd) screen_ring::InvalidateMove(t, nOldRow, nOldCol, nRow, nCol);
    screen_ring::LeaveCell(t, KsScreenLine(t, nOldRow), nOldCol);
    if (nRow != nOldRow) t->bLineBufModified = false;
    t->nCursorCol = nCol;
    t->nCursorRow = nRow;
    t->nCursorSet = ATTR_CURSOR;
}

// KsSetCharAttrRun for nCount cells from the cursor on, all on the cursor row.
inline void KsSetCursorAttrRun(Terminal* t, int nCount, BYTE nAttr) {
    screen_ring::ForgetCursorCell(t);
    screen_ring::StoreRun(
        &t->pScreenAttrs[static_cast<std::size_t>(KsScreenLine(t, t->nCursorRow)) * LINE_LEN],
        t->nCursorCol, nCount, nAttr);
}

// KsSetCharAttr at the cursor, owed as its (cell & ATTR_MARKED) | nAttr would leave the cell
// while nothing owed touches ATTR_MARKED; stored once something other than a write over the
// cell comes.
inline void KsSetCursorCellAttr(Terminal* t, BYTE nAttr) {
    if (t->nCursorCol >= SCREEN_COLUMNS || (nAttr & ATTR_MARKED)) {
        KsSetCharAttr(t, t->nCursorCol, t->nCursorRow, nAttr);
        return;
    }
    t->nCursorKeep = ATTR_MARKED;
    t->nCursorSet = nAttr;
}
