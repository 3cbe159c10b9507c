/*
 * Stores the terminal's characters, attributes and time stamps in a ring of lines and maps rows
 * and cells to ring lines and window pixels. Row 0 is the line at nTopLine and negative rows are
 * scrollback, so a scroll advances nTopLine and blanks one line instead of moving text. The
 * cursor's attribute bit is written late: it stays owed in nCursorKeep and nCursorSet until
 * KsSettleCursorCell applies it, which must happen before the ring turns. Changes invalidate their
 * own cells or rows, but within an attribute batch one invalidation of the whole text area stands
 * in for later ones.
 */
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
using screen_ring::ForgetCursorCell;
using screen_ring::Lanes;
using screen_ring::LanesFrom;
using screen_ring::LeaveCell;
using screen_ring::LoadLanes;
using screen_ring::ROW_VECTORS;
using screen_ring::StoreLanes;
using screen_ring::StoreRun;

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

// Either output may be null. The pointers belong to a ring line, not to a row: after a scroll the
// same pointer refers to the row one higher.
void KsLinePointers(Terminal* t, int nRow, char** ppChars, BYTE** ppAttrs) {
    int nLine = KsLineIndex(t, nRow);
    if (ppChars) *ppChars = &t->pScreenChars[static_cast<std::size_t>(nLine) * LINE_LEN];
    if (ppAttrs) *ppAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
}

// szBuf needs SCREEN_COLUMNS + 1 bytes and receives the full row. The trailing blanks and zeros
// stay in the buffer and are left out of the returned length alone, which is 0 for an empty row.
int KsGetLine(Terminal* t, int nRow, char* szBuf) {
    char* pChars;
    KsLinePointers(t, nRow, &pChars, nullptr);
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
    // Rows are placed upward from the bottom of the text area. With 25 visible rows of 16 pixels
    // and view row 0, row 24 starts 16 pixels plus TEXT_MARGIN above rcText.bottom.
    int y =
        t->rcText.bottom - (t->nRowsVisible - (nRow - t->nViewRow)) * t->nCharHeight - TEXT_MARGIN;
    // The band takes space only while scrollback and screen show together; the last condition says
    // that the lowest visible row is 0 or more.
    if (t->nViewRow < 0 && nRow < 0 && t->nViewRow + t->nRowsVisible > 0) y -= SEPARATOR_BAND;
    int x = (nCol - t->nViewCol) * t->nCharWidth + t->rcText.left + t->nGutterWidth;
    if (t->nViewCol == 0) x += TEXT_MARGIN;
    return {x, y};
}

// Within one received chunk nothing is painted, so once a scroll has invalidated the whole
// text area the chunk's later invalidations inside it change nothing; a flood scrolls on
// every line and would otherwise invalidate each cursor move.
static inline void InvalidateInText(Terminal* t, const RECT& rc) {
    // A rectangle that reaches outside rcText still goes through, because the scroll invalidated
    // no more than rcText.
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
        // After an immediate paint the text area no longer counts as invalid, so later changes in
        // the batch must be invalidated again.
        t->bTextInvalidInBatch = false;
    } else {
        InvalidateInText(t, rc);
    }
}

// Copies a full row, so pText must have SCREEN_COLUMNS readable bytes; a terminator in it does not
// stop the copy. The row is repainted only if bLineBufModified is set, and the flag stays set
// until LeaveRow or a scroll clears it.
int KsPutLine(Terminal* t, int nRow, const char* pText, bool bPaintNow) {
    char* pChars;
    KsLinePointers(t, nRow, &pChars, nullptr);
    std::memcpy(pChars, pText, SCREEN_COLUMNS);
    pChars[SCREEN_COLUMNS] = 0;
    if (t->hWnd && t->bLineBufModified) InvalidateLine(t, nRow, bPaintNow);
    return 1;
}

// For a cursor row whose characters are already in the ring: it does the repaint step of KsPutLine
// without the copy.
void KsFinishCursorRow(Terminal* t) {
    if (t->hWnd && t->bLineBufModified) InvalidateLine(t, t->nCursorRow, false);
}

