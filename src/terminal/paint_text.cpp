/*
 * Draws the part of the text area that needs repainting, and drives blinking. KsPaint turns the
 * bottom of the update rectangle into a row and walks upward until it passes the top, splitting
 * each row into runs of equal attributes and letting KsSetCellColors choose the colours of each
 * run. Find matches, margins and time stamps then go over or beside the row. KsBlinkStep draws
 * nothing itself: it flips bBlinkPhase and invalidates the cells concerned, and the next KsPaint
 * shows them in the new phase.
 */
#include "terminal/paint_text.h"

#include <algorithm>
#include <utility>

#include "platform/window.h"
#include "terminal/find.h"
#include "terminal/screen_ring.h"
#include "terminal/time_stamps.h"

// For the text the last scheme flag set wins, for the background the first, so the two colours
// belong together when at most one flag is set. bKeyOn overrides the background of any scheme but
// leaves the text colour.
void KsSchemeColors(const Terminal* t, COLORREF crDcBack, COLORREF* pFg, COLORREF* pBg) {
    COLORREF fg = t->crText;
    if (t->bSchemeGreen) fg = RGB(0, 252, 0);
    if (t->bSchemeGrey) fg = RGB(192, 192, 192);
    if (t->bSchemeAmber) fg = RGB(238, 200, 14);
    COLORREF bg = t->bKeyOn         ? RGB(230, 200, 200)
                  : t->bSchemeGreen ? RGB(0, 89, 0)
                  : t->bSchemeGrey  ? RGB(32, 32, 32)
                  : t->bSchemeAmber ? RGB(50, 45, 30)
                                    : crDcBack;
    // The swap comes last, so with bKeyOn the tint becomes the text colour.
    if (t->bSchemeInverse) std::swap(fg, bg);
    *pFg = fg;
    *pBg = bg;
}

void KsSetCellColors(HDC hdc, COLORREF fg, COLORREF bg, BYTE nAttr, bool bCursorActive,
                     bool bSteady, bool bPhase) {
    // The order matters: marking replaces both colours, and the later steps swap whatever is
    // there. A marked cell with ATTR_REVERSE therefore shows green text on red.
    if (nAttr & ATTR_MARKED) {
        fg = MARKED_TEXT;
        bg = MARKED_BACK;
    }
    if (nAttr & ATTR_REVERSE) std::swap(fg, bg);
    if ((nAttr & ATTR_CURSOR) && bCursorActive) {
        // A cursor on a blinking cell blinks against it.
        if (bSteady || ((nAttr & ATTR_BLINK) != 0) != bPhase) std::swap(fg, bg);
    } else if ((nAttr & ATTR_BLINK) && bPhase) {
        std::swap(fg, bg);
    }
    SetTextColor(hdc, fg);
    SetBkColor(hdc, bg);
}

