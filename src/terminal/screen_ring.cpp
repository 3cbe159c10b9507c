#include "terminal/screen_ring.h"

#include <algorithm>
#include <cstring>

#include "app/resources.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "terminal/capture.h"
#include "terminal/marking.h"
#include "terminal/mouse.h"

int KsLineIndex(const Terminal* t, int nRow) {
    int n = (nRow + t->nTopLine) % RING_LINES;
    return n < 0 ? n + RING_LINES : n;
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

int KsPutLine(Terminal* t, int nRow, const char* pText, bool bPaintNow) {
    char* pChars;
    KsLinePointers(t, nRow, &pChars, nullptr, nullptr);
    std::memcpy(pChars, pText, SCREEN_COLUMNS);
    pChars[SCREEN_COLUMNS] = 0;
    if (!t->hWnd || !t->bLineBufModified) return 1;
    int y = KsCellToPoint(t, nRow, 0).y;
    if (y < t->rcText.top || y > t->rcText.bottom) return 1;
    RECT rc{t->rcText.left, y, t->rcText.right, y + t->nCharHeight};
    if (bPaintNow)
        PaintNow(t->hWnd, &rc);
    else
        InvalidateRect(t->hWnd, &rc, false);
    return 1;
}

static void InvalidateCell(Terminal* t, int nRow, int nCol) {
    if (!t->hWnd) return;
    RECT rc = KsCellRect(t, nRow, nCol);
    InvalidateRect(t->hWnd, &rc, false);
}

// Clears the cursor marks of the current cursor cell.
static void LeaveCursorCell(Terminal* t) {
    InvalidateCell(t, t->nCursorRow, t->nCursorCol);
    BYTE *pAttrs, *pFlag;
    KsLinePointers(t, t->nCursorRow, nullptr, &pAttrs, &pFlag);
    *pFlag &= static_cast<BYTE>(~ATTR_CURSOR);
    pAttrs[t->nCursorCol] &= static_cast<BYTE>(~ATTR_CURSOR);
}

static void EnterCursorCell(Terminal* t) {
    InvalidateCell(t, t->nCursorRow, t->nCursorCol);
    BYTE *pAttrs, *pFlag;
    KsLinePointers(t, t->nCursorRow, nullptr, &pAttrs, &pFlag);
    *pFlag |= LINE_MIXED | ATTR_CURSOR;
    pAttrs[t->nCursorCol] |= ATTR_CURSOR;
}

void KsGotoXY(Terminal* t, int nCol, int nRow) {
    if (nCol == t->nCursorCol && nRow == t->nCursorRow) return;
    LeaveCursorCell(t);
    t->nCursorCol = std::clamp(nCol, 0, SCREEN_COLUMNS - 1);
    if (nRow != t->nCursorRow) {
        t->szLineBuf[SCREEN_COLUMNS] = 0;
        if (t->bLineBufModified) {
            KsPutLine(t, t->nCursorRow, t->szLineBuf, false);
            t->bLineBufModified = false;
        }
        if (nRow < SCREEN_ROWS) {
            if (nRow >= 0) t->nCursorRow = nRow;
        } else {
            for (int i = 0; i < nRow - (SCREEN_ROWS - 1); ++i)
                KsScrollUp(t);
            t->nCursorRow = SCREEN_ROWS - 1;
        }
        KsGetLine(t, t->nCursorRow, t->szLineBuf);
        t->bLineBufModified = false;
        char* p = static_cast<char*>(std::memchr(t->szLineBuf, 0, SCREEN_COLUMNS + 1));
        int nFrom = p ? static_cast<int>(p - t->szLineBuf) : SCREEN_COLUMNS;
        std::memset(t->szLineBuf + nFrom, ' ', static_cast<std::size_t>(SCREEN_COLUMNS - nFrom));
        t->szLineBuf[SCREEN_COLUMNS] = 0;
    }
    EnterCursorCell(t);
}

void KsScrollUp(Terminal* t) {
    if (t->bPressPending) StartMouseMarking(t);
    if (t->bMarking && t->nMarkStartRow == -SCROLLBACK_ROWS) KsSaveLeavingMarking(t);
    if (t->bCaptureOn && t->bCaptureScreenMode) CaptureScreenRow(t, 0);
    t->nTopLine = (t->nTopLine + 1) % RING_LINES;
    t->bLineBufModified = false;
    static const char kBlank[SCREEN_COLUMNS + 1] =
        "                                                                                ";
    KsPutLine(t, SCREEN_ROWS - 1, kBlank, false);
    BYTE *pAttrs, *pFlag;
    KsLinePointers(t, SCREEN_ROWS - 1, nullptr, &pAttrs, &pFlag);
    std::memset(pAttrs, 0, LINE_LEN);
    *pFlag = 0;
    if (t->bMarking) {
        if (--t->nMarkStartRow < -SCROLLBACK_ROWS) {
            t->nMarkStartRow = -SCROLLBACK_ROWS;
            t->nMarkStartCol = 0;
        }
        if (--t->nMarkEndRow < -SCROLLBACK_ROWS) t->bMarking = false;
        if (t->bMarking && t->bMouseCaptured && t->hWnd)
            TrackTextMarking(t, GetCursorClientPos(t->hWnd));
    }
    if (t->hWnd) InvalidateRect(t->hWnd, &t->rcText, false);
}

void KsShowCursor(Terminal* t, int nCol, int nRow) {
    LeaveCursorCell(t);
    if (nRow - t->nViewRow < 3 && t->nViewRow > 0) KsSetViewRow(t, nRow - 2);
    if (nRow - t->nViewRow >= t->nRowsVisible) KsSetViewRow(t, nRow - t->nRowsVisible + 1);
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

static bool ValidCell(int nCol, int nRow) {
    return nRow >= -SCROLLBACK_ROWS && nRow < SCREEN_ROWS && nCol >= 0 && nCol < SCREEN_COLUMNS;
}

void KsSetCharAttr(Terminal* t, int nCol, int nRow, BYTE nAttr) {
    if (!ValidCell(nCol, nRow)) {
        StringBox(t->hWnd, 40023, nullptr, MB_ICONEXCLAMATION, nRow, nCol);
        return;
    }
    BYTE *pAttrs, *pFlag;
    KsLinePointers(t, nRow, nullptr, &pAttrs, &pFlag);
    BYTE nNew = static_cast<BYTE>((pAttrs[nCol] & ATTR_MARKED) | nAttr);
    pAttrs[nCol] = nNew;
    bool bUniform = true;
    for (int i = 0; i < SCREEN_COLUMNS && bUniform; ++i)
        bUniform = pAttrs[i] == nNew;
    *pFlag = bUniform ? nNew : static_cast<BYTE>(*pFlag | LINE_MIXED);
}

BYTE KsGetCharAttr(Terminal* t, int nCol, int nRow) {
    if (!ValidCell(nCol, nRow)) {
        StringBox(t->hWnd, 40029, nullptr, MB_ICONEXCLAMATION, nRow, nCol);
        return 0;
    }
    BYTE* pAttrs;
    KsLinePointers(t, nRow, nullptr, &pAttrs, nullptr);
    return pAttrs[nCol];
}

POINT KsCellToPoint(const Terminal* t, int nRow, int nCol) {
    int y =
        t->rcText.bottom - (t->nRowsVisible - (nRow - t->nViewRow)) * t->nCharHeight - TEXT_MARGIN;
    if (t->nViewRow < 0 && nRow < 0 && t->nViewRow + t->nRowsVisible > 0) y -= SEPARATOR_BAND;
    int x = (nCol - t->nViewCol) * t->nCharWidth + t->rcText.left;
    if (t->nViewCol == 0) x += TEXT_MARGIN;
    return {x, y};
}

RECT KsCellRect(const Terminal* t, int nRow, int nCol) {
    POINT p = KsCellToPoint(t, nRow, nCol);
    return {p.x, p.y, p.x + t->nCharWidth, p.y + t->nCharHeight};
}

void KsPointToCell(const Terminal* t, POINT pt, int* pnRow, int* pnCol) {
    pt.x = std::clamp(pt.x, t->rcText.left, t->rcText.right);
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
    *pnCol = (pt.x - m - t->rcText.left) / t->nCharWidth + t->nViewCol;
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
    t->nViewRowMin = -(SCROLLBACK_ROWS - 1);
    bool bVertBar = h < t->nTextHeight;
    if (!bVertBar) t->nViewRowMax = -SCROLLBACK_ROWS;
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
    t->nColsVisible =
        std::min(SCREEN_COLUMNS, (t->rcClient.right - 2 * TEXT_MARGIN) / t->nCharWidth);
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
