#include "terminal/screen_ring.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "app/resources.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "terminal/capture.h"
#include "terminal/find.h"
#include "terminal/marking.h"
#include "terminal/mouse.h"

using screen_ring::Blend;
using screen_ring::CellsFrom;
using screen_ring::Lanes;
using screen_ring::LoadLanes;
using screen_ring::ROW_VECTORS;
using screen_ring::StoreLanes;

int KsLineIndex(const Terminal* t, int nRow) {
    int n = nRow + t->nTopLine;
    // Any row of the ring plus the top line needs one correction at most; the division is
    // left for the rows outside the ring.
    if (n >= 0 && n < t->nRingLines) return n;
    if (n >= t->nRingLines && n < 2 * t->nRingLines) return n - t->nRingLines;
    if (n < 0 && n >= -t->nRingLines) return n + t->nRingLines;
    n %= t->nRingLines;
    return n < 0 ? n + t->nRingLines : n;
}

void KsLinePointers(Terminal* t, int nRow, char** ppChars, BYTE** ppAttrs, BYTE** ppFlag) {
    int nLine = KsLineIndex(t, nRow);
    if (ppChars) *ppChars = &t->pScreenChars[static_cast<std::size_t>(nLine) * LINE_LEN];
    if (ppAttrs) *ppAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
    if (ppFlag) *ppFlag = &t->pLineFlags[static_cast<std::size_t>(nLine)];
}

int KsGetLine(Terminal* t, int nRow, char* szBuf) {
    char* pChars;
    KsLinePointers(t, nRow, &pChars, nullptr, nullptr);
    std::memcpy(szBuf, pChars, SCREEN_COLUMNS);
    szBuf[SCREEN_COLUMNS] = 0;
    int n = SCREEN_COLUMNS;
    while (n > 0 && (szBuf[n - 1] == 0 || szBuf[n - 1] == '\r' || szBuf[n - 1] == '\n' ||
                     szBuf[n - 1] == ' '))
        --n;
    return n;
}

// KsCellToPoint, inlined where the emulation invalidates a cell on every cursor move.
static inline POINT CellToPoint(const Terminal* t, int nRow, int nCol) {
    int y =
        t->rcText.bottom - (t->nRowsVisible - (nRow - t->nViewRow)) * t->nCharHeight - TEXT_MARGIN;
    if (t->nViewRow < 0 && nRow < 0 && t->nViewRow + t->nRowsVisible > 0) y -= SEPARATOR_BAND;
    int x = (nCol - t->nViewCol) * t->nCharWidth + t->rcText.left + t->nGutterWidth;
    if (t->nViewCol == 0) x += TEXT_MARGIN;
    return {x, y};
}

// Within one received chunk nothing is painted, so once a scroll has invalidated the whole
// text area the chunk's later invalidations inside it change nothing; a flood scrolls on
// every line and would otherwise invalidate each cursor move.
static inline void InvalidateInText(Terminal* t, const RECT& rc) {
    if (t->bTextInvalidInBatch && t->bAttrBatchOpen && rc.left >= t->rcText.left &&
        rc.top >= t->rcText.top && rc.right <= t->rcText.right && rc.bottom <= t->rcText.bottom)
        return;
    InvalidateRect(t->hWnd, &rc, false);
}

// The part of KsPutLine that is not the copy: the row is repainted when it changed.
static void InvalidateLine(Terminal* t, int nRow, bool bPaintNow) {
    int y = CellToPoint(t, nRow, 0).y;
    if (y < t->rcText.top || y > t->rcText.bottom) return;
    RECT rc{t->rcText.left, y, t->rcText.right, y + t->nCharHeight};
    if (bPaintNow) {
        PaintNow(t->hWnd, &rc);
        t->bTextInvalidInBatch = false;
    } else {
        InvalidateInText(t, rc);
    }
}

