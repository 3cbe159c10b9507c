#include "terminal/screen_ring.h"

#include <algorithm>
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

using screen_ring::LowBytes;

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

// Attribute batches. Outside a batch the line-flag rule of KsSetCharAttr compares the whole
// row. While a batch is open every attribute write of the ring keeps its line's edge count,
// so "all 80 cells equal" is a test of that count for 0. A count is trusted only when it was
// made in the open batch: whatever wrote attributes between batches is seen when the line is
// first touched again, at the cost of one recount per line and batch.
void KsBeginAttrBatch(Terminal* t) {
    t->bTextInvalidInBatch = false;
    if (++t->dwAttrBatch == 0) {
        std::memset(t->adwLineEdgesBatch.get(), 0,
                    static_cast<std::size_t>(t->nRingLines) * sizeof(DWORD));
        t->dwAttrBatch = 1;
    }
    t->bAttrBatchOpen = true;
}

void KsEndAttrBatch(Terminal* t) {
    t->bAttrBatchOpen = false;
}

// Code outside the ring may have written attributes: no count of the batch holds any more.
static void ForgetLineEdges(Terminal* t) {
    if (t->bAttrBatchOpen) KsBeginAttrBatch(t);
}

// Byte k of a loaded word is the cell k places on.
static_assert(std::endian::native == std::endian::little);

static inline std::uint64_t LoadWord(const BYTE* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The low bit of every byte of w that is not 0.
static inline std::uint64_t NonZeroBytes(std::uint64_t w) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    return ((((w & kLow7) + kLow7) | w) & ~kLow7) >> 7;
}

// The number of bytes of w that are 1, when every byte is 0 or 1; the baseline instruction
// set has no population count, and its library call costs more than this product.
static inline int CountOneBytes(std::uint64_t w) {
    return static_cast<int>((w * 0x0101010101010101u) >> 56);
}

// Ten words from cell 1 on, each against the word one cell to the left; the last word's top
// byte is byte 80, which has no edge.
static int CountLineEdges(const BYTE* pAttrs) {
    int n = 0;
    for (int i = 1; i < SCREEN_COLUMNS - 8; i += 8)
        n += CountOneBytes(NonZeroBytes(LoadWord(pAttrs + i) ^ LoadWord(pAttrs + i - 1)));
    constexpr std::uint64_t kBelowByte80 = 0x00FFFFFFFFFFFFFFu;
    return n + CountOneBytes(NonZeroBytes(LoadWord(pAttrs + SCREEN_COLUMNS - 7) ^
                                          LoadWord(pAttrs + SCREEN_COLUMNS - 8)) &
                             kBelowByte80);
}

static inline BYTE& LineEdges(Terminal* t, int nLine, const BYTE* pAttrs) {
    if (t->adwLineEdgesBatch[nLine] != t->dwAttrBatch) {
        t->abLineEdges[nLine] = static_cast<BYTE>(CountLineEdges(pAttrs));
        t->adwLineEdgesBatch[nLine] = t->dwAttrBatch;
    }
    return t->abLineEdges[nLine];
}

// The row's edge count once screen cell nCol, not yet stored, holds nNew. Inlined by force: as a
// call it tips GCC against inlining LeaveCursorCell into the cursor moves.
[[gnu::always_inline]] static inline int EdgesWith(int nEdges, const BYTE* pAttrs, int nCol,
                                                   BYTE nNew) {
    BYTE nOld = pAttrs[nCol];
    if (nCol > 0) nEdges += (nNew != pAttrs[nCol - 1]) - (nOld != pAttrs[nCol - 1]);
    if (nCol < SCREEN_COLUMNS - 1)
        nEdges += (nNew != pAttrs[nCol + 1]) - (nOld != pAttrs[nCol + 1]);
    return nEdges;
}

