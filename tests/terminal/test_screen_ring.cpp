#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/msgbox.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"

namespace {

struct TerminalDeleter {
    void operator()(Terminal* t) const { FreeTerminal(t); }
};
using TerminalPtr = std::unique_ptr<Terminal, TerminalDeleter>;

// A windowless terminal with a fixed 8 x 16 cell and a layout as a 25-row window has it.
TerminalPtr MakeTerminal() {
    TerminalPtr t(AllocTerminal(nullptr));
    t->nCharWidth = 8;
    t->nCharHeight = 16;
    t->nTextWidth = 8 * 80 + 10;
    t->nTextHeight = 16 * 805 + 15;
    t->rcClient = {0, 0, 8 * 80 + 10, 16 * 25 + 5};
    AdjustWindowSize(t.get());
    return t;
}

std::string Row(Terminal* t, int nRow) {
    char sz[81];
    int n = KsGetLine(t, nRow, sz);
    return std::string(sz, static_cast<std::size_t>(n));
}

// Writes text at the cursor the way an emulation does: into the cursor row in place.
void Print(Terminal* t, const char* szText) {
    std::size_t n = std::strlen(szText);
    std::memcpy(KsCursorChars(t) + t->nCursorCol, szText, n);
    t->bLineBufModified = true;
}

void NewLine(Terminal* t) {
    KsGotoXY(t, 0, t->nCursorRow + 1);
}

struct BoxRecorder {
    BoxRecorder() {
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            texts.push_back(c.text);
            return IDOK;
        });
    }
    ~BoxRecorder() { SetMessageBoxHook({}); }
    std::vector<std::string> texts;
};

} // namespace

TEST(ScreenRing, StartsBlankWithTerminatedLines) {
    TerminalPtr t = MakeTerminal();
    for (int nRow = -SCROLLBACK_ROWS; nRow < SCREEN_ROWS; ++nRow) {
        char* pChars;
        KsLinePointers(t.get(), nRow, &pChars, nullptr);
        ASSERT_EQ(pChars[80], 0);
        ASSERT_EQ(Row(t.get(), nRow), "");
    }
}

TEST(ScreenRing, ScrolledLinesReadBackFromScrollbackInOrder) {
    TerminalPtr t = MakeTerminal();
    char sz[32];
    for (int i = 0; i < 2000; ++i) {
        std::snprintf(sz, sizeof sz, "line %04d", i);
        Print(t.get(), sz);
        if (i < 1999) NewLine(t.get());
    }
    KsGotoXY(t.get(), 0, 0); // writes the cursor row back
    // Lines 1975..1999 are on the screen; the 780 before them are the scrollback.
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow) {
        std::snprintf(sz, sizeof sz, "line %04d", 1975 + nRow);
        ASSERT_EQ(Row(t.get(), nRow), sz) << "screen row " << nRow;
    }
    for (int nRow = -780; nRow <= -1; ++nRow) {
        std::snprintf(sz, sizeof sz, "line %04d", 1975 + nRow);
        ASSERT_EQ(Row(t.get(), nRow), sz) << "scrollback row " << nRow;
    }
    // Row -780 is the line the next scroll reuses: it becomes the blank bottom row.
    int nOldest = KsLineIndex(t.get(), -780);
    KsScrollUp(t.get());
    EXPECT_EQ(KsLineIndex(t.get(), 24), nOldest);
    EXPECT_EQ(Row(t.get(), 24), "");
    EXPECT_EQ(Row(t.get(), -780), "line 1196");
}

TEST(ScreenRing, GotoXYRules) {
    TerminalPtr t = MakeTerminal();
    KsGotoXY(t.get(), 3, 7);
    KsGotoXY(t.get(), 5, -3); // a negative row keeps the row
    EXPECT_EQ(t->nCursorCol, 5);
    EXPECT_EQ(t->nCursorRow, 7);
    KsGotoXY(t.get(), 100, 7);
    EXPECT_EQ(t->nCursorCol, 79);
    KsGotoXY(t.get(), -4, 7);
    EXPECT_EQ(t->nCursorCol, 0);
    // The cursor mark follows the cursor cell, and reads as soon as it is looked at.
    for (int nCol : {3, 5, 79})
        EXPECT_EQ(KsGetCharAttr(t.get(), nCol, 7) & ATTR_CURSOR, 0) << "column " << nCol;
    EXPECT_EQ(KsGetCharAttr(t.get(), 0, 7) & ATTR_CURSOR, ATTR_CURSOR);
    BYTE* pAttrs;
    KsLinePointers(t.get(), 7, nullptr, &pAttrs);
    EXPECT_EQ(pAttrs[0], ATTR_CURSOR);
    EXPECT_EQ(KsLineFlag(pAttrs), LINE_MIXED);
    // A write over the cursor cell takes the mark's place; the next move clears the cell's.
    KsGotoXY(t.get(), 20, 7);
    KsSetCharAttrRun(t.get(), 18, 7, 4, ATTR_REVERSE);
    KsGotoXY(t.get(), 30, 7);
    EXPECT_EQ(KsGetCharAttr(t.get(), 20, 7), ATTR_REVERSE);
    EXPECT_EQ(KsGetCharAttr(t.get(), 30, 7), ATTR_CURSOR);
}