int KsPutLine(Terminal* t, int nRow, const char* pText, bool bPaintNow) {
    char* pChars;
    KsLinePointers(t, nRow, &pChars, nullptr, nullptr);
    std::memcpy(pChars, pText, SCREEN_COLUMNS);
    pChars[SCREEN_COLUMNS] = 0;
    if (t->hWnd && t->bLineBufModified) InvalidateLine(t, nRow, bPaintNow);
    return 1;
}

// Attribute batches: within one, nothing is painted (see InvalidateInText).
void KsBeginAttrBatch(Terminal* t) {
    t->bTextInvalidInBatch = false;
    t->bAttrBatchOpen = true;
}

void KsEndAttrBatch(Terminal* t) {
    t->bAttrBatchOpen = false;
}

// Byte k of a vector is the cell k places on, also when a vector is read as two words.
static_assert(std::endian::native == std::endian::little);

using Quads = std::uint64_t __attribute__((vector_size(16)));

static inline bool AnyByte(Lanes v) {
    Quads w = reinterpret_cast<Quads>(v);
    return (w[0] | w[1]) != 0;
}

static bool CellInsideText(const Terminal* t, int nRow, int nCol) {
    POINT p = CellToPoint(t, nRow, nCol);
    return p.x >= t->rcText.left && p.y >= t->rcText.top &&
           p.x + t->nCharWidth <= t->rcText.right && p.y + t->nCharHeight <= t->rcText.bottom;
}

// The cells InvalidateInText would skip once the text area is invalid: on screen rows the
// cell's place grows with row and column, so they form one block.
static void FindCellsInsideText(Terminal* t) {
    auto& in = t->insideText;
    if (in.nViewRow == t->nViewRow && in.nViewCol == t->nViewCol &&
        std::memcmp(&in.rcText, &t->rcText, sizeof(RECT)) == 0 && in.nCharWidth == t->nCharWidth &&
        in.nCharHeight == t->nCharHeight && in.nRowsVisible == t->nRowsVisible)
        return;
    in = {t->nViewRow,   t->nViewCol,    SCREEN_ROWS,    -1, SCREEN_COLUMNS + 1, -1, t->rcText,
          t->nCharWidth, t->nCharHeight, t->nRowsVisible};
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow) {
        if (!CellInsideText(t, nRow, t->nViewCol)) continue;
        in.nRowLo = std::min(in.nRowLo, nRow);
        in.nRowHi = nRow;
    }
    int nRow = in.nRowHi >= 0 ? in.nRowHi : 0;
    for (int nCol = 0; nCol <= SCREEN_COLUMNS; ++nCol) {
        if (!CellInsideText(t, nRow, nCol)) continue;
        in.nColLo = std::min(in.nColLo, nCol);
        in.nColHi = nCol;
    }
}

static void InvalidateCellRect(Terminal* t, int nRow, int nCol) {
    POINT p = CellToPoint(t, nRow, nCol);
    InvalidateInText(t, {p.x, p.y, p.x + t->nCharWidth, p.y + t->nCharHeight});
}

// Only for a terminal with a window. The cursor moves on every received line: a cell known
// to be inside an invalid text area costs a few comparisons.
static inline void InvalidateCell(Terminal* t, int nRow, int nCol) {
    const auto& in = t->insideText;
    if (t->bTextInvalidInBatch && t->bAttrBatchOpen && in.nViewRow == t->nViewRow &&
        in.nViewCol == t->nViewCol && nRow >= in.nRowLo && nRow <= in.nRowHi && nCol >= in.nColLo &&
        nCol <= in.nColHi)
        return;
    InvalidateCellRect(t, nRow, nCol);
}

// The ring line of a screen row (0..24).
static int ScreenLine(const Terminal* t, int nRow) {
    int n = t->nTopLine + nRow;
    return n >= t->nRingLines ? n - t->nRingLines : n;
}

