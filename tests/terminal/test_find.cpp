#include <string>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "terminal/engineer_window.h"
#include "terminal/find.h"
#include "terminal/paint_text.h"

namespace {

std::string Lines(int nFrom, int nTo) {
    std::string s;
    for (int i = nFrom; i < nTo; ++i)
        s += "line " + std::to_string(i) + "\r\n";
    return s;
}

QColor ColorOf(COLORREF cr) {
    return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}

class FindBarTest : public EngineerWindow {
  protected:
    // Ctrl+Shift+F on the terminal opens the bar with the focus in its text field.
    QLineEdit* OpenBar() {
        QTest::keyClick(Client(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        PumpMessages(10);
        QWidget* pBar = BottomStripOfWindow(t->hWnd);
        if (!pBar || !pBar->isVisible()) return nullptr;
        return pBar->findChild<QLineEdit*>("KsFindText");
    }
    template <typename T>
    T* Control(const char* szName) {
        return BottomStripOfWindow(t->hWnd)->findChild<T*>(szName);
    }
    void Type(QLineEdit* pText, const char* szText) {
        pText->selectAll();
        QTest::keyClick(pText, Qt::Key_Backspace);
        QTest::keyClicks(pText, szText);
        PumpMessages(10);
    }
    // The text of the row of the match looked at.
    std::string MatchLine() {
        if (!t->nFindTo) return {};
        char szLine[LINE_LEN];
        int n = KsGetLine(t, t->nFindRow, szLine);
        return std::string(szLine, static_cast<std::size_t>(n));
    }
    // Whether the widget shows the colour inside the cell (a glyph covers only part of it).
    bool CellShows(int nRow, int nCol, COLORREF cr) {
        QImage img = Client()->grab().toImage();
        RECT rc = KsCellRect(t, nRow, nCol);
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                if (img.pixelColor(x, y) == ColorOf(cr)) return true;
        return false;
    }
};

} // namespace

// A word that has scrolled 500 lines up is found by typing it into the bar; the view goes
// there and shows it highlighted; output meanwhile leaves the view on it, and marking the
// match copies it. Closing the bar lets the view follow the output again.
TEST_F(FindBarTest, FindsAWordFiveHundredLinesUpAndHoldsTheView) {
    ASSERT_TRUE(Receive("the needle is here\r\n" + Lines(0, 500) + "END\r\n", "END"));
    QLineEdit* pText = OpenBar();
    ASSERT_NE(pText, nullptr);
    EXPECT_TRUE(pText->hasFocus());
    int nRow = RowOf("needle");
    ASSERT_LT(nRow, -470);
    QTest::keyClicks(pText, "needle");
    PumpMessages(10);
    ASSERT_EQ(t->nFindTo, t->nFindFrom + 6);
    EXPECT_EQ(t->nFindRow, nRow);
    EXPECT_EQ(t->nFindFrom, 4);
    EXPECT_GE(nRow, t->nViewRow);
    EXPECT_LT(nRow, t->nViewRow + t->nRowsVisible);
    EXPECT_TRUE(CellShows(nRow, 5, FIND_CURRENT_BACK));
    EXPECT_FALSE(CellShows(nRow, 1, FIND_CURRENT_BACK));

    ASSERT_TRUE(Receive(Lines(500, 550) + "MORE\r\n", "MORE"));
    EXPECT_EQ(t->nFindRow, nRow - 51);
    EXPECT_GE(t->nFindRow, t->nViewRow);
    EXPECT_LT(t->nFindRow, t->nViewRow + t->nRowsVisible);
    EXPECT_TRUE(CellShows(t->nFindRow, 5, FIND_CURRENT_BACK));

    POINT p = KsCellToPoint(t, t->nFindRow, 6);
    QTest::mouseDClick(Client(), Qt::LeftButton, {}, QPoint(p.x + 2, p.y + 4));
    QTest::keyClick(Client(), Qt::Key_C, Qt::ControlModifier);
    PumpMessages(10);
    std::string sCopied;
    ASSERT_TRUE(GetClipboardText(&sCopied));
    EXPECT_EQ(sCopied, "needle");

    QTest::keyClick(pText, Qt::Key_Escape);
    PumpMessages(10);
    EXPECT_FALSE(BottomStripOfWindow(t->hWnd)->isVisible());
    EXPECT_FALSE(t->bFindOpen);
    ASSERT_TRUE(Receive("LAST\r\n", "LAST"));
    EXPECT_EQ(t->nViewRow, t->nViewRowMax);
}

// Next (Enter) goes up into older output and Previous (Shift+Enter) down, both wrapping;
// the check boxes and a regular expression narrow the matches; a text nothing matches and
// an invalid expression say so.
TEST_F(FindBarTest, NextPreviousWrapCaseRegexAndNoMatch) {
    ASSERT_TRUE(
        Receive("error one\r\n" + Lines(0, 60) + "ERROR two\r\nerror three\r\nEND\r\n", "END"));
    ASSERT_LT(RowOf("error one"), 0);
    ASSERT_GE(RowOf("ERROR two"), 0);
    QLineEdit* pText = OpenBar();
    ASSERT_NE(pText, nullptr);
    auto* pStatus = Control<QLabel>("KsFindStatus");
    QTest::keyClicks(pText, "error");
    PumpMessages(10);
    EXPECT_EQ(MatchLine(), "error three");
    struct Step {
        bool bShift;
        const char* szLine;
        bool bWrapped;
    };
    const Step steps[] = {{false, "ERROR two", false},
                          {false, "error one", false},
                          {false, "error three", true},
                          {true, "error one", true},
                          {true, "ERROR two", false}};
    for (const Step& s : steps) {
        QTest::keyClick(pText, Qt::Key_Return, s.bShift ? Qt::ShiftModifier : Qt::NoModifier);
        PumpMessages(10);
        EXPECT_EQ(MatchLine(), s.szLine);
        EXPECT_EQ(pStatus->text().isEmpty(), !s.bWrapped) << s.szLine;
    }
    EXPECT_GE(t->nFindRow, t->nViewRow);

    QTest::mouseClick(Control<QCheckBox>("KsFindMatchCase"), Qt::LeftButton);
    PumpMessages(10);
    EXPECT_EQ(MatchLine(), "error one");
    QTest::keyClick(pText, Qt::Key_Return);
    PumpMessages(10);
    EXPECT_EQ(MatchLine(), "error three");

    QTest::mouseClick(Control<QCheckBox>("KsFindRegex"), Qt::LeftButton);
    Type(pText, "ERROR t\\w+");
    EXPECT_EQ(MatchLine(), "ERROR two");
    EXPECT_EQ(t->nFindTo - t->nFindFrom, 9);
    Type(pText, "^line [0-9]*7$");
    EXPECT_EQ(MatchLine(), "line 57");

    Type(pText, "nowhere to be seen");
    EXPECT_EQ(t->nFindTo, 0);
    EXPECT_EQ(pStatus->text().toStdString(), "No match");
    Type(pText, "error (");
    EXPECT_EQ(t->nFindTo, 0);
    EXPECT_EQ(pStatus->text().toStdString(), "Invalid regular expression");
}