TEST(ScreenRing, GotoRow50ClearsScreenIntoScrollback) {
    TerminalPtr t = MakeTerminal();
    char sz[16];
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow) {
        KsGotoXY(t.get(), 0, nRow);
        std::snprintf(sz, sizeof sz, "row %02d", nRow);
        Print(t.get(), sz);
    }
    KsGotoXY(t.get(), 0, 12);
    KsGotoXY(t.get(), 0, 50);
    EXPECT_EQ(t->nCursorRow, 24);
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow)
        EXPECT_EQ(Row(t.get(), nRow), "");
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow) {
        std::snprintf(sz, sizeof sz, "row %02d", nRow);
        EXPECT_EQ(Row(t.get(), nRow - 26), sz);
    }
    EXPECT_EQ(Row(t.get(), -1), "");
}

TEST(ScreenRing, CharAttrKeepsMarkAndDecidesTheLineFlag) {
    TerminalPtr t = MakeTerminal();
    BYTE* pAttrs;
    KsLinePointers(t.get(), 3, nullptr, &pAttrs);
    pAttrs[10] = ATTR_MARKED;
    KsSetCharAttr(t.get(), 10, 3, ATTR_REVERSE);
    EXPECT_EQ(KsGetCharAttr(t.get(), 10, 3), 0x0A);
    EXPECT_EQ(KsLineFlag(pAttrs), LINE_MIXED);

    KsLinePointers(t.get(), 5, nullptr, &pAttrs);
    for (int nCol = 0; nCol < 80; ++nCol)
        KsSetCharAttr(t.get(), nCol, 5, ATTR_REVERSE);
    EXPECT_EQ(KsLineFlag(pAttrs), ATTR_REVERSE);
    KsSetCharAttr(t.get(), 40, 5, ATTR_BLINK);
    EXPECT_EQ(KsLineFlag(pAttrs), LINE_MIXED);
    KsSetCharAttr(t.get(), 40, 5, ATTR_REVERSE);
    EXPECT_EQ(KsLineFlag(pAttrs), ATTR_REVERSE);
    // The 81st attribute byte, which a marking may reach, is not a cell.
    pAttrs[80] = ATTR_MARKED;
    EXPECT_EQ(KsLineFlag(pAttrs), ATTR_REVERSE);
}

TEST(ScreenRing, OutOfRangeCellsShowBoxesAndChangeNothing) {
    TerminalPtr t = MakeTerminal();
    BoxRecorder boxes;
    KsSetCharAttr(t.get(), 0, 25, ATTR_REVERSE);
    KsSetCharAttr(t.get(), 80, 0, ATTR_REVERSE);
    EXPECT_EQ(KsGetCharAttr(t.get(), 0, -781), 0);
    EXPECT_EQ(KsGetCharAttr(t.get(), 0, -780), 0);
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_EQ(boxes.texts[0], "KsSetCharAttr\nLine 25 or column 0 invalid!");
    EXPECT_EQ(boxes.texts[1], "KsSetCharAttr\nLine 0 or column 80 invalid!");
    EXPECT_EQ(boxes.texts[2], "KsGetCharAttr\nLine -781 or column 0 invalid!");
}

TEST(ScreenView, CellsAndPixelsWithBandAndMargins) {
    TerminalPtr t = MakeTerminal();
    // 25 rows fit: row 0 is at the top, 5 pixels above the bottom margin per row.
    EXPECT_EQ(t->nRowsVisible, 25);
    EXPECT_EQ(t->nViewRowMax, 0);
    POINT p = KsCellToPoint(t.get(), 0, 0);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, t->rcText.bottom - 25 * 16 - 5);
    // Showing scrollback and screen together puts the 10-pixel band above row 0.
    KsSetViewRow(t.get(), -3);
    EXPECT_EQ(KsCellToPoint(t.get(), -1, 0).y, KsCellToPoint(t.get(), 0, 0).y - 16 - 10);
    int nRow, nCol;
    POINT pt{5 + 8 * 7 + 1, KsCellToPoint(t.get(), 2, 0).y + 1};
    KsPointToCell(t.get(), pt, &nRow, &nCol);
    EXPECT_EQ(nRow, 2);
    EXPECT_EQ(nCol, 7);
    pt.y = KsCellToPoint(t.get(), -1, 0).y + 1;
    KsPointToCell(t.get(), pt, &nRow, &nCol);
    EXPECT_EQ(nRow, -1);
    // A point in the band counts as row 0; the right margin can give column 80.
    pt = {t->rcText.right, KsCellToPoint(t.get(), 0, 0).y - 3};
    KsPointToCell(t.get(), pt, &nRow, &nCol);
    EXPECT_EQ(nRow, 0);
    EXPECT_EQ(nCol, 80);
    // A click in the strip above the top visible row marks the row just above the view.
    t->rcClient = {0, 0, 8 * 80 + 10, 16 * 10 + 5 + 8};
    AdjustWindowSize(t.get());
    KsSetViewRow(t.get(), 5);
    ASSERT_EQ(KsCellToPoint(t.get(), 5, 0).y, 8);
    pt = {10, 2};
    KsPointToCell(t.get(), pt, &nRow, &nCol);
    EXPECT_EQ(nRow, 4);
}