// Attribute batches: within one, nothing is painted (see InvalidateInText).
void KsBeginAttrBatch(Terminal* t) {
    // A paint may have run since the last batch, so its invalidation no longer counts.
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
    // The block is kept with the view position, text rectangle, cell size and row count it was
    // computed from, and is reused while these are unchanged, since floods of scrolls ask for it
    // again and again.
    if (in.nViewRow == t->nViewRow && in.nViewCol == t->nViewCol &&
        std::memcmp(&in.rcText, &t->rcText, sizeof(RECT)) == 0 && in.nCharWidth == t->nCharWidth &&
        in.nCharHeight == t->nCharHeight && in.nRowsVisible == t->nRowsVisible)
        return;
    in = {t->nViewRow,   t->nViewCol,    SCREEN_ROWS,    -1, SCREEN_COLUMNS + 1, -1, t->rcText,
          t->nCharWidth, t->nCharHeight, t->nRowsVisible};
    // The bounds start with low above high. If no cell fits they stay that way, and InvalidateCell
    // then skips nothing.
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow) {
        if (!CellInsideText(t, nRow, t->nViewCol)) continue;
        in.nRowLo = std::min(in.nRowLo, nRow);
        in.nRowHi = nRow;
    }
    // A cell's x does not depend on its row, so one row that fits is enough to find the columns.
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

static inline BYTE& CursorCell(Terminal* t) {
    return t->pScreenAttrs[static_cast<std::size_t>(KsScreenLine(t, t->nCursorRow)) * LINE_LEN +
                           static_cast<std::size_t>(t->nCursorCol)];
}

// Applies the attribute change owed to the cursor cell: nCursorKeep masks the old bits and
// nCursorSet adds new ones, so 0xFF and 0 mean that nothing is owed. The change is tied to the
// current cursor position and nTopLine, so it has to be applied before the ring turns. Code that
// reads the attribute cells directly sees the cursor mark only afterwards.
void KsSettleCursorCell(Terminal* t) {
    if (t->nCursorKeep == 0xFF && t->nCursorSet == 0) return;
    BYTE& a = CursorCell(t);
    a = static_cast<BYTE>((a & t->nCursorKeep) | t->nCursorSet);
    ForgetCursorCell(t);
}

// Only after LeaveCell: nothing else is owed.
static inline void MarkCursorCell(Terminal* t) {
    t->nCursorSet = ATTR_CURSOR;
}

// Runs before nCursorRow or nCursorCol change, as both steps use the old position. EnterCursorCell
// is its counterpart once the new position is stored.
static inline void LeaveCursorCell(Terminal* t) {
    if (t->hWnd) InvalidateCell(t, t->nCursorRow, t->nCursorCol);
    LeaveCell(t, KsScreenLine(t, t->nCursorRow), t->nCursorCol);
}

static inline void EnterCursorCell(Terminal* t) {
    if (t->hWnd) InvalidateCell(t, t->nCursorRow, t->nCursorCol);
    MarkCursorCell(t);
}

static const char kBlankLine[LINE_LEN] =
    "                                                                                ";

// The cursor leaves screen row nOldRow: a row it modified is repainted.
static inline void LeaveRow(Terminal* t, int nOldRow) {
    // bLineBufModified describes the row the cursor is on, so it is used up and cleared before the
    // cursor reaches another row.
    if (t->bLineBufModified) {
        if (t->hWnd) InvalidateLine(t, nOldRow, false);
        t->bLineBufModified = false;
    }
}

// The row change of KsGotoXY; rows past the screen scroll it.
static void ChangeCursorRow(Terminal* t, int nRow) {
    LeaveRow(t, t->nCursorRow);
    // A negative row leaves the cursor in its present row.
    if (nRow < SCREEN_ROWS) {
        if (nRow >= 0) t->nCursorRow = nRow;
        return;
    }
    // One scroll for each row past the last: SCREEN_ROWS + 1 scrolls twice and puts the cursor in
    // the bottom row.
    for (int i = 0; i < nRow - (SCREEN_ROWS - 1); ++i)
        KsScrollUp(t);
    t->nCursorRow = SCREEN_ROWS - 1;
}