// The line flag once the cursor leaves cell nCol. A uniform line flag (no mixed bit) with the
// cursor bit holds an attribute of all the cells (Teleray fields carry 0x10), not the
// cursor's mark: clearing it there would claim a uniform row the cells do not have, so the
// row becomes mixed when a real cell loses the bit, and keeps its flag otherwise. A mixed
// row loses the cursor bit. In bit operations: the row's kind follows no pattern.
static inline BYTE FlagLeft(BYTE nFlag, int nCol) {
    static_assert(LINE_MIXED >> 3 == ATTR_CURSOR);
    int nClear = (nFlag >> 3) & ATTR_CURSOR;
    int nSet = ((nFlag & ATTR_CURSOR) << 3) & ~nFlag & (nCol < SCREEN_COLUMNS ? LINE_MIXED : 0);
    return static_cast<BYTE>((nFlag & ~nClear) | nSet);
}

// Clears the cursor marks of cell nCol of ring line nLine, the cursor's.
static inline void LeaveCell(Terminal* t, int nLine, int nCol) {
    BYTE* pFlag = &t->pLineFlags[static_cast<std::size_t>(nLine)];
    *pFlag = FlagLeft(*pFlag, nCol);
    BYTE* pAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
    pAttrs[nCol] = static_cast<BYTE>(pAttrs[nCol] & ~ATTR_CURSOR);
}

static inline void EnterCell(Terminal* t, int nLine, int nCol) {
    t->pLineFlags[static_cast<std::size_t>(nLine)] |= LINE_MIXED | ATTR_CURSOR;
    BYTE* pAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
    pAttrs[nCol] = static_cast<BYTE>(pAttrs[nCol] | ATTR_CURSOR);
}

static inline void LeaveCursorCell(Terminal* t) {
    if (t->hWnd) InvalidateCell(t, t->nCursorRow, t->nCursorCol);
    LeaveCell(t, ScreenLine(t, t->nCursorRow), t->nCursorCol);
}

static inline void EnterCursorCell(Terminal* t) {
    if (t->hWnd) InvalidateCell(t, t->nCursorRow, t->nCursorCol);
    EnterCell(t, ScreenLine(t, t->nCursorRow), t->nCursorCol);
}

static const char kBlankLine[LINE_LEN] =
    "                                                                                ";

// The line buffer back into ring line nLine, in vector moves rather than a library call;
// byte 80 is the buffer's 0.
static inline void StoreLineBuf(Terminal* t, int nLine) {
    char* pChars = &t->pScreenChars[static_cast<std::size_t>(nLine) * LINE_LEN];
#pragma GCC unroll 5
    for (int k = 0; k < ROW_VECTORS; ++k)
        StoreLanes(pChars + 16 * k, LoadLanes(t->szLineBuf + 16 * k));
    pChars[SCREEN_COLUMNS] = 0;
}

// KsGetLine's copy of ring line nLine into the line buffer, without the length it would
// compute for nothing, and the line buffer unmodified. The copy's vectors tell whether a
// character is 0; the first 0 is then looked for in the ring line, not in the copy.
static inline void LoadLineBuf(Terminal* t, int nLine) {
    const char* pChars = &t->pScreenChars[static_cast<std::size_t>(nLine) * LINE_LEN];
    Lanes nZero{};
#pragma GCC unroll 5
    for (int k = 0; k < ROW_VECTORS; ++k) {
        Lanes v = LoadLanes(pChars + 16 * k);
        StoreLanes(t->szLineBuf + 16 * k, v);
        nZero |= static_cast<Lanes>(v == 0);
    }
    t->szLineBuf[SCREEN_COLUMNS] = 0;
    t->bLineBufModified = false;
    if (AnyByte(nZero)) {
        int nFrom = static_cast<int>(
            static_cast<const char*>(std::memchr(pChars, 0, SCREEN_COLUMNS)) - pChars);
        std::memset(t->szLineBuf + nFrom, ' ', static_cast<std::size_t>(SCREEN_COLUMNS - nFrom));
    }
}

