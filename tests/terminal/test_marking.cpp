/*
 * Drives marking, mouse and copy functions on laid-out terminals and reads the outcome back from
 * the cell attributes, the mark fields and the copied text. Small helpers turn these into strings,
 * so an expectation shows a whole marking at once. Mouse positions come from PointInCell, and
 * BoxRecorder collects message boxes so that their number and text can be checked. Argument order
 * differs between calls: BeginMarking and KsCopyRange take column before row, MarkBlock and
 * PointInCell row before column.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "render_support.h"
#include "terminal/marking.h"
#include "terminal/mouse.h"

namespace {

// The marked cells as "row:first-last" stretches in reading order.
std::string MarkedCells(Terminal* t) {
    std::string s;
    // Starts in the scrollback, whose rows are negative, so an empty result means that no cell is
    // marked there or on the screen.
    for (int r = -SCROLLBACK_ROWS; r < SCREEN_ROWS; ++r) {
        BYTE* pAttrs;
        KsLinePointers(t, r, nullptr, &pAttrs);
        for (int c = 0; c < SCREEN_COLUMNS; ++c) {
            if (!(pAttrs[c] & ATTR_MARKED)) continue;
            int e = c;
            // The bound is tested before the read. A stretch ends with its row, so a marking over
            // three rows gives three entries.
            while (e + 1 < SCREEN_COLUMNS && (pAttrs[e + 1] & ATTR_MARKED))
                ++e;
            char sz[32];
            std::snprintf(sz, sizeof sz, "%s%d:%d-%d", s.empty() ? "" : " ", r, c, e);
            s += sz;
            // Resumes after the stretch; the loop's ++c steps past its last cell.
            c = e;
        }
    }
    return s;
}

// Rows come before columns here. The last number tells which end follows the mouse: 1 the start, 2
// the end, 0 neither.
std::string Range(const Terminal* t) {
    char sz[64];
    std::snprintf(sz, sizeof sz, "%d,%d..%d,%d moving %d", t->nMarkStartRow, t->nMarkStartCol,
                  t->nMarkEndRow, t->nMarkEndCol, t->nMarkMoving);
    return sz;
}

std::string Text(const TextBuffer& b) {
    // nLength counts the terminating NUL, so 5 characters have length 6. Length 0 returns before
    // pText is touched.
    return b.nLength ? std::string(b.pText.get(), static_cast<std::size_t>(b.nLength - 1)) : "";
}

} // namespace

// One mouse position of a drag, with the Range() and MarkedCells() strings expected after it.
struct DragStep {
    int nRow, nCol;
    const char* szRange;
    const char* szMarked;
};

TEST(Marking, DragZonesAndTheSwapOfEnds) {
    TerminalPtr t = MakeLaidOutTerminal();
    BoxRecorder boxes;
    BeginMarking(t.get(), 10, 3, 10, 3);
    // The steps run on one terminal, each from the state the last one left, so they cannot be
    // reordered. The anchor is row 3, column 10. When the marking shrinks, range and attributes
    // differ by the mouse cell: 3,10..4,20 has marks only up to 4:19.
    const DragStep steps[] = {
        // After the end: the end follows.
        {5, 4, "3,10..5,4 moving 2", "3:10-79 4:0-79 5:0-4"},
        // Inside: the end moves back; the cell under the mouse is unmarked too.
        {4, 20, "3,10..4,20 moving 2", "3:10-79 4:0-19"},
        // Before the start: the old start becomes the end and the start follows.
        {3, 2, "3,2..3,10 moving 1", "3:2-10"},
        {2, 70, "2,70..3,10 moving 1", "2:70-79 3:0-10"},
        // Inside with the start following.
        {3, 5, "3,5..3,10 moving 1", "3:6-10"},
        // Past the end with the start following: the ends swap back.
        {3, 30, "3,10..3,30 moving 2", "3:10-30"},
    };
    for (const DragStep& s : steps) {
        SCOPED_TRACE(testing::Message() << "to " << s.nRow << "," << s.nCol);
        TrackTextMarking(t.get(), PointInCell(t.get(), s.nRow, s.nCol));
        EXPECT_EQ(Range(t.get()), s.szRange);
        EXPECT_EQ(MarkedCells(t.get()), s.szMarked);
    }
    EXPECT_TRUE(boxes.texts.empty());
    BYTE* pAttrs;
    KsLinePointers(t.get(), 3, nullptr, &pAttrs);
    // Row 3 is now marked in columns 10-30 and unmarked elsewhere, so its attributes are not
    // uniform.
    EXPECT_EQ(KsLineFlag(pAttrs), LINE_MIXED);
    ClearMarking(t.get());
    EXPECT_EQ(MarkedCells(t.get()), "");
    EXPECT_FALSE(t->bMarking);
}

TEST(Marking, RangeAcrossTheEndOfTheRingStorage) {
    TerminalPtr t = MakeLaidOutTerminal();
    t->nTopLine = 800; // row 4 is the last ring line, row 5 the first
    // Checks the setup: if the ring size changes, the test stops here instead of passing without a
    // wrap.
    ASSERT_EQ(KsLineIndex(t.get(), 4), RING_LINES - 1);
    ASSERT_EQ(MarkBlock(t.get(), 3, 70, 6, 5, ATTR_MARKED), 1);
    EXPECT_EQ(MarkedCells(t.get()), "3:70-79 4:0-79 5:0-79 6:0-5");
    // Attribute 0 takes the marks away again, over the same wrap.
    ASSERT_EQ(MarkBlock(t.get(), 3, 70, 6, 5, 0), 1);
    EXPECT_EQ(MarkedCells(t.get()), "");
}

TEST(Marking, InconsistentRangesShowBoxes) {
    TerminalPtr t = MakeLaidOutTerminal();
    BoxRecorder boxes;
    EXPECT_EQ(MarkBlock(t.get(), 5, 0, 4, 0, ATTR_MARKED), 0);
    // Columns are compared only within one row: the ring test above goes from column 70 to column
    // 5 over several rows and is accepted.
    EXPECT_EQ(MarkBlock(t.get(), 5, 9, 5, 3, ATTR_MARKED), 0);
    // The range is valid here; the attribute alone is refused.
    EXPECT_EQ(MarkBlock(t.get(), 5, 0, 5, 3, ATTR_REVERSE), 0);
    // An ASSERT, because the lines below index the vector.
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[0], "Markiere Block: Startzeile > Endzeile");
    EXPECT_EQ(boxes.texts[1], "Markiere Block: Startspalte > Endspalte");
    EXPECT_EQ(boxes.texts[2], "Markiere Block: Ungültiges Attribut");
    EXPECT_EQ(MarkedCells(t.get()), "");
}

TEST(Marking, DoubleClickMarksTheWord) {
    TerminalPtr t = MakeLaidOutTerminal();
    // Columns: abc_1 is 0-4, def 6-8, gh 10-11, ij 13-14, with single blanks at 5, 9 and 12.
    // Underscore and digit belong to the word.
    PutText(t.get(), 7, 0, "abc_1 def gh ij");
    SelectWord(t.get(), PointInCell(t.get(), 7, 2));
    EXPECT_EQ(MarkedCells(t.get()), "7:0-4");
    EXPECT_EQ(t->nMarkMoving, 0);
    // A single blank between two words: both words and the blank.
    SelectWord(t.get(), PointInCell(t.get(), 7, 12));
    EXPECT_EQ(MarkedCells(t.get()), "7:10-14");
}

TEST(Mouse, PressMoveReleaseMarks) {
    TerminalPtr t = MakeLaidOutTerminal();
    // A press and a release without a move leave no marking.
    MouseButtonDown(t.get(), PointInCell(t.get(), 2, 3));
    EXPECT_TRUE(t->bPressPending);
    MouseButtonUp(t.get());
    EXPECT_FALSE(t->bMarking);
    // The first move after a press marks the press cell, further moves extend it.
    MouseButtonDown(t.get(), PointInCell(t.get(), 2, 3));
    MouseMove(t.get(), PointInCell(t.get(), 2, 3), MK_LBUTTON);
    EXPECT_TRUE(t->bMouseCaptured);
    EXPECT_EQ(MarkedCells(t.get()), "2:3-3");
    MouseMove(t.get(), PointInCell(t.get(), 2, 8), MK_LBUTTON);
    // The release frees the capture and stops the drag, but the marking stays.
    MouseButtonUp(t.get());
    EXPECT_EQ(MarkedCells(t.get()), "2:3-8");
    EXPECT_FALSE(t->bMouseCaptured);
    EXPECT_EQ(t->nMarkMoving, 0);
    // A new press drops the marking.
    MouseButtonDown(t.get(), PointInCell(t.get(), 9, 9));
    EXPECT_FALSE(t->bMarking);
    EXPECT_EQ(MarkedCells(t.get()), "");
}

TEST(Mouse, LostReleaseEndsTheDrag) {
    TerminalPtr t = MakeLaidOutTerminal();
    BoxRecorder boxes;
    MouseButtonDown(t.get(), PointInCell(t.get(), 2, 3));
    MouseMove(t.get(), PointInCell(t.get(), 2, 5), MK_LBUTTON);
    // A move without MK_LBUTTON during a drag means that the release never arrived. The drag ends
    // with a box and the marking is kept.
    MouseMove(t.get(), PointInCell(t.get(), 2, 9), 0);
    EXPECT_FALSE(t->bMouseCaptured);
    EXPECT_TRUE(t->bMarking);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Mouse: capture failed?");
}

TEST(Mouse, WheelNotches) {
    // A notch is 120 and moves three rows, up for positive deltas. Part notches round downward: 60
    // gives 0 notches, -60 gives -1 and so -97, -121 gives -2 and so -94.
    struct {
        int nDelta, nViewRowAfter;
    } const cases[] = {{60, -100}, {-60, -97}, {240, -106}, {120, -103}, {-121, -94}, {0, -100}};
    for (const auto& c : cases) {
        TerminalPtr t = MakeLaidOutTerminal();
        KsSetViewRow(t.get(), -100);
        MouseWheel(t.get(), c.nDelta);
        EXPECT_EQ(t->nViewRow, c.nViewRowAfter) << "delta " << c.nDelta;
        // The remainder is dropped, not saved for the next wheel message.
        EXPECT_EQ(t->nWheelAccumulator, 0);
    }
}

TEST(Mouse, NumberLabelOfAOneRowMarking) {
    TerminalPtr t = MakeLaidOutTerminal();
    PutText(t.get(), 4, 0, "0042   x12");
    char sz[32];
    // Columns 0-6 hold "0042" and three blanks; the label loses the leading zeros and the blanks.
    BeginMarking(t.get(), 0, 4, 6, 4);
    EXPECT_TRUE(MarkedNumberLabel(t.get(), sz, sizeof sz));
    EXPECT_STREQ(sz, "42");
    // "x12" is not a number: the call still succeeds, with an empty label.
    BeginMarking(t.get(), 7, 4, 9, 4);
    EXPECT_TRUE(MarkedNumberLabel(t.get(), sz, sizeof sz));
    EXPECT_STREQ(sz, "");
    // Two rows give no label at all.
    BeginMarking(t.get(), 0, 4, 3, 5);
    EXPECT_FALSE(MarkedNumberLabel(t.get(), sz, sizeof sz));
}

TEST(Copy, ThreeRowDragTrailingBlankAndCopyAll) {
    TerminalPtr t = MakeLaidOutTerminal();
    PutText(t.get(), 3, 0, "0123456789abcdefghij");
    PutText(t.get(), 4, 0, "second row");
    PutText(t.get(), 5, 0, "third row");
    BeginMarking(t.get(), 10, 3, 10, 3);
    TrackTextMarking(t.get(), PointInCell(t.get(), 5, 4));
    TextBuffer buf;
    ASSERT_EQ(KsCopyRange(t.get(), &buf, t->nMarkStartCol, t->nMarkStartRow, t->nMarkEndCol,
                          t->nMarkEndRow),
              1);
    // Row 3 starts at column 10 and row 5 stops at column 4; the blanks that fill rows 3 and 4 are
    // cut before each line break.
    EXPECT_EQ(Text(buf), "abcdefghij\r\nsecond row\r\nthird");
    EXPECT_EQ(buf.nLength, static_cast<int>(Text(buf).size()) + 1);
    // The first blank after the text as the last column: no trailing blank.
    ASSERT_EQ(KsCopyRange(t.get(), &buf, 0, 4, 10, 4), 1);
    EXPECT_EQ(Text(buf), "second row");
    EXPECT_EQ(KsCopyRange(t.get(), &buf, 0, 7, 79, 7), 0); // an empty row gives nothing
    // A start row below the end row is refused.
    EXPECT_EQ(KsCopyRange(t.get(), &buf, 0, 5, 0, 4), 0);
}

TEST(Copy, AllOfAFreshTerminalIsItsThreeRows) {
    TerminalPtr t = MakeLaidOutTerminal();
    PutText(t.get(), 0, 0, "row zero");
    PutText(t.get(), 1, 2, "row one");
    PutText(t.get(), 2, 0, "row two  ");
    // Starts as the whole buffer, with an end column one past the last, and is trimmed to the rows
    // that hold text.
    MarkRange r{0, -SCROLLBACK_ROWS, SCREEN_COLUMNS, SCREEN_ROWS - 1};
    KsTrimRange(t.get(), &r);
    EXPECT_EQ(r.nStartRow, 0);
    EXPECT_EQ(r.nEndRow, 2);
    TextBuffer buf;
    ASSERT_EQ(KsCopyRange(t.get(), &buf, r.nStartCol, r.nStartRow, r.nEndCol, r.nEndRow), 1);
    // Leading blanks stay, trailing ones go.
    EXPECT_EQ(Text(buf), "row zero\r\n  row one\r\nrow two");
}

TEST(Copy, MarkingThatScrollsOutLeavesItsWholeText) {
    TerminalPtr t = MakeLaidOutTerminal();
    PutText(t.get(), 0, 0, "first");
    PutText(t.get(), 1, 0, "second");
    PutText(t.get(), 2, 0, "third");
    BeginMarking(t.get(), 0, 0, 2, 2);
    EndMarkingDrag(t.get());
    // After 780 scrolls the first marked row has reached row -780 and the marking is still whole.
    for (int i = 0; i < 780; ++i)
        KsScrollUp(t.get());
    EXPECT_EQ(t->nMarkStartRow, -780);
    EXPECT_TRUE(t->bMarking);
    // Three more scrolls push the three marked rows out. The saved text still begins with "first",
    // so it must be taken before that row is lost.
    for (int i = 0; i < 3; ++i)
        KsScrollUp(t.get());
    EXPECT_FALSE(t->bMarking);
    EXPECT_EQ(Text(t->lastCopy), "first\r\nsecond\r\nthi");
    EXPECT_EQ(MarkedCells(t.get()), "");
    // The next marking drops the saved text.
    ClearMarking(t.get());
    EXPECT_EQ(t->lastCopy.pText, nullptr);
}