// Every attribute write of the ring goes through here (byte 80 included, which has no edges).
static inline void StoreAttr(Terminal* t, int nLine, BYTE* pAttrs, int nCol, BYTE nNew) {
    if (pAttrs[nCol] == nNew) return;
    if (t->bAttrBatchOpen && nCol < SCREEN_COLUMNS) {
        BYTE& nEdges = LineEdges(t, nLine, pAttrs);
        nEdges = static_cast<BYTE>(EdgesWith(nEdges, pAttrs, nCol, nNew));
    }
    pAttrs[nCol] = nNew;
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

// Clears the cursor marks of the current cursor cell. A uniform line flag (no mixed bit)
// with the cursor bit holds an attribute of all the cells (Teleray fields carry 0x10), not
// the cursor's mark: clearing it there would claim a uniform row the cells do not have, so
// the row becomes mixed when a real cell loses the bit, and keeps its flag otherwise.
static inline void LeaveCursorCell(Terminal* t) {
    int nCol = t->nCursorCol;
    int nRow = t->nCursorRow;
    if (t->hWnd) InvalidateCell(t, nRow, nCol);
    int nLine = ScreenLine(t, nRow);
    BYTE* pAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
    BYTE* pFlag = &t->pLineFlags[static_cast<std::size_t>(nLine)];
    BYTE nFlag = *pFlag;
    if (nFlag & LINE_MIXED)
        *pFlag = static_cast<BYTE>(nFlag & ~ATTR_CURSOR);
    else if ((nFlag & ATTR_CURSOR) && nCol < SCREEN_COLUMNS)
        *pFlag = static_cast<BYTE>(nFlag | LINE_MIXED);
    StoreAttr(t, nLine, pAttrs, nCol, static_cast<BYTE>(pAttrs[nCol] & ~ATTR_CURSOR));
}

static inline void EnterCursorCell(Terminal* t) {
    int nCol = t->nCursorCol;
    int nRow = t->nCursorRow;
    if (t->hWnd) InvalidateCell(t, nRow, nCol);
    int nLine = ScreenLine(t, nRow);
    BYTE* pAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
    t->pLineFlags[static_cast<std::size_t>(nLine)] |= LINE_MIXED | ATTR_CURSOR;
    StoreAttr(t, nLine, pAttrs, nCol, static_cast<BYTE>(pAttrs[nCol] | ATTR_CURSOR));
}

static const char kBlankLine[LINE_LEN] =
    "                                                                                ";

// Copies the 80 characters of a ring line and tells whether one of them is 0, in one plain
// loop over the fixed 80 bytes that the compiler turns into a few vector moves and compares.
static bool CopyLineFindingZero(char* __restrict pDest, const char* __restrict pChars) {
    unsigned char nMin = 0xFF;
    for (int i = 0; i < SCREEN_COLUMNS; ++i) {
        pDest[i] = pChars[i];
        nMin = std::min(nMin, static_cast<unsigned char>(pChars[i]));
    }
    return nMin == 0;
}

// The row change of KsGotoXY: the line buffer goes back to the ring and the new row's line
// comes in; rows past the screen scroll it.
static void ChangeCursorRow(Terminal* t, int nRow) {
    int nOldRow = t->nCursorRow;
    t->szLineBuf[SCREEN_COLUMNS] = 0;
    if (t->bLineBufModified) {
        char* pOld = &t->pScreenChars[static_cast<std::size_t>(ScreenLine(t, nOldRow)) * LINE_LEN];
        std::memcpy(pOld, t->szLineBuf, LINE_LEN);
        if (t->hWnd) InvalidateLine(t, nOldRow, false);
        t->bLineBufModified = false;
    }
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
    // KsGetLine's copy, without the length it would compute for nothing; the first 0 is
    // looked for in the ring line, not in the copy just written.
    const char* pChars =
        &t->pScreenChars[static_cast<std::size_t>(ScreenLine(t, t->nCursorRow)) * LINE_LEN];
    bool bZero = CopyLineFindingZero(t->szLineBuf, pChars);
    t->szLineBuf[SCREEN_COLUMNS] = 0;
    t->bLineBufModified = false;
    if (bZero) {
        int nFrom = static_cast<int>(
            static_cast<const char*>(std::memchr(pChars, 0, SCREEN_COLUMNS)) - pChars);
        std::memset(t->szLineBuf + nFrom, ' ', static_cast<std::size_t>(SCREEN_COLUMNS - nFrom));
    }
}

void KsGotoXY(Terminal* t, int nCol, int nRow) {
    if (nCol == t->nCursorCol && nRow == t->nCursorRow) return;
    LeaveCursorCell(t);
    t->nCursorCol = std::clamp(nCol, 0, SCREEN_COLUMNS - 1);
    if (nRow != t->nCursorRow) ChangeCursorRow(t, nRow);
    EnterCursorCell(t);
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
        StoreAttr(t, nLine, pAttrs, 0, static_cast<BYTE>(pAttrs[0] & ~ATTR_CURSOR));
    }
    ChangeCursorRow(t, t->nCursorRow + 1);
    EnterCursorCell(t);
}