// The line buffer back into ring line nOldLine, screen row nOldRow, when it was modified.
static inline void PutBackLineBuf(Terminal* t, int nOldRow, int nOldLine) {
    if (t->bLineBufModified) {
        StoreLineBuf(t, nOldLine);
        if (t->hWnd) InvalidateLine(t, nOldRow, false);
        t->bLineBufModified = false;
    }
}

// The row change of KsGotoXY: the line buffer goes back to the ring and the new row's line
// comes in; rows past the screen scroll it.
static void ChangeCursorRow(Terminal* t, int nRow) {
    int nOldRow = t->nCursorRow;
    PutBackLineBuf(t, nOldRow, ScreenLine(t, nOldRow));
    if (nRow < SCREEN_ROWS) {
        if (nRow >= 0) t->nCursorRow = nRow;
    } else {
        for (int i = 0; i < nRow - (SCREEN_ROWS - 1); ++i)
            KsScrollUp(t);
        t->nCursorRow = SCREEN_ROWS - 1;
        // The row KsScrollUp has just blanked: its copy is the blank line, with no 0 in it.
        std::memcpy(t->szLineBuf, kBlankLine, LINE_LEN);
        t->bLineBufModified = false;
        return;
    }
    LoadLineBuf(t, ScreenLine(t, t->nCursorRow));
}

void KsGotoXY(Terminal* t, int nCol, int nRow) {
    int nOldCol = t->nCursorCol;
    int nOldRow = t->nCursorRow;
    if (nCol == nOldCol && nRow == nOldRow) return;
    nCol = std::clamp(nCol, 0, SCREEN_COLUMNS - 1);
    if (nRow == nOldRow || nRow < 0 || nRow >= SCREEN_ROWS) {
        LeaveCursorCell(t);
        t->nCursorCol = nCol;
        if (nRow != nOldRow) ChangeCursorRow(t, nRow);
        EnterCursorCell(t);
        return;
    }
    // The move to another screen row, most moves: the steps above with each row's ring line
    // found once.
    int nOldLine = ScreenLine(t, nOldRow);
    int nLine = ScreenLine(t, nRow);
    if (t->hWnd) InvalidateCell(t, nOldRow, nOldCol);
    LeaveCell(t, nOldLine, nOldCol);
    t->nCursorCol = nCol;
    PutBackLineBuf(t, nOldRow, nOldLine);
    t->nCursorRow = nRow;
    LoadLineBuf(t, nLine);
    if (t->hWnd) InvalidateCell(t, nRow, nCol);
    EnterCell(t, nLine, nCol);
}

void KsReturnLineFeed(Terminal* t) {
    LeaveCursorCell(t);
    if (t->nCursorCol != 0) {
        // Entering column 0 and leaving it again: the row's flag gains the mixed bit and
        // loses the cursor bit, and the cell keeps no mark.
        t->nCursorCol = 0;
        int nRow = t->nCursorRow;
        if (t->hWnd) InvalidateCell(t, nRow, 0);
        int nLine = ScreenLine(t, nRow);
        BYTE* pAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
        BYTE* pFlag = &t->pLineFlags[static_cast<std::size_t>(nLine)];
        *pFlag = static_cast<BYTE>((*pFlag | LINE_MIXED) & ~ATTR_CURSOR);
        pAttrs[0] = static_cast<BYTE>(pAttrs[0] & ~ATTR_CURSOR);
    }
    ChangeCursorRow(t, t->nCursorRow + 1);
    EnterCursorCell(t);
}