TEST(ScreenView, ScrollMessages) {
    TerminalPtr t = MakeTerminal();
    t->rcClient = {0, 0, 8 * 40 + 10, 16 * 10 + 5}; // 10 rows, 40 columns
    AdjustWindowSize(t.get());
    ASSERT_EQ(t->nRowsVisible, 10);
    ASSERT_EQ(t->nColsVisible, 40);
    ASSERT_EQ(t->nViewRowMax, 15);
    ASSERT_EQ(t->nViewColMax, 40);
    struct Case {
        UINT uMsg;
        int nCode;
        int nThumb;
        int nExpected;
    };
    const Case cases[] = {
        {WM_VSCROLL, SB_BOTTOM, 0, 15},
        {WM_VSCROLL, SB_LINEUP, 0, 14},
        {WM_VSCROLL, SB_PAGEUP, 0, 5},
        {WM_VSCROLL, SB_LINEDOWN, 0, 6},
        {WM_VSCROLL, SB_PAGEDOWN, 0, 15},
        {WM_VSCROLL, SB_PAGEDOWN, 0, 15},
        {WM_VSCROLL, SB_THUMBTRACK, -300, -300},
        {WM_VSCROLL, SB_TOP, 0, -779},
        {WM_VSCROLL, SB_THUMBPOSITION, -900, -779},
        {WM_HSCROLL, SB_RIGHT, 0, 40},
        {WM_HSCROLL, SB_PAGELEFT, 0, 1},
        {WM_HSCROLL, SB_LINELEFT, 0, 0},
        {WM_HSCROLL, SB_LINELEFT, 0, 0},
        {WM_HSCROLL, SB_THUMBTRACK, 12, 12},
        {WM_HSCROLL, SB_LEFT, 0, 0},
    };
    for (const Case& c : cases) {
        WPARAM w = static_cast<WPARAM>(c.nCode) |
                   (static_cast<WPARAM>(static_cast<std::uint16_t>(c.nThumb)) << 16);
        EXPECT_TRUE(KsHandleScroll(t.get(), c.uMsg, w));
        EXPECT_EQ(c.uMsg == WM_VSCROLL ? t->nViewRow : t->nViewCol, c.nExpected)
            << "code " << c.nCode;
    }
    EXPECT_FALSE(KsHandleScroll(t.get(), WM_VSCROLL, SB_ENDSCROLL));
    // Column 0 keeps the 5-pixel margin, a scrolled view has none.
    EXPECT_EQ(KsCellToPoint(t.get(), 0, 0).x, 5);
    KsSetViewColumn(t.get(), 10);
    EXPECT_EQ(KsCellToPoint(t.get(), 0, 10).x, 0);
}

TEST(ScreenView, AdjustWindowSizeLayouts) {
    struct Case {
        const char* szName;
        RECT rcClient;
        int nRowsVisible;
        int nColsVisible;
        int nViewRowMax;
        int nViewColMax;
        int nTextLeft;
    };
    const Case cases[] = {
        {"small", {0, 0, 8 * 20 + 10, 16 * 5 + 5}, 5, 20, 20, 60, 0},
        // More than 25 rows: the band is always in view and the bottom shows scrollback.
        {"tall", {0, 0, 8 * 80 + 10, 16 * 40 + 15}, 40, 80, -15, 0, 0},
        // Wider than the text: the text area is centred.
        {"wide", {0, 0, 8 * 80 + 10 + 200, 16 * 25 + 5}, 25, 80, 0, 0, 100},
    };
    for (const Case& c : cases) {
        TerminalPtr t = MakeTerminal();
        t->rcClient = c.rcClient;
        AdjustWindowSize(t.get());
        EXPECT_EQ(t->nRowsVisible, c.nRowsVisible) << c.szName;
        EXPECT_EQ(t->nColsVisible, c.nColsVisible) << c.szName;
        EXPECT_EQ(t->nViewRowMax, c.nViewRowMax) << c.szName;
        EXPECT_EQ(t->nViewColMax, c.nViewColMax) << c.szName;
        EXPECT_EQ(t->rcText.left, c.nTextLeft) << c.szName;
        if (c.nTextLeft) {
            EXPECT_EQ(t->rcText.right, c.nTextLeft + t->nTextWidth - 1);
        }
    }
}

TEST(ScreenView, ShowCursorBringsViewBack) {
    TerminalPtr t = MakeTerminal();
    t->rcClient = {0, 0, 8 * 80 + 10, 16 * 10 + 5};
    AdjustWindowSize(t.get());
    KsSetViewRow(t.get(), -200);
    KsShowCursor(t.get(), 0, 24);
    EXPECT_EQ(t->nViewRow, 24 - 10 + 1);
    EXPECT_TRUE(t->bCursorVisible);
    KsHideCursor(t.get());
    EXPECT_FALSE(t->bCursorVisible);
}
