#include "terminal/paint_text.h"

#include <algorithm>

#include "platform/paint.h"
#include "platform/window.h"
#include "terminal/screen_ring.h"

namespace {

constexpr COLORREF TEXT_COLOR = RGB(0, 0, 0);
constexpr COLORREF BACK_COLOR = RGB(255, 255, 255);

// Reverse and the visible cursor swap the colours of a cell.
bool IsInverted(const Terminal* t, BYTE nAttr) {
    bool bInvert = nAttr & ATTR_REVERSE;
    if ((nAttr & ATTR_CURSOR) && t->bCursorVisible) bInvert = !bInvert;
    return bInvert;
}

void PaintRow(Terminal* t, HDC hdc, int nRow) {
    char* pChars;
    BYTE* pAttrs;
    KsLinePointers(t, nRow, &pChars, &pAttrs, nullptr);
    const char* pText = nRow == t->nCursorRow ? t->szLineBuf : pChars;
    POINT p = KsCellToPoint(t, nRow, t->nViewCol);
    int nCol = t->nViewCol;
    int nEnd = std::min(SCREEN_COLUMNS, t->nViewCol + t->nColsVisible + 1);
    while (nCol < nEnd) {
        bool bInvert = IsInverted(t, pAttrs[nCol]);
        int nRunEnd = nCol + 1;
        while (nRunEnd < nEnd && IsInverted(t, pAttrs[nRunEnd]) == bInvert)
            ++nRunEnd;
        int x = p.x + (nCol - t->nViewCol) * t->nCharWidth;
        RECT rc{x, p.y, x + (nRunEnd - nCol) * t->nCharWidth, p.y + t->nCharHeight};
        SetTextColor(hdc, bInvert ? BACK_COLOR : TEXT_COLOR);
        SetBkColor(hdc, bInvert ? TEXT_COLOR : BACK_COLOR);
        TextOutCp437(hdc, x, p.y, &rc, pText + nCol, nRunEnd - nCol, t->nCharWidth);
        nCol = nRunEnd;
    }
}

} // namespace

void KsPaint(Terminal* t) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(t->hWnd, &ps);
    if (!hdc) return;
    FillRect(hdc, &t->rcClient, BACK_COLOR);
    HFONT hOld = SelectFont(hdc, t->hFont);
    for (int nRow = t->nViewRow; nRow < t->nViewRow + t->nRowsVisible; ++nRow) {
        if (nRow < -SCROLLBACK_ROWS || nRow >= SCREEN_ROWS) continue;
        PaintRow(t, hdc, nRow);
    }
    SelectFont(hdc, hOld);
    EndPaint(t->hWnd, &ps);
}