void KsScrollUp(Terminal* t) {
    if (t->bPressPending) StartMouseMarking(t);
    if (t->bMarking && t->nMarkStartRow == -t->nScrollbackRows) KsSaveLeavingMarking(t);
    if (t->bCaptureOn && t->bCaptureScreenMode) CaptureScreenRow(t, 0);
    if (t->bFindOpen) KsFindLineScrolled(t);
    t->nTopLine = t->nTopLine + 1 == t->nRingLines ? 0 : t->nTopLine + 1;
    t->bLineBufModified = false;
    int nBottom = ScreenLine(t, SCREEN_ROWS - 1);
    std::memcpy(&t->pScreenChars[static_cast<std::size_t>(nBottom) * LINE_LEN], kBlankLine,
                LINE_LEN);
    // A copy rather than memset, which GCC expands into a slow-starting "rep stos" here; this
    // runs for every line that scrolls.
    static const BYTE kZeroAttrs[LINE_LEN] = {};
    std::memcpy(&t->pScreenAttrs[static_cast<std::size_t>(nBottom) * LINE_LEN], kZeroAttrs,
                LINE_LEN);
    t->pLineFlags[static_cast<std::size_t>(nBottom)] = 0;
    t->pLineStamps[static_cast<std::size_t>(nBottom)] = 0;
    ++t->nChunkScrolls;
    if (t->bMarking) {
        if (--t->nMarkStartRow < -t->nScrollbackRows) {
            t->nMarkStartRow = -t->nScrollbackRows;
            t->nMarkStartCol = 0;
        }
        if (--t->nMarkEndRow < -t->nScrollbackRows) t->bMarking = false;
        if (t->bMarking && t->bMouseCaptured && t->hWnd)
            TrackTextMarking(t, GetCursorClientPos(t->hWnd));
    }
    if (t->hWnd && !(t->bTextInvalidInBatch && t->bAttrBatchOpen)) {
        InvalidateRect(t->hWnd, &t->rcText, false);
        t->bTextInvalidInBatch = t->bAttrBatchOpen;
        if (t->bTextInvalidInBatch) FindCellsInsideText(t);
    }
}

void KsShowCursor(Terminal* t, int nCol, int nRow) {
    LeaveCursorCell(t);
    if (!t->bViewHeld) {
        if (nRow - t->nViewRow < 3 && t->nViewRow > 0) KsSetViewRow(t, nRow - 2);
        if (nRow - t->nViewRow >= t->nRowsVisible) KsSetViewRow(t, nRow - t->nRowsVisible + 1);
    }
    if (nCol - t->nViewCol < 3 && t->nViewCol > 0) KsSetViewColumn(t, nCol - 5);
    if (nCol - t->nViewCol > t->nColsVisible - 1) KsSetViewColumn(t, nCol - t->nColsVisible + 3);
    t->nCursorCol = nCol;
    t->nCursorRow = nRow;
    t->bCursorVisible = true;
    EnterCursorCell(t);
}

void KsHideCursor(Terminal* t) {
    t->bCursorVisible = false;
}

static bool ValidCell(const Terminal* t, int nCol, int nRow) {
    return nRow >= -t->nScrollbackRows && nRow < SCREEN_ROWS && nCol >= 0 && nCol < SCREEN_COLUMNS;
}

// The line flag once a row's cells are written: their value when all 80 hold nValue, the
// mixed bit otherwise. nDiff has the bits of each cell that differ from nValue, OR-ed over
// the row's vectors. Whether a row ends uniform follows no pattern: the compiler is told so,
// and selects rather than branches.
static inline BYTE FlagAfter(BYTE nFlag, Lanes nDiff, BYTE nValue) {
    return __builtin_expect_with_probability(!AnyByte(nDiff), 1, 0.5)
               ? nValue
               : static_cast<BYTE>(nFlag | LINE_MIXED);
}

// The ring line of a valid row; screen rows, nearly all, without KsLineIndex's cases.
static inline int RowLine(const Terminal* t, int nRow) {
    return nRow >= 0 ? ScreenLine(t, nRow) : KsLineIndex(t, nRow);
}