// The two coordinates are treated differently: the column is clamped into the row, while a row
// below the screen scrolls the text.
void screen_ring::GotoOffScreen(Terminal* t, int nCol, int nRow) {
    LeaveCursorCell(t);
    t->nCursorCol = std::clamp(nCol, 0, SCREEN_COLUMNS - 1);
    ChangeCursorRow(t, nRow);
    EnterCursorCell(t);
}

// Invalidates the cells and the row of a cursor move without changing the position, the owed mark
// or bLineBufModified. The terminal must have a window.
void screen_ring::InvalidateMove(Terminal* t, int nOldRow, int nOldCol, int nRow, int nCol) {
    InvalidateCell(t, nOldRow, nOldCol);
    if (nRow != nOldRow && t->bLineBufModified) InvalidateLine(t, nOldRow, false);
    InvalidateCell(t, nRow, nCol);
}

void KsReturnLineFeed(Terminal* t) {
    LeaveCursorCell(t);
    if (t->nCursorCol != 0) {
        // Entering column 0 and leaving it again: the cell keeps no mark.
        t->nCursorCol = 0;
        if (t->hWnd) InvalidateCell(t, t->nCursorRow, 0);
        LeaveCell(t, KsScreenLine(t, t->nCursorRow), 0);
    }
    // On the bottom row this scrolls. The new position is marked afterwards, so the mark belongs
    // to the row as it stands after the scroll.
    ChangeCursorRow(t, t->nCursorRow + 1);
    EnterCursorCell(t);
}

void KsScrollUp(Terminal* t) {
    // The owed bits are addressed through nTopLine, which changes below; applied later they would
    // land in another line.
    KsSettleCursorCell(t);
    // rcPress does not move with the text, but a marking does. A waiting press therefore becomes a
    // marking before the rows shift.
    if (t->bPressPending) StartMouseMarking(t);
    // The oldest row is about to be overwritten, so a marking that starts there has to be saved
    // while its text still exists.
    if (t->bMarking && t->nMarkStartRow == -t->nScrollbackRows) KsSaveLeavingMarking(t);
    // Row 0 is captured while it still has that number; after the turn it is row -1.
    if (t->bCaptureOn && t->bCaptureScreenMode) CaptureScreenRow(t, 0);
    if (t->bFindOpen) KsFindLineScrolled(t);
    // Advancing the top line renumbers all rows at once. The line that held the oldest scrollback
    // row becomes the bottom row and is blanked below, with its attributes and time stamp.
    t->nTopLine = t->nTopLine + 1 == t->nRingLines ? 0 : t->nTopLine + 1;
    // The whole text area is invalidated by this scroll, or already is, so the modified row needs
    // no repaint of its own.
    t->bLineBufModified = false;
    int nBottom = KsScreenLine(t, SCREEN_ROWS - 1);
    std::memcpy(&t->pScreenChars[static_cast<std::size_t>(nBottom) * LINE_LEN], kBlankLine,
                LINE_LEN);
    // A copy rather than memset, which GCC expands into a slow-starting "rep stos" here; this
    // runs for every line that scrolls.
    static const BYTE kZeroAttrs[LINE_LEN] = {};
    std::memcpy(&t->pScreenAttrs[static_cast<std::size_t>(nBottom) * LINE_LEN], kZeroAttrs,
                LINE_LEN);
    t->pLineStamps[static_cast<std::size_t>(nBottom)] = 0;
    ++t->nChunkScrolls;
    if (t->bMarking) {
        // The marking moves up with its text. A start that leaves the ring is cut to the oldest
        // row: with 780 scrollback rows, -780 becomes -781 and is set back to -780, column 0. Once
        // the end leaves too, the marking is gone.
        if (--t->nMarkStartRow < -t->nScrollbackRows) {
            t->nMarkStartRow = -t->nScrollbackRows;
            t->nMarkStartCol = 0;
        }
        if (--t->nMarkEndRow < -t->nScrollbackRows) t->bMarking = false;
        // During a drag the text has moved under a mouse that may be at rest, so the end is taken
        // again from its position.
        if (t->bMarking && t->bMouseCaptured && t->hWnd)
            TrackTextMarking(t, GetCursorClientPos(t->hWnd));
    }
    if (t->hWnd && !(t->bTextInvalidInBatch && t->bAttrBatchOpen)) {
        InvalidateRect(t->hWnd, &t->rcText, false);
        // Outside a batch this stores false, so each scroll invalidates; within one, the first
        // scroll does it for the rest.
        t->bTextInvalidInBatch = t->bAttrBatchOpen;
        if (t->bTextInvalidInBatch) FindCellsInsideText(t);
    }
}