void KsScrollUp(Terminal* t) {
    if (t->bPressPending) {
        StartMouseMarking(t);
        ForgetLineEdges(t);
    }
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
    t->abLineEdges[nBottom] = 0;
    t->adwLineEdgesBatch[nBottom] = t->dwAttrBatch;
    if (t->bMarking) {
        if (--t->nMarkStartRow < -t->nScrollbackRows) {
            t->nMarkStartRow = -t->nScrollbackRows;
            t->nMarkStartCol = 0;
        }
        if (--t->nMarkEndRow < -t->nScrollbackRows) t->bMarking = false;
        if (t->bMarking && t->bMouseCaptured && t->hWnd) {
            TrackTextMarking(t, GetCursorClientPos(t->hWnd));
            ForgetLineEdges(t);
        }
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

void KsSetCharAttr(Terminal* t, int nCol, int nRow, BYTE nAttr) {
    if (!ValidCell(t, nCol, nRow)) {
        StringBox(t->hWnd, 40023, nullptr, MB_ICONEXCLAMATION, nRow, nCol);
        return;
    }
    int nLine = KsLineIndex(t, nRow);
    BYTE* pAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
    BYTE* pFlag = &t->pLineFlags[static_cast<std::size_t>(nLine)];
    BYTE nNew = static_cast<BYTE>((pAttrs[nCol] & ATTR_MARKED) | nAttr);
    // Once the cell holds nNew, "all cells equal nNew" is "no edge in the row". In a batch the
    // cell is stored as StoreAttr stores it, with the row's count looked up once; an unchanged
    // cell changes no edge.
    if (t->bAttrBatchOpen) {
        BYTE& nEdges = LineEdges(t, nLine, pAttrs);
        int n = EdgesWith(nEdges, pAttrs, nCol, nNew);
        nEdges = static_cast<BYTE>(n);
        pAttrs[nCol] = nNew;
        *pFlag = n == 0 ? nNew : static_cast<BYTE>(*pFlag | LINE_MIXED);
        return;
    }
    StoreAttr(t, nLine, pAttrs, nCol, nNew);
    bool bUniform = true;
    for (int i = 0; i < SCREEN_COLUMNS && bUniform; ++i)
        bUniform = pAttrs[i] == nNew;
    *pFlag = bUniform ? nNew : static_cast<BYTE>(*pFlag | LINE_MIXED);
}

// Word stores rather than memset, which GCC expands into a slow-starting "rep stos" here;
// the last word may overlap the one before.
static void FillAttrs(BYTE* p, int n, BYTE nValue) {
    if (n < 8) {
        for (int i = 0; i < n; ++i)
            p[i] = nValue;
        return;
    }
    const std::uint64_t nWord = 0x0101010101010101u * nValue;
    for (int i = 0; i + 8 < n; i += 8)
        std::memcpy(p + i, &nWord, sizeof nWord);
    std::memcpy(p + n - 8, &nWord, sizeof nWord);
}

// Runs shorter than a word are read as two overlapping halves.
static bool AllCellsEqual(const BYTE* p, int n, BYTE nValue) {
    const std::uint64_t nWord = 0x0101010101010101u * nValue;
    if (n >= 8) {
        std::uint64_t w;
        for (int i = 0; i + 8 < n; i += 8) {
            std::memcpy(&w, p + i, sizeof w);
            if (w != nWord) return false;
        }
        std::memcpy(&w, p + n - 8, sizeof w);
        return w == nWord;
    }
    if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, sizeof a);
        std::memcpy(&b, p + n - 4, sizeof b);
        return a == static_cast<std::uint32_t>(nWord) && b == static_cast<std::uint32_t>(nWord);
    }
    if (n >= 2) {
        std::uint16_t a, b;
        std::memcpy(&a, p, sizeof a);
        std::memcpy(&b, p + n - 2, sizeof b);
        return a == static_cast<std::uint16_t>(nWord) && b == static_cast<std::uint16_t>(nWord);
    }
    return n == 0 || p[0] == nValue;
}

// A run of at most 15 cells with a neighbour on each side, in two words of the row: the
// edges it replaces and its marked cells are found, and it is stored, without a loop. Byte k
// of the word pairs is cell nCol + k; the XOR with the words one cell to the left holds the
// edge on the left of each cell. Cells of the words outside the run are written back as they
// were. Returns false, having changed nothing, when a run cell is marked and nAttr is not.
static inline bool StoreShortRun(BYTE* pAttrs, int nCol, int nCount, BYTE nAttr, int* pnEdges) {
    const BYTE* pLeft = pAttrs + nCol - 1;
    std::uint64_t nLo = LoadWord(pAttrs + nCol), nHi = LoadWord(pAttrs + nCol + 8);
    std::uint64_t nRunLo = LowBytes(nCount), nRunHi = LowBytes(nCount - 8);
    constexpr std::uint64_t kMarked = 0x0101010101010101u * ATTR_MARKED;
    if (!(nAttr & ATTR_MARKED) && (((nLo & nRunLo) | (nHi & nRunHi)) & kMarked)) return false;
    // Edges on the left of cells nCol .. nCol + nCount: the run's own and the one after it.
    std::uint64_t nEdgeLo = LowBytes(nCount + 1), nEdgeHi = LowBytes(nCount + 1 - 8);
    int nOld = CountOneBytes(NonZeroBytes(nLo ^ LoadWord(pLeft)) & nEdgeLo) +
               CountOneBytes(NonZeroBytes(nHi ^ LoadWord(pLeft + 8)) & nEdgeHi);
    std::uint64_t nWord = 0x0101010101010101u * nAttr;
    nLo = (nLo & ~nRunLo) | (nWord & nRunLo);
    nHi = (nHi & ~nRunHi) | (nWord & nRunHi);
    std::memcpy(pAttrs + nCol, &nLo, sizeof nLo);
    std::memcpy(pAttrs + nCol + 8, &nHi, sizeof nHi);
    int nNew = (pAttrs[nCol - 1] != nAttr) + (pAttrs[nCol + nCount] != nAttr);
    *pnEdges += nNew - nOld;
    return true;
}

