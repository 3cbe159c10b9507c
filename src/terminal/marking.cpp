/*
 * Keeps a marked text range in two forms: start and end cells in the Terminal, both inclusive, and
 * an ATTR_MARKED bit on the cells for display. MarkBlock changes the bits and requests the
 * repaint; its callers then store the new ends. A drag starts with BeginMarking, moves one end
 * through TrackTextMarking and stops with EndMarkingDrag, with nMarkMoving telling which end
 * follows the pointer. Copying works from coordinates alone and puts the text into a TextBuffer,
 * also for a marking about to scroll out.
 */
#include "terminal/marking.h"

#include <cstring>
#include <new>

#include "app/resources.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "terminal/screen_ring.h"

namespace {

void Box(Terminal* t, const char* szText) {
    MessageBox(t->hWnd, szText, nullptr, MB_ICONEXCLAMATION);
}

// The row stored in the last line of the ring storage.
int RowOfLastRingLine(const Terminal* t, int nRow) {
    // Adds the distance to the end of the storage: in a ring of 100 lines, a row at index 97 gives
    // the row two further on.
    return nRow + (t->nRingLines - 1 - KsLineIndex(t, nRow));
}

// Zones of a cell against the marked range.
constexpr int ZONE_BEFORE = 0;
constexpr int ZONE_INSIDE = 1;
constexpr int ZONE_AFTER = 2;

// The end cells belong to the outer zones. With columns 10 to 20 of one row marked, 10 is before,
// 11 to 19 are inside and 20 is after. The end is tested first, so the cell of a one-cell marking
// counts as after.
int ZoneOf(const Terminal* t, int nRow, int nCol) {
    if (nRow > t->nMarkEndRow || (nRow == t->nMarkEndRow && nCol >= t->nMarkEndCol))
        return ZONE_AFTER;
    if (nRow < t->nMarkStartRow || (nRow == t->nMarkStartRow && nCol <= t->nMarkStartCol))
        return ZONE_BEFORE;
    return ZONE_INSIDE;
}

constexpr int MOVING_START = 1;
constexpr int MOVING_END = 2;

} // namespace

// Treats the cells as one unbroken run in storage, both ends included, so the line index of r1
// must not lie below that of r0; MarkBlock splits ranges that wrap. Other attribute bits are kept.
void KsMarkCells(Terminal* t, int r0, int c0, int r1, int c1, BYTE nMode) {
    std::size_t nFrom =
        static_cast<std::size_t>(KsLineIndex(t, r0)) * LINE_LEN + static_cast<std::size_t>(c0);
    std::size_t nTo =
        static_cast<std::size_t>(KsLineIndex(t, r1)) * LINE_LEN + static_cast<std::size_t>(c1);
    BYTE* pAttrs = t->pScreenAttrs.get();
    for (std::size_t i = nFrom; i <= nTo; ++i)
        pAttrs[i] = nMode ? static_cast<BYTE>(pAttrs[i] | ATTR_MARKED)
                          : static_cast<BYTE>(pAttrs[i] & ~ATTR_MARKED);
}

// Returns 1 when the bits were changed. A reversed range or a foreign attribute bit is reported
// and returns 0 with nothing touched.
int MarkBlock(Terminal* t, int r0, int c0, int r1, int c1, BYTE nMode) {
    if (r1 < r0) {
        Box(t, "Markiere Block: Startzeile > Endzeile");
        return 0;
    }
    if (r0 == r1 && c1 < c0) {
        Box(t, "Markiere Block: Startspalte > Endspalte");
        return 0;
    }
    if (nMode & ~ATTR_MARKED) {
        Box(t, "Markiere Block: Ungültiges Attribut");
        return 0;
    }
    // The range wraps round the end of the storage. In a ring of 100 lines, indices 98 to 1 are
    // handled as 98 to 99 and then 0 to 1.
    if (KsLineIndex(t, r1) < KsLineIndex(t, r0)) {
        int nLast = RowOfLastRingLine(t, r0);
        KsMarkCells(t, r0, c0, nLast, SCREEN_COLUMNS, nMode);
        KsMarkCells(t, nLast + 1, 0, r1, c1, nMode);
    } else {
        KsMarkCells(t, r0, c0, r1, c1, nMode);
    }
    if (t->hWnd) {
        RECT rc{t->rcText.left, KsCellToPoint(t, r0, 0).y, t->rcText.right,
                KsCellToPoint(t, r1, 0).y + t->nCharHeight};
        // Within one row only the affected cells are repainted; across several rows it is the full
        // text width.
        if (r0 == r1) {
            rc.left = KsCellToPoint(t, r0, c0).x;
            rc.right = KsCellToPoint(t, r0, c1).x + t->nCharWidth;
        }
        InvalidateRect(t->hWnd, &rc, false);
    }
    return 1;
}