void KsShowCursor(Terminal* t, int nCol, int nRow) {
    LeaveCursorCell(t);
    // While the view is held, the cursor does not pull it up or down; sideways it is still
    // followed.
    if (!t->bViewHeld) {
        if (nRow - t->nViewRow < 3 && t->nViewRow > 0) KsSetViewRow(t, nRow - 2);
        // The cursor row becomes the last visible one: with 20 visible rows, row 22 moves the view
        // to row 3, which shows rows 3 to 22.
        if (nRow - t->nViewRow >= t->nRowsVisible) KsSetViewRow(t, nRow - t->nRowsVisible + 1);
    }
    if (nCol - t->nViewCol < 3 && t->nViewCol > 0) KsSetViewColumn(t, nCol - 5);
    // Leaves two columns to the right of the cursor: with 60 visible columns, column 70 moves the
    // view to 13, which shows 13 to 72. KsSetViewColumn limits this at the end of the row.
    if (nCol - t->nViewCol > t->nColsVisible - 1) KsSetViewColumn(t, nCol - t->nColsVisible + 3);
    t->nCursorCol = nCol;
    t->nCursorRow = nRow;
    t->bCursorVisible = true;
    EnterCursorCell(t);
    // KsPaint reads the attribute cells directly, so the mark is written at once.
    KsSettleCursorCell(t);
}

// The cell keeps its mark and nothing is invalidated; KsPaint takes the flag into account when it
// next draws the cell.
void KsHideCursor(Terminal* t) {
    t->bCursorVisible = false;
}

static bool ValidCell(const Terminal* t, int nCol, int nRow) {
    return nRow >= -t->nScrollbackRows && nRow < SCREEN_ROWS && nCol >= 0 && nCol < SCREEN_COLUMNS;
}

// Compares the row's cells with the first one, 16 at a time, and returns that attribute if all
// agree, else LINE_MIXED. A row with 0x08 in each cell gives 0x08.
BYTE KsLineFlag(const BYTE* pAttrs) {
    Lanes nDiff{};
#pragma GCC unroll 5
    for (int k = 0; k < ROW_VECTORS; ++k)
        nDiff |= LoadLanes(pAttrs + 16 * k) ^ pAttrs[0];
    return AnyByte(nDiff) ? LINE_MIXED : pAttrs[0];
}

// The ring line of a valid row; screen rows, nearly all, without KsLineIndex's cases.
static inline int RowLine(const Terminal* t, int nRow) {
    return nRow >= 0 ? KsScreenLine(t, nRow) : KsLineIndex(t, nRow);
}

// A write over the cursor cell settles what it is owed: the write keeps only the cell's
// ATTR_MARKED, which that does not touch. A write elsewhere leaves it owed.
void KsSetCharAttr(Terminal* t, int nCol, int nRow, BYTE nAttr) {
    if (!ValidCell(t, nCol, nRow)) {
        KsSettleCursorCell(t);
        StringBox(t->hWnd, 40023, nullptr, MB_ICONEXCLAMATION, nRow, nCol);
        return;
    }
    if (nCol == t->nCursorCol && nRow == t->nCursorRow) ForgetCursorCell(t);
    BYTE& a = t->pScreenAttrs[static_cast<std::size_t>(RowLine(t, nRow)) * LINE_LEN +
                              static_cast<std::size_t>(nCol)];
    // The marking belongs to the place on the screen, so its bit survives new text. The other bits
    // are replaced, the cursor's included.
    a = static_cast<BYTE>((a & ATTR_MARKED) | nAttr);
}

