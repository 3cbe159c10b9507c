#include "terminal/find.h"

#include "app/resources.h"
#include "platform/find_bar.h"
#include "platform/window.h"
#include "terminal/screen_ring.h"

namespace {

void Repaint(Terminal* t) {
    if (t->hWnd) InvalidateRect(t->hWnd, &t->rcText, false);
}

void SetStatus(Terminal* t, UINT uId) {
    if (!t->hWnd) return;
    char szText[128] = {};
    if (uId) LoadLocalizedString(uId, szText, sizeof szText);
    SetFindBarStatus(t->hWnd, szText);
}

void Forget(Terminal* t) {
    t->nFindTo = 0;
    t->bViewHeld = false;
}

// The first match in the direction of the search from column nCol of nRow (at nCol too when
// bInclusive), going round the end of the ring at most once.
bool Search(Terminal* t, bool bUp, int nRow, int nCol, bool bInclusive, bool* pbWrapped) {
    int aFrom[SCREEN_COLUMNS], aTo[SCREEN_COLUMNS];
    for (int i = 0; i <= t->nRingLines; ++i) {
        int r = nRow + (bUp ? -i : i);
        bool bWrapped = false;
        if (r < -t->nScrollbackRows) {
            r += t->nRingLines;
            bWrapped = true;
        } else if (r >= SCREEN_ROWS) {
            r -= t->nRingLines;
            bWrapped = true;
        }
        int n = KsFindMatchesOnRow(t, r, aFrom, aTo, SCREEN_COLUMNS);
        for (int j = 0; j < n; ++j) {
            int k = bUp ? n - 1 - j : j;
            // On the start row only what lies beyond the start counts, until the search
            // has gone all the way round to it again.
            if (i == 0 && !(bUp ? aFrom[k] < nCol : aFrom[k] > nCol) &&
                !(bInclusive && aFrom[k] == nCol))
                continue;
            t->nFindRow = r;
            t->nFindFrom = aFrom[k];
            t->nFindTo = aTo[k];
            *pbWrapped = bWrapped || i == t->nRingLines;
            return true;
        }
    }
    return false;
}

// Scrolls the match into view unless it is already seen, and holds the view there.
void ShowMatch(Terminal* t) {
    if (t->nFindRow < t->nViewRow || t->nFindRow >= t->nViewRow + t->nRowsVisible)
        KsSetViewRow(t, t->nFindRow - t->nRowsVisible / 2);
    if (t->nFindFrom < t->nViewCol || t->nFindTo > t->nViewCol + t->nColsVisible)
        KsSetViewColumn(t, t->nFindFrom - 2);
    t->bViewHeld = true;
}

void Report(Terminal* t, bool bFound, bool bWrapped) {
    if (bFound) {
        ShowMatch(t);
        SetStatus(t, bWrapped ? 65607 : 0);
    } else {
        Forget(t);
        SetStatus(t, t->hFindPattern ? 65605 : 0);
    }
    Repaint(t);
}

// A new query searches upward from the match looked at (the match itself included, so that
// typing on keeps it), or from the end of the screen.
void SearchQuery(Terminal* t) {
    bool bWrapped = false;
    bool bFound = false;
    if (t->hFindPattern) {
        bFound = t->nFindTo ? Search(t, true, t->nFindRow, t->nFindFrom, true, &bWrapped)
                            : Search(t, true, SCREEN_ROWS - 1, SCREEN_COLUMNS, true, &bWrapped);
    }
    Report(t, bFound, bWrapped);
}

void QueryFromBar(Terminal* t) {
    FindBarQuery q{};
    if (!GetFindBarQuery(t->hWnd, &q)) return;
    KsFindQuery(t, q.szText, q.bRegex, q.bMatchCase);
    if (!t->hFindPattern && q.szText[0] && q.bRegex) SetStatus(t, 65606);
}

} // namespace

void KsFindCommand(Terminal* t) {
    if (!t->hWnd) return;
    char sz[5][64];
    for (int i = 0; i < 5; ++i)
        LoadLocalizedString(static_cast<UINT>(65600 + i), sz[i], sizeof sz[i]);
    FindBarTexts texts{sz[0], sz[1], sz[2], sz[3], sz[4]};
    if (!ShowFindBar(t->hWnd, &texts)) return;
    t->bFindOpen = true;
}

void KsFindBarMessage(Terminal* t, WPARAM wCode) {
    if (!t->bFindOpen) return;
    bool bWrapped = false;
    switch (wCode) {
    case FIND_BAR_CHANGED: QueryFromBar(t); break;
    case FIND_BAR_NEXT:
    case FIND_BAR_PREVIOUS:
        if (!t->nFindTo) {
            QueryFromBar(t);
        } else {
            bool bFound = KsFindStep(t, wCode == FIND_BAR_NEXT, &bWrapped);
            Report(t, bFound, bWrapped);
        }
        break;
    case FIND_BAR_CLOSE: KsCloseFind(t); break;
    default: break;
    }
}

void KsFindQuery(Terminal* t, const char* szText, bool bRegex, bool bMatchCase) {
    t->bFindOpen = true;
    DestroyTextPattern(t->hFindPattern);
    t->hFindPattern = CreateTextPattern(szText, bRegex, bMatchCase);
    SearchQuery(t);
}

bool KsFindStep(Terminal* t, bool bUp, bool* pbWrapped) {
    *pbWrapped = false;
    if (!t->hFindPattern) return false;
    if (!t->nFindTo)
        return bUp ? Search(t, true, SCREEN_ROWS - 1, SCREEN_COLUMNS, true, pbWrapped)
                   : Search(t, false, -t->nScrollbackRows, -1, true, pbWrapped);
    return Search(t, bUp, t->nFindRow, t->nFindFrom, false, pbWrapped);
}

void KsCloseFind(Terminal* t) {
    if (t->hWnd) HideFindBar(t->hWnd);
    t->bFindOpen = false;
    Forget(t);
    DestroyTextPattern(t->hFindPattern);
    t->hFindPattern = nullptr;
    Repaint(t);
}

void KsFindLineScrolled(Terminal* t) {
    if (!t->nFindTo) return;
    if (--t->nFindRow < -t->nScrollbackRows) {
        Forget(t);
        return;
    }
    if (t->bViewHeld) KsSetViewRow(t, t->nViewRow - 1);
}

int KsFindMatchesOnRow(Terminal* t, int nRow, int* pnFrom, int* pnTo, int nMax) {
    if (!t->bFindOpen || !t->hFindPattern) return 0;
    char szLine[LINE_LEN];
    int nLen = KsGetLine(t, nRow, szLine);
    return FindPatternInRow(t->hFindPattern, szLine, nLen, pnFrom, pnTo, nMax);
}