// The cells of a run get KsSetCharAttr's value, (cell & ATTR_MARKED) | nAttr, one after the
// other. Once one step of that rule finds the row uniform, later steps keep it so; hence the
// rule's line flag is the cells' value when the row ends uniform, the mixed bit otherwise. The
// row is read before it is stored, as a vector load of cells just stored a byte at a time
// would wait for the stores.
static inline void StoreRun(BYTE* pAttrs, BYTE* pFlag, int nCol, int nCount, BYTE nAttr) {
    Lanes v[ROW_VECTORS];
#pragma GCC unroll 5
    for (int k = 0; k < ROW_VECTORS; ++k) {
        Lanes nOld = LoadLanes(pAttrs + 16 * k);
        v[k] = Blend(nOld, (nOld & ATTR_MARKED) | nAttr,
                     CellsFrom(nCol, k) & ~CellsFrom(nCol + nCount, k));
    }
    BYTE nValue = static_cast<BYTE>((pAttrs[nCol] & ATTR_MARKED) | nAttr);
    Lanes nDiff{};
#pragma GCC unroll 5
    for (int k = 0; k < ROW_VECTORS; ++k) {
        StoreLanes(pAttrs + 16 * k, v[k]);
        nDiff |= v[k] ^ nValue;
    }
    *pFlag = FlagAfter(*pFlag, nDiff, nValue);
}

// All ones in lane nCol % 16 of vector k when cell nCol lies in it, zeros elsewhere.
static inline Lanes CellOnly(int nCol, int k) {
    static constexpr auto kCell = [] {
        std::array<unsigned char, 2 * SCREEN_COLUMNS> a{};
        a[SCREEN_COLUMNS] = 0xFF;
        return a;
    }();
    return LoadLanes(kCell.data() + SCREEN_COLUMNS - nCol + 16 * k);
}

// StoreRun for one cell: the row is compared without it, and only the cell is stored.
void KsSetCharAttr(Terminal* t, int nCol, int nRow, BYTE nAttr) {
    if (!ValidCell(t, nCol, nRow)) {
        StringBox(t->hWnd, 40023, nullptr, MB_ICONEXCLAMATION, nRow, nCol);
        return;
    }
    int nLine = RowLine(t, nRow);
    BYTE* pAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
    BYTE* pFlag = &t->pLineFlags[static_cast<std::size_t>(nLine)];
    BYTE nValue = static_cast<BYTE>((pAttrs[nCol] & ATTR_MARKED) | nAttr);
    Lanes nDiff{};
#pragma GCC unroll 5
    for (int k = 0; k < ROW_VECTORS; ++k)
        nDiff |= (LoadLanes(pAttrs + 16 * k) ^ nValue) & ~CellOnly(nCol, k);
    pAttrs[nCol] = nValue;
    *pFlag = FlagAfter(*pFlag, nDiff, nValue);
}

// Off the screen's rows, and out of line so that the runs do not pay for its registers.
[[gnu::noinline]] static void SetCharAttrCells(Terminal* t, int nCol, int nRow, int nCount,
                                               BYTE nAttr) {
    for (int i = 0; i < nCount; ++i)
        KsSetCharAttr(t, nCol + i, nRow, nAttr);
}

void KsSetCharAttrRun(Terminal* t, int nCol, int nRow, int nCount, BYTE nAttr) {
    if (nCount <= 0) return;
    if (!ValidCell(t, nCol, nRow) || nCol + nCount > SCREEN_COLUMNS) {
        SetCharAttrCells(t, nCol, nRow, nCount, nAttr);
        return;
    }
    int nLine = RowLine(t, nRow);
    StoreRun(&t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN],
             &t->pLineFlags[static_cast<std::size_t>(nLine)], nCol, nCount, nAttr);
}