// Off the screen's rows, and out of line so that the runs do not pay for its registers.
[[gnu::noinline]] static void SetCharAttrCells(Terminal* t, int nCol, int nRow, int nCount,
                                               BYTE nAttr) {
    // Going cell by cell writes the valid part of a run that is too long and reports each cell
    // beyond it. With 80 columns, 4 cells from column 78 write 78 and 79 and give two boxes.
    for (int i = 0; i < nCount; ++i)
        KsSetCharAttr(t, nCol + i, nRow, nAttr);
}

void KsSetCharAttrRun(Terminal* t, int nCol, int nRow, int nCount, BYTE nAttr) {
    if (nCount <= 0) return;
    if (!ValidCell(t, nCol, nRow) || nCol + nCount > SCREEN_COLUMNS) {
        SetCharAttrCells(t, nCol, nRow, nCount, nAttr);
        return;
    }
    if (nRow == t->nCursorRow && t->nCursorCol >= nCol && t->nCursorCol < nCol + nCount)
        ForgetCursorCell(t);
    StoreRun(&t->pScreenAttrs[static_cast<std::size_t>(RowLine(t, nRow)) * LINE_LEN], nCol, nCount,
             nAttr);
}

BYTE KsGetCharAttr(Terminal* t, int nCol, int nRow) {
    // Without this the result could lack the cursor bit, or still hold an old one.
    KsSettleCursorCell(t);
    if (!ValidCell(t, nCol, nRow)) {
        StringBox(t->hWnd, 40029, nullptr, MB_ICONEXCLAMATION, nRow, nCol);
        return 0;
    }
    BYTE* pAttrs;
    KsLinePointers(t, nRow, nullptr, &pAttrs);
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
    // Walks up from the lowest visible row until the point is at or below the row's top. The row
    // can end at nViewRow - 1, for a strip at the top that shows part of a row.
    int nRow = t->nViewRow + t->nRowsVisible - 1;
    int y0 = KsCellToPoint(t, nRow, 0).y;
    while (pt.y < y0 && nRow >= t->nViewRow) {
        y0 -= t->nCharHeight;
        --nRow;
        // On the step from row 1 to row 0 the band is added to row 0, so a point in the band
        // counts as row 0.
        if (nRow == 0) y0 -= SEPARATOR_BAND;
    }
    // A point in the left margin gives a small negative difference, which the division cuts to 0
    // while TEXT_MARGIN is narrower than a cell.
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
    // When the text fills the client width, the left and right areas are empty and KsPaint draws
    // nothing for them.
    t->rcFillLeft.left = 0;
    t->rcFillLeft.right = t->rcText.left;
    t->rcFillRight.left = t->rcText.right;
    t->rcFillRight.right = t->rcClient.right;
    t->rcFillBelow = {0, t->rcText.bottom, t->rcClient.right,
                      t->rcClient.bottom - t->nStatusBarHeight};
}