namespace {

// An opaque run of cells starting at column position nFrom of the drawn text.
void DrawRun(const Terminal* t, HDC hdc, int x0, int y, const char* szText, int nFrom, int nTo) {
    // nFrom and nTo count from the first drawn column and nTo is exclusive: at 8 pixels per cell,
    // 3 to 5 covers x0 + 24 up to x0 + 40.
    int x = x0 + nFrom * t->nCharWidth;
    RECT rc{x, y, x + (nTo - nFrom) * t->nCharWidth, y + t->nCharHeight};
    TextOutCp437(hdc, x, y, &rc, szText + nFrom, nTo - nFrom, t->nCharWidth);
}

// The band between row -1 and row 0: dark edges, shadow fill, two white lines.
void DrawSeparator(const Terminal* t, HDC hdc, int y, COLORREF crShadow) {
    int l = t->rcText.left, r = t->rcText.right;
    DrawLine(hdc, l, y - 1, r, y - 1, RGB(0, 0, 0), 1);
    // y is the top of row 0, and the band lies in the gap above it that KsPaint leaves. The fill
    // must precede the white lines, which run inside it.
    RECT rcBand{l, y - 10, r + 1, y - 1};
    FillRect(hdc, &rcBand, crShadow);
    DrawLine(hdc, l, y - 3, r, y - 3, RGB(255, 255, 255), 1);
    DrawLine(hdc, l, y - 4, r, y - 4, RGB(255, 255, 255), 1);
    DrawLine(hdc, l, y - 10, r, y - 10, RGB(0, 0, 0), 1);
}

// The find bar's matches on a drawn row (szText holds the row from the view's first column,
// n cells); marked cells keep the marking's colours.
void DrawFindMatches(Terminal* t, HDC hdc, int nRow, int x0, int y, const char* szText,
                     const BYTE* pAttrs, int n) {
    int aFrom[SCREEN_COLUMNS], aTo[SCREEN_COLUMNS];
    int nMatches = KsFindMatchesOnRow(t, nRow, aFrom, aTo, SCREEN_COLUMNS);
    for (int m = 0; m < nMatches; ++m) {
        // nFindTo is zero when there is no current match.
        bool bCurrent = t->nFindTo && nRow == t->nFindRow && aFrom[m] == t->nFindFrom;
        SetTextColor(hdc, RGB(0, 0, 0));
        SetBkColor(hdc, bCurrent ? FIND_CURRENT_BACK : FIND_BACK);
        // Match columns are moved into the view and clipped: columns 10 to 14 with nViewCol 12
        // become 0 to 2.
        int nFrom = std::max(aFrom[m] - t->nViewCol, 0), nTo = std::min(aTo[m] - t->nViewCol, n);
        while (nFrom < nTo) {
            // Marked cells split a match: for cells 0 to 5 with cell 2 marked, 0 to 2 and 3 to 5
            // are drawn. pAttrs starts at column 0 of the row, so nViewCol is added back.
            while (nFrom < nTo && (pAttrs[t->nViewCol + nFrom] & ATTR_MARKED))
                ++nFrom;
            int nEnd = nFrom;
            while (nEnd < nTo && !(pAttrs[t->nViewCol + nEnd] & ATTR_MARKED))
                ++nEnd;
            if (nEnd > nFrom) DrawRun(t, hdc, x0, y, szText, nFrom, nEnd);
            nFrom = nEnd;
        }
    }
}

// The row's arrival time in the gutter, grey on the row's background.
void DrawTimeStamp(const Terminal* t, HDC hdc, int nRow, int y, COLORREF crBack) {
    char szStamp[TIME_STAMP_CELLS];
    KsFormatTimeStamp(t, nRow, szStamp);
    if (!szStamp[0]) return;
    int x = t->rcText.left + TEXT_MARGIN;
    RECT rc{x, y, x + (TIME_STAMP_CELLS - 1) * t->nCharWidth, y + t->nCharHeight};
    SetTextColor(hdc, TIME_STAMP_TEXT);
    SetBkColor(hdc, crBack);
    TextOutCp437(hdc, x, y, &rc, szStamp, TIME_STAMP_CELLS - 1, t->nCharWidth);
}

void FillIfAny(HDC hdc, const RECT& rc, COLORREF cr) {
    // Empty areas are common here: with the view scrolled sideways and no gutter, x0 equals
    // rcText.left and the left margin has no width.
    if (rc.right > rc.left && rc.bottom > rc.top) FillRect(hdc, &rc, cr);
}

} // namespace