// A new marking also supersedes the text saved from one that scrolled out.
void BeginMarking(Terminal* t, int c0, int r0, int c1, int r1) {
    // Has to come before the new ends are stored, because the old ones say which bits to clear.
    ClearMarking(t);
    t->nMarkStartCol = c0;
    t->nMarkStartRow = r0;
    t->nMarkEndCol = c1;
    t->nMarkEndRow = r1;
    MarkBlock(t, r0, c0, r1, c1, ATTR_MARKED);
    t->bMarking = true;
    t->nMarkMoving = MOVING_END;
}

void ClearMarking(Terminal* t) {
    if (t->bMarking) {
        MarkBlock(t, t->nMarkStartRow, t->nMarkStartCol, t->nMarkEndRow, t->nMarkEndCol, 0);
        t->bMarking = false;
    }
    // Done even when nothing is marked, so text saved from an earlier marking goes as well.
    t->lastCopy = TextBuffer{};
    t->nMarkMoving = 0;
}

void EndMarkingDrag(Terminal* t) {
    if (t->bMarking) t->nMarkMoving = 0;
}

void TrackTextMarking(Terminal* t, POINT pt) {
    int r, c;
    KsPointToCell(t, pt, &r, &c);
    if (!t->bMarking) {
        BeginMarking(t, c, r, c, r);
        Box(t, "TrackTextMarking: no text marked");
    }
    if (t->nMarkMoving == 0) {
        Box(t, "TrackTextMarking:  POINT_NOT_GIVEN");
        t->nMarkMoving = MOVING_END;
    }
    int r0 = t->nMarkStartRow, c0 = t->nMarkStartCol;
    int r1 = t->nMarkEndRow, c1 = t->nMarkEndCol;
    bool bEnd = t->nMarkMoving == MOVING_END;
    // Ends are stored only after MarkBlock has succeeded. When the pointer crosses the fixed end,
    // the old block is cleared and the other side marked: with columns 10 to 20 marked and the end
    // moving, a pointer at 5 gives 5 to 10 with the start moving.
    switch (ZoneOf(t, r, c)) {
    case ZONE_BEFORE:
        if (bEnd) {
            // Dragged back past the start: the old start becomes the end.
            if (MarkBlock(t, r0, c0, r1, c1, 0) && MarkBlock(t, r, c, r0, c0, ATTR_MARKED)) {
                t->nMarkEndRow = r0;
                t->nMarkEndCol = c0;
                t->nMarkStartRow = r;
                t->nMarkStartCol = c;
                t->nMarkMoving = MOVING_START;
            }
        } else if (MarkBlock(t, r, c, r0, c0, ATTR_MARKED)) {
            t->nMarkStartRow = r;
            t->nMarkStartCol = c;
        }
        break;
    case ZONE_INSIDE:
        if (bEnd) {
            if (MarkBlock(t, r, c, r1, c1, 0)) {
                t->nMarkEndRow = r;
                t->nMarkEndCol = c;
            }
        } else if (MarkBlock(t, r0, c0, r, c, 0)) {
            t->nMarkStartRow = r;
            t->nMarkStartCol = c;
        }
        break;
    default:
        if (bEnd) {
            if (MarkBlock(t, r1, c1, r, c, ATTR_MARKED)) {
                t->nMarkEndRow = r;
                t->nMarkEndCol = c;
            }
        } else if (MarkBlock(t, r0, c0, r1, c1, 0) && MarkBlock(t, r1, c1, r, c, ATTR_MARKED)) {
            // Dragged forward past the end: the old end becomes the start.
            t->nMarkStartRow = r1;
            t->nMarkStartCol = c1;
            t->nMarkEndRow = r;
            t->nMarkEndCol = c;
            t->nMarkMoving = MOVING_END;
        }
        break;
    }
}