void KsSetViewRow(Terminal* t, int nPos) {
    // nViewRowMax can be below nViewRowMin, see AdjustWindowSize, and std::clamp is undefined for
    // crossed limits. With -779 and -780 both limits become -779.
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
    // The oldest row, which the next scroll reuses, stays out of reach of the view: 780 scrollback
    // rows give -779.
    t->nViewRowMin = -(t->nScrollbackRows - 1);
    bool bVertBar = h < t->nTextHeight;
    // When the whole text fits, the maximum is set below the minimum, which makes KsSetViewRow
    // hold the view at the minimum.
    if (!bVertBar) t->nViewRowMax = -t->nScrollbackRows;
    bool bHorzBar = t->rcClient.right < t->nTextWidth;
    if (!bHorzBar) t->nViewColMax = 0;
    if (t->hWnd) {
        ShowScrollBar(t->hWnd, SB_VERT, bVertBar);
        ShowScrollBar(t->hWnd, SB_HORZ, bHorzBar);
        // Showing or hiding a scroll bar changes the client area, so it is measured again before
        // the layout.
        GetClientRect(t->hWnd, &t->rcClient);
        h = t->rcClient.bottom - t->nStatusBarHeight;
    }
    RECT rcLaidOut = t->rcClient;
    int nHeight = std::min(h, t->nTextHeight);
    t->nRowsVisible = (nHeight - TEXT_MARGIN) / t->nCharHeight;
    // With more rows than the screen has, some scrollback shows even at the lowest view position,
    // so room for the band is taken off.
    if (t->nRowsVisible > SCREEN_ROWS)
        t->nRowsVisible = (nHeight - TEXT_MARGIN - SEPARATOR_BAND) / t->nCharHeight;
    t->nColsVisible = std::min(
        SCREEN_COLUMNS, (t->rcClient.right - 2 * TEXT_MARGIN - t->nGutterWidth) / t->nCharWidth);
    int nStatusTop = t->rcClient.bottom - t->nStatusBarHeight;
    t->rcText = {0, 0, t->rcClient.right, h < t->nTextHeight ? nStatusTop : t->nTextHeight};
    if (h < t->nTextHeight) {
        // At this position the last screen row is the last visible one; ten rows fewer than
        // SCREEN_ROWS give a maximum of 10.
        t->nViewRowMax = SCREEN_ROWS - t->nRowsVisible;
        if (t->hWnd) SetScrollRange(t->hWnd, SB_VERT, t->nViewRowMin, t->nViewRowMax, true);
    }
    if (t->rcClient.right < t->nTextWidth) {
        t->nViewColMax = SCREEN_COLUMNS - t->nColsVisible;
        if (t->hWnd) SetScrollRange(t->hWnd, SB_HORZ, 0, t->nViewColMax, true);
    } else {
        if (t->hWnd) SetScrollRange(t->hWnd, SB_HORZ, 0, 0, true);
        if (t->rcClient.right > t->nTextWidth) {
            // A wider client centres the text: 1000 pixels with a text width of 660 give 170 to
            // 829.
            t->rcText.left = (t->rcClient.right - t->nTextWidth) / 2;
            t->rcText.right = t->rcText.left + t->nTextWidth - 1;
        }
    }
    ComputeHorizontalFills(t);
    ComputeVerticalFills(t);
    // The limits may have moved, so the old position is clamped again. Both setters also refresh
    // the fill areas.
    KsSetViewRow(t, t->nViewRow);
    KsSetViewColumn(t, t->nViewCol);
    if (t->hWnd) {
        RECT rcNow;
        GetClientRect(t->hWnd, &rcNow);
        // The scroll range calls come after the measurement; if the client area differs now, the
        // layout no longer matches it, and this is reported.
        if (!(rcNow == rcLaidOut)) StringBox(t->hWnd, 61873, nullptr, MB_ICONEXCLAMATION);
        InvalidateRect(t->hWnd, &t->rcClient, false);
    }
}

bool KsHandleScroll(Terminal* t, UINT uMsg, WPARAM wParam) {
    int nCode = LOWORD(wParam);
    // View rows are negative in the scrollback, so the 16 bits are read as signed: 0xFFFB is row
    // -5.
    int nThumb = static_cast<std::int16_t>(HIWORD(wParam));
    bool bVert = uMsg == WM_VSCROLL;
    int nPos = bVert ? t->nViewRow : t->nViewCol;
    // A page is one less than what is visible, so one row or column of the old view stays in
    // sight.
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
    // False tells the caller that the code was not handled and the view is unchanged.
    default: return false;
    }
    // nPos may be out of range here, as the setters clamp it.
    if (bVert)
        KsSetViewRow(t, nPos);
    else if (nPos != t->nViewCol)
        KsSetViewColumn(t, nPos);
    return true;
}