// KsSetCharAttrRun for all runs but the short ones on screen rows, kept out of line so that
// those do not pay for its registers.
[[gnu::noinline]] static void SetLongCharAttrRun(Terminal* t, int nCol, int nRow, int nCount,
                                                 BYTE nAttr) {
    if (!t->bAttrBatchOpen || !ValidCell(t, nCol, nRow) || !ValidCell(t, nCol + nCount - 1, nRow)) {
        for (int i = 0; i < nCount; ++i)
            KsSetCharAttr(t, nCol + i, nRow, nAttr);
        return;
    }
    int nLine = KsLineIndex(t, nRow);
    BYTE* pAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
    BYTE* pFlag = &t->pLineFlags[static_cast<std::size_t>(nLine)];
    BYTE& nEdges = LineEdges(t, nLine, pAttrs);
    // The first cell by KsSetCharAttr's rule.
    BYTE nFirst = static_cast<BYTE>((pAttrs[nCol] & ATTR_MARKED) | nAttr);
    StoreAttr(t, nLine, pAttrs, nCol, nFirst);
    BYTE nFlag = nEdges == 0 ? nFirst : static_cast<BYTE>(*pFlag | LINE_MIXED);
    ++nCol;
    --nCount;
    // Text printed over text of its own attribute, the common case, changes no cell, so every
    // step of the cell-by-cell rule sees the same row. A row without edges has that attribute
    // in every cell when it has it in one.
    bool bEqual = nEdges == 0 && nCount > 0 ? pAttrs[nCol] == nAttr
                                            : AllCellsEqual(pAttrs + nCol, nCount, nAttr);
    if (bEqual) {
        if (nCount > 0) nFlag = nEdges == 0 ? nAttr : static_cast<BYTE>(nFlag | LINE_MIXED);
        *pFlag = nFlag;
        return;
    }
    *pFlag = nFlag;
    int nEnd = nCol + nCount;
    BYTE nMarked = 0;
    for (int i = nCol; i < nEnd; ++i)
        nMarked |= pAttrs[i];
    if ((nMarked & ATTR_MARKED) && !(nAttr & ATTR_MARKED)) {
        for (int i = nCol; i < nEnd; ++i)
            KsSetCharAttr(t, i, nRow, nAttr);
        return;
    }
    // Every cell of the run becomes nAttr. Once one step of the cell-by-cell rule finds the
    // row uniform, later steps keep it so; hence the rule's result is nAttr when the row ends
    // uniform and the mixed bit otherwise. A long run replaces many edges: the row's are
    // counted afresh, which takes no branch.
    FillAttrs(pAttrs + nCol, nCount, nAttr);
    int n = CountLineEdges(pAttrs);
    nEdges = static_cast<BYTE>(n);
    *pFlag = n == 0 ? nAttr : static_cast<BYTE>(*pFlag | LINE_MIXED);
}

void KsSetCharAttrRun(Terminal* t, int nCol, int nRow, int nCount, BYTE nAttr) {
    if (nCount <= 0) return;
    // Every cell of a short run becomes nAttr unless StoreShortRun refuses it. Once one step
    // of the cell-by-cell rule finds the row uniform, later steps keep it so; hence the rule's
    // result is nAttr when the row ends uniform and the mixed bit otherwise.
    if (t->bAttrBatchOpen && nRow >= 0 && nRow < SCREEN_ROWS && nCol >= 1 && nCount <= 15 &&
        nCol + 16 <= SCREEN_COLUMNS) {
        int nLine = ScreenLine(t, nRow);
        BYTE* pAttrs = &t->pScreenAttrs[static_cast<std::size_t>(nLine) * LINE_LEN];
        BYTE& nEdges = LineEdges(t, nLine, pAttrs);
        int n = nEdges;
        if (StoreShortRun(pAttrs, nCol, nCount, nAttr, &n)) {
            nEdges = static_cast<BYTE>(n);
            BYTE* pFlag = &t->pLineFlags[static_cast<std::size_t>(nLine)];
            *pFlag = n == 0 ? nAttr : static_cast<BYTE>(*pFlag | LINE_MIXED);
            return;
        }
    }
    SetLongCharAttrRun(t, nCol, nRow, nCount, nAttr);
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