void KsPaint(Terminal* t, HDC hdc, const RECT* prc) {
    bool bCursorActive = t->hWnd && GetFocus() == t->hWnd && t->bCursorVisible;
    HFONT hOldFont = SelectFont(hdc, t->hFont);
    int n = t->nColsVisible;
    // Unless the view is at its right end, one more column is drawn for the cell that is cut off
    // at the edge. The next line keeps it inside the row.
    if (t->nColsVisible < SCREEN_COLUMNS && t->nViewCol < t->nViewColMax) ++n;
    n = std::min(n, SCREEN_COLUMNS - t->nViewCol);
    int nRow, nCol;
    KsPointToCell(t, {prc->left, prc->bottom}, &nRow, &nCol);
    POINT p0 = KsCellToPoint(t, nRow, t->nViewCol);
    int x0 = p0.x, y = p0.y;
    COLORREF fg, bg;
    // The background has to be read from the device context here, before the rows below set their
    // own.
    KsSchemeColors(t, GetBkColor(hdc), &fg, &bg);
    COLORREF crMenu = GetSysColor(COLOR_MENU);
    COLORREF crShadow = GetSysColor(COLOR_BTNSHADOW);
    int xTextEnd = x0 + n * t->nCharWidth;

    // Row -780 is the line the next scroll reuses; nothing older exists.
    while (prc->top < y + t->nCharHeight && nRow >= -t->nScrollbackRows) {
        char szText[SCREEN_COLUMNS + 1] = {};
        char* pChars;
        BYTE* pAttrs;
        KsLinePointers(t, nRow, &pChars, &pAttrs);
        BYTE nFlag = KsLineFlag(pAttrs);
        // A zero character ends the copy. The cells after it stay zero in szText, yet their
        // background is painted because the runs still cover all n cells.
        for (int i = 0; i < n && pChars[t->nViewCol + i]; ++i)
            szText[i] = pChars[t->nViewCol + i];
        COLORREF rb = nRow < 0 ? crMenu : bg;
        SetTextColor(hdc, fg);
        SetBkColor(hdc, rb);
        if (nFlag & LINE_MIXED) {
            const BYTE* pCells = pAttrs + t->nViewCol;
            int nStart = 0;
            KsSetCellColors(hdc, fg, rb, pCells[0], bCursorActive, t->bCursorSteady,
                            t->bBlinkPhase);
            for (int i = 0; i < n; ++i) {
                if (pCells[i] == pCells[nStart]) continue;
                DrawRun(t, hdc, x0, y, szText, nStart, i);
                nStart = i;
                KsSetCellColors(hdc, fg, rb, pCells[i], bCursorActive, t->bCursorSteady,
                                t->bBlinkPhase);
            }
            DrawRun(t, hdc, x0, y, szText, nStart, n);
        } else {
            // Without LINE_MIXED the flag is the attribute shared by the whole row, so one run is
            // enough; zero keeps the colours set above.
            if (nFlag)
                KsSetCellColors(hdc, fg, rb, nFlag, bCursorActive, t->bCursorSteady,
                                t->bBlinkPhase);
            DrawRun(t, hdc, x0, y, szText, 0, n);
        }
        // Matches are drawn over the finished row, so this has to follow the runs.
        if (t->bFindOpen) DrawFindMatches(t, hdc, nRow, x0, y, szText, pAttrs, n);
        // Margins of the text area beside this row take the row's background.
        FillIfAny(hdc, {t->rcText.left, y, x0, y + t->nCharHeight}, rb);
        FillIfAny(hdc, {xTextEnd, y, t->rcText.right + 1, y + t->nCharHeight}, rb);
        // The margin fill above also covers the gutter, so the stamp must come after it.
        if (t->nGutterWidth) DrawTimeStamp(t, hdc, nRow, y, rb);
        // The extra step for the band matches KsCellToPoint, which places the scrollback rows
        // higher by SEPARATOR_BAND while both parts are visible.
        if (nRow == 0 && t->nViewRow < 0) {
            DrawSeparator(t, hdc, y, crShadow);
            y -= SEPARATOR_BAND;
        }
        --nRow;
        y -= t->nCharHeight;
    }
    // Above the oldest row (a view at the top of the scrollback) lies scrollback ground.
    if (nRow < -t->nScrollbackRows && prc->top < y + t->nCharHeight)
        FillIfAny(hdc, {t->rcText.left, t->rcText.top, t->rcText.right + 1, y + t->nCharHeight},
                  crMenu);

    // The last visible row is nViewRow + nRowsVisible - 1, so a sum below 1 means that no screen
    // row shows: view row -30 with 25 rows ends at row -6.
    bool bOnlyScrollback = t->nViewRow + t->nRowsVisible < 1;
    FillIfAny(hdc, t->rcFillBand, bOnlyScrollback ? crMenu : bg);
    if (prc->left < t->rcText.left) FillIfAny(hdc, t->rcFillLeft, crShadow);
    if (prc->right > t->rcText.right) FillIfAny(hdc, t->rcFillRight, crShadow);
    if (prc->bottom > t->rcText.bottom) FillIfAny(hdc, t->rcFillBelow, crShadow);
    SelectFont(hdc, hOldFont);
}

void KsBlinkStep(Terminal* t) {
    t->bBlinkPhase = !t->bBlinkPhase;
    if (!t->hWnd) return;
    RECT rcCursor = KsCellRect(t, t->nCursorRow, t->nCursorCol);
    InvalidateRect(t->hWnd, &rcCursor, false);
    int nTop, nBottom, nCol;
    KsPointToCell(t, {t->rcText.left, t->rcText.top}, &nTop, &nCol);
    KsPointToCell(t, {t->rcText.left, t->rcText.bottom}, &nBottom, &nCol);
    // KsPointToCell can give a row above the view, so the start is held at the oldest row.
    for (int nRow = std::max(nTop, -t->nScrollbackRows); nRow <= nBottom; ++nRow) {
        BYTE* pAttrs;
        KsLinePointers(t, nRow, nullptr, &pAttrs);
        bool bBlinks = std::any_of(pAttrs, pAttrs + SCREEN_COLUMNS,
                                   [](BYTE a) { return (a & ATTR_BLINK) != 0; });
        if (!bBlinks) continue;
        POINT p = KsCellToPoint(t, nRow, 0);
        RECT rc{p.x, p.y, p.x + SCREEN_COLUMNS * t->nCharWidth, p.y + t->nCharHeight};
        InvalidateRect(t->hWnd, &rc, false);
    }
}