BYTE KsGetCharAttr(Terminal* t, int nCol, int nRow) {
    if (!ValidCell(t, nCol, nRow)) {
        StringBox(t->hWnd, 40029, nullptr, MB_ICONEXCLAMATION, nRow, nCol);
        return 0;
    }
    BYTE* pAttrs;
    KsLinePointers(t, nRow, nullptr, &pAttrs, nullptr);
    return pAttrs[nCol];
}

POINT KsCellToPoint(const Terminal* t, int nRow, int nCol) {
    return CellToPoint(t, nRow, nCol);
}

RECT KsCellRect(const Terminal* t, int nRow, int nCol) {
    POINT p = CellToPoint(t, nRow, nCol);
    return {p.x, p.y, p.x + t->nCharWidth, p.y + t->nCharHeight};
}

void KsPointToCell(const Terminal* t, POINT pt, int* pnRow, int* pnCol) {
    pt.x = std::clamp(pt.x, t->rcText.left + t->nGutterWidth, t->rcText.right);
    pt.y = std::clamp(pt.y, t->rcText.top, t->rcText.bottom);
    int nRow = t->nViewRow + t->nRowsVisible - 1;
    int y0 = KsCellToPoint(t, nRow, 0).y;
    while (pt.y < y0 && nRow >= t->nViewRow) {
        y0 -= t->nCharHeight;
        --nRow;
        if (nRow == 0) y0 -= SEPARATOR_BAND;
    }
    int m = t->nViewCol == 0 ? TEXT_MARGIN : 0;
    *pnRow = nRow;
    *pnCol = (pt.x - m - t->rcText.left - t->nGutterWidth) / t->nCharWidth + t->nViewCol;
}

// Vertical extents of the outer fill regions follow the view row.
static void ComputeVerticalFills(Terminal* t) {
    t->rcFillLeft.top = t->rcFillRight.top = t->rcText.top;
    t->rcFillLeft.bottom = t->rcFillRight.bottom = t->rcText.bottom;
    t->rcFillBand = {t->rcText.left, t->rcText.bottom - TEXT_MARGIN, t->rcText.right,
                     t->rcText.bottom};
}

static void ComputeHorizontalFills(Terminal* t) {
    t->rcFillLeft.left = 0;
    t->rcFillLeft.right = t->rcText.left;
    t->rcFillRight.left = t->rcText.right;
    t->rcFillRight.right = t->rcClient.right;
    t->rcFillBelow = {0, t->rcText.bottom, t->rcClient.right,
                      t->rcClient.bottom - t->nStatusBarHeight};
}

void KsSetViewRow(Terminal* t, int nPos) {
    nPos = std::clamp(nPos, t->nViewRowMin, std::max(t->nViewRowMin, t->nViewRowMax));
    if (nPos != t->nViewRow) {
        t->nViewRow = nPos;
        if (t->hWnd) {
            SetScrollPos(t->hWnd, SB_VERT, nPos, true);
            InvalidateRect(t->hWnd, &t->rcText, false);
        }
    }
    ComputeVerticalFills(t);
}

void KsSetViewColumn(Terminal* t, int nPos) {
    nPos = std::clamp(nPos, 0, std::max(0, t->nViewColMax));
    if (nPos != t->nViewCol) {
        t->nViewCol = nPos;
        if (t->hWnd) {
            SetScrollPos(t->hWnd, SB_HORZ, nPos, true);
            InvalidateRect(t->hWnd, &t->rcText, false);
        }
    }
    ComputeHorizontalFills(t);
}