bool IsWordChar(BYTE c) {
    // ASCII only, so an umlaut ends a word.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

void SelectWord(Terminal* t, POINT pt) {
    ClearMarking(t);
    // The old marking is already gone here: a point on the status bar clears without selecting.
    if (pt.y >= t->rcClient.bottom - t->nStatusBarHeight && t->nStatusBarHeight > 0) return;
    int nRow, nCol;
    KsPointToCell(t, pt, &nRow, &nCol);
    char szText[LINE_LEN];
    KsGetLine(t, nRow, szText);
    auto IsWordAt = [&](int i) { return IsWordChar(static_cast<BYTE>(szText[i])); };
    // Only the neighbours are tested, so the cell at the point itself is part of the selection
    // whatever it holds.
    int nLast = nCol;
    while (nLast < SCREEN_COLUMNS - 1 && IsWordAt(nLast + 1))
        ++nLast;
    int nFirst = nCol;
    while (nFirst > 0 && IsWordAt(nFirst - 1))
        --nFirst;
    t->nMarkStartCol = nFirst;
    t->nMarkStartRow = nRow;
    t->nMarkEndCol = nLast;
    t->nMarkEndRow = nRow;
    MarkBlock(t, nRow, nFirst, nRow, nLast, ATTR_MARKED);
    // nMarkMoving stays 0 from ClearMarking, as no end of the word is being dragged.
    t->bMarking = true;
}

void KsTrimRange(Terminal* t, MarkRange* pRange) {
    char szText[LINE_LEN];
    // When each row is empty, the start passes the end: rows 3 to 5 become 6 to 5, which
    // KsCopyRange answers with 0.
    while (pRange->nStartRow <= pRange->nEndRow && KsGetLine(t, pRange->nStartRow, szText) == 0)
        ++pRange->nStartRow;
    while (pRange->nEndRow >= pRange->nStartRow && KsGetLine(t, pRange->nEndRow, szText) == 0)
        --pRange->nEndRow;
}

int KsCopyRange(Terminal* t, TextBuffer* pBuf, int c0, int r0, int c1, int r1) {
    if (r1 < r0) return 0;
    // Allows 82 bytes a row, line break included, and one row extra, which leaves room for the
    // terminator: rows 10 to 12 need 4 * 82 = 328. A buffer already large enough is reused.
    int nNeeded = (r1 - r0 + 2) * 82;
    if (pBuf->nCapacity < nNeeded) {
        std::unique_ptr<char[]> p(new (std::nothrow) char[static_cast<std::size_t>(nNeeded)]);
        if (!p) {
            StringBox(t->hWnd, 40027, nullptr, MB_ICONEXCLAMATION);
            return 0;
        }
        pBuf->pText = std::move(p);
        pBuf->nCapacity = nNeeded;
    }
    char* pOut = pBuf->pText.get();
    int nOut = 0;
    for (int r = r0; r <= r1; ++r) {
        char szText[LINE_LEN];
        int n = KsGetLine(t, r, szText);
        int nFirst = r == r0 ? c0 : 0;
        int nLast = r == r1 ? c1 : SCREEN_COLUMNS - 1;
        // Cuts each row at its text length. An empty row gives -1, so it adds no characters, only
        // its line break.
        if (nLast >= n) nLast = n - 1;
        for (int i = nFirst; i <= nLast; ++i)
            pOut[nOut++] = szText[i];
        if (r < r1) {
            pOut[nOut++] = '\r';
            pOut[nOut++] = '\n';
        }
    }
    if (nOut == 0) return 0;
    pOut[nOut] = 0;
    // The length includes the terminator, so a successful copy is at least 2.
    pBuf->nLength = nOut + 1;
    return 1;
}

void KsSaveLeavingMarking(Terminal* t) {
    // Each further scroll would save a shorter remainder: the first save holds it all.
    if (t->lastCopy.nLength > 0) return;
    MarkRange r{t->nMarkStartCol, t->nMarkStartRow, t->nMarkEndCol, t->nMarkEndRow};
    // Trims a local copy; the marking itself keeps its ends.
    KsTrimRange(t, &r);
    KsCopyRange(t, &t->lastCopy, r.nStartCol, r.nStartRow, r.nEndCol, r.nEndRow);
}
