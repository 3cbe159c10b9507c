/*
 * Drives two terminals through the same seeded random steps: one uses runs, a one-step line end
 * and attribute batches, the other single-cell writes and plain cursor moves. After each step the
 * attributes of rows 0 to 2 and the cursor must agree. Row, column and attribute are drawn once
 * for both, so a difference comes from the path taken and not from the input.
 */
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/screen_ring.h"
#include "terminal/terminal.h"

namespace {

// A row's attributes as they read, with what the cursor cell is owed.
std::vector<BYTE> RowAttrs(Terminal* t, int nRow) {
    BYTE* pAttrs;
    KsLinePointers(t, nRow, nullptr, &pAttrs);
    std::vector<BYTE> v(pAttrs, pAttrs + LINE_LEN);
    if (nRow == t->nCursorRow) {
        BYTE& a = v[static_cast<std::size_t>(t->nCursorCol)];
        // Only the copy gets the pending change, so a comparison inside an open batch does not
        // settle the terminal it looks at.
        a = static_cast<BYTE>((a & t->nCursorKeep) | t->nCursorSet);
    }
    return v;
}

// Runs, line ends in one step and writes inside attribute batches must leave the cells that
// cell-by-cell writes and plain cursor moves outside any batch leave, under every mix of them
// with scrolls and markings written directly between batches.
TEST(AttrBatch, RunsAndLineEndsEqualCellByCellSteps) {
    Terminal* a = AllocTerminal(nullptr);
    Terminal* b = AllocTerminal(nullptr);
    std::mt19937 rng(5);
    const BYTE kAttrs[] = {
        0, 0, 0, ATTR_REVERSE, ATTR_UNDERLINE, ATTR_BLINK, ATTR_MARKED | ATTR_CURSOR};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    bool bOpen = false;
    for (int nStep = 0; nStep < 200000; ++nStep) {
        int nRow = pick(3);
        int nCol = pick(80);
        BYTE nAttr = kAttrs[pick(7)];
        // Case 8 can be drawn only while no batch is open, since it writes straight into the row's
        // attributes.
        switch (pick(bOpen ? 8 : 9)) {
        case 0:
        case 1:
            KsSetCharAttr(a, nCol, nRow, nAttr);
            KsSetCharAttr(b, nCol, nRow, nAttr);
            break;
        case 2:
        case 3: {
            // The run ends at column 79 at the latest: from column 78, pick(2) gives a length of 1
            // or 2.
            int n = 1 + pick(80 - nCol);
            KsSetCharAttrRun(a, nCol, nRow, n, nAttr);
            for (int i = 0; i < n; ++i)
                KsSetCharAttr(b, nCol + i, nRow, nAttr);
            break;
        }
        case 4:
            KsGotoXY(a, nCol, nRow);
            KsGotoXY(b, nCol, nRow);
            break;
        case 5:
            if (pick(50) == 0) {
                KsScrollUp(a);
                KsScrollUp(b);
            } else if (a->nCursorRow < 2) {
                // The row check above keeps the cursor within the three rows that are compared.
                KsReturnLineFeed(a);
                KsGotoXY(b, 0, b->nCursorRow);
                KsGotoXY(b, 0, b->nCursorRow + 1);
            }
            break;
        case 6:
        case 7:
            if (bOpen)
                KsEndAttrBatch(a);
            else
                KsBeginAttrBatch(a);
            bOpen = !bOpen;
            break;
        case 8:
            for (Terminal* t : {a, b}) {
                // The cursor cell must hold its own attribute before the flip, or the flip would
                // hit a value that still waits for its change.
                KsSettleCursorCell(t);
                BYTE* pAttrs;
                KsLinePointers(t, nRow, nullptr, &pAttrs);
                pAttrs[nCol] ^= ATTR_MARKED;
            }
            break;
        }
        for (int r = 0; r < 3; ++r)
            ASSERT_EQ(RowAttrs(a, r), RowAttrs(b, r)) << "step " << nStep << " row " << r;
        ASSERT_EQ(a->nCursorRow, b->nCursorRow) << "step " << nStep;
        ASSERT_EQ(a->nCursorCol, b->nCursorCol) << "step " << nStep;
    }
    FreeTerminal(a);
    FreeTerminal(b);
}

} // namespace