void AdjustWindowSize(Terminal* t) {
    if (t->hWnd) GetClientRect(t->hWnd, &t->rcClient);
    int h = t->rcClient.bottom - t->nStatusBarHeight;
    t->nViewRowMin = -(t->nScrollbackRows - 1);
    bool bVertBar = h < t->nTextHeight;
    if (!bVertBar) t->nViewRowMax = -t->nScrollbackRows;
    bool bHorzBar = t->rcClient.right < t->nTextWidth;
    if (!bHorzBar) t->nViewColMax = 0;
    if (t->hWnd) {
        ShowScrollBar(t->hWnd, SB_VERT, bVertBar);
        ShowScrollBar(t->hWnd, SB_HORZ, bHorzBar);
        GetClientRect(t->hWnd, &t->rcClient);
        h = t->rcClient.bottom - t->nStatusBarHeight;
    }
    RECT rcLaidOut = t->rcClient;
    int nHeight = std::min(h, t->nTextHeight);
    t->nRowsVisible = (nHeight - TEXT_MARGIN) / t->nCharHeight;
    if (t->nRowsVisible > SCREEN_ROWS)
        t->nRowsVisible = (nHeight - TEXT_MARGIN - SEPARATOR_BAND) / t->nCharHeight;
    t->nColsVisible = std::min(
        SCREEN_COLUMNS, (t->rcClient.right - 2 * TEXT_MARGIN - t->nGutterWidth) / t->nCharWidth);
    int nStatusTop = t->rcClient.bottom - t->nStatusBarHeight;
    t->rcText = {0, 0, t->rcClient.right, h < t->nTextHeight ? nStatusTop : t->nTextHeight};
    if (h < t->nTextHeight) {
        t->nViewRowMax = SCREEN_ROWS - t->nRowsVisible;
        if (t->hWnd) SetScrollRange(t->hWnd, SB_VERT, t->nViewRowMin, t->nViewRowMax, true);
    }
    if (t->rcClient.right < t->nTextWidth) {
        t->nViewColMax = SCREEN_COLUMNS - t->nColsVisible;
        if (t->hWnd) SetScrollRange(t->hWnd, SB_HORZ, 0, t->nViewColMax, true);
    } else {
        if (t->hWnd) SetScrollRange(t->hWnd, SB_HORZ, 0, 0, true);
        if (t->rcClient.right > t->nTextWidth) {
            t->rcText.left = (t->rcClient.right - t->nTextWidth) / 2;
            t->rcText.right = t->rcText.left + t->nTextWidth - 1;
        }
    }
    ComputeHorizontalFills(t);
    ComputeVerticalFills(t);
    KsSetViewRow(t, t->nViewRow);
    KsSetViewColumn(t, t->nViewCol);
    if (t->hWnd) {
        RECT rcNow;
        GetClientRect(t->hWnd, &rcNow);
        if (!(rcNow == rcLaidOut)) StringBox(t->hWnd, 61873, nullptr, MB_ICONEXCLAMATION);
        InvalidateRect(t->hWnd, &t->rcClient, false);
    }
}

bool KsHandleScroll(Terminal* t, UINT uMsg, WPARAM wParam) {
    int nCode = LOWORD(wParam);
    int nThumb = static_cast<std::int16_t>(HIWORD(wParam));
    bool bVert = uMsg == WM_VSCROLL;
    int nPos = bVert ? t->nViewRow : t->nViewCol;
    int nPage = bVert ? t->nRowsVisible - 1 : t->nColsVisible - 1;
    switch (nCode) {
    case SB_LINEUP: nPos -= 1; break;
    case SB_LINEDOWN: nPos += 1; break;
    case SB_PAGEUP: nPos -= nPage; break;
    case SB_PAGEDOWN: nPos += nPage; break;
    case SB_THUMBPOSITION:
        nPos = nThumb;
        t->bThumbTracking = false;
        break;
    case SB_THUMBTRACK:
        nPos = nThumb;
        t->bThumbTracking = true;
        break;
    case SB_TOP: nPos = bVert ? t->nViewRowMin : 0; break;
    case SB_BOTTOM: nPos = bVert ? t->nViewRowMax : t->nViewColMax; break;
    default: return false;
    }
    if (bVert)
        KsSetViewRow(t, nPos);
    else if (nPos != t->nViewCol)
        KsSetViewColumn(t, nPos);
    return true;
}
