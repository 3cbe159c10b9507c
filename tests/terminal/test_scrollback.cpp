#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app/services.h"
#include "emulation/emulation.h"
#include "platform/clipboard.h"
#include "platform/font_dialog.h"
#include "terminal/engineer_window.h"
#include "terminal/terminal_services.h"

namespace {

// The rows "row N" the text holds, checked to follow each other; -1 when they do not.
int ConsecutiveRows(const std::string& sText, int* pnFirst, int* pnLast) {
    std::istringstream in(sText);
    std::string sLine;
    int n = 0;
    while (std::getline(in, sLine)) {
        if (!sLine.empty() && sLine.back() == '\r') sLine.pop_back();
        int k = -1;
        if (std::sscanf(sLine.c_str(), "row %d", &k) != 1) return -1;
        if (n == 0) *pnFirst = k;
        if (n > 0 && k != *pnLast + 1) return -1;
        *pnLast = k;
        ++n;
    }
    return n;
}

class Scrollback : public EngineerWindow {
  protected:
    void SetUp() override {
        EngineerWindow::SetUp();
        InstallTerminalServices();
    }
    void TearDown() override {
        SetFontDialogHook({});
        terminalServices = TerminalServices{};
        EngineerWindow::TearDown();
    }
    // Parameter > Font... with the number field set to nLines and OK.
    void ChooseScrollback(int nLines) {
        SetFontDialogHook([nLines](const FontDialogRequest& r) {
            if (!r.pnNumber) return 0;
            *r.pnNumber = nLines;
            return 1;
        });
        QAction* a = MenuAction({"&Parameter", "&Font..."});
        ASSERT_NE(a, nullptr);
        a->trigger();
        PumpMessages(10);
    }
    std::string Setting() {
        std::ifstream in(szIniFile);
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return s;
    }
};

} // namespace

// A scrollback of 100,000 lines chosen in the font dialog is stored, filled from the line,
// and the whole of it is copied both by Copy all and by a marking made with the mouse from
// its first row to the last one.
TEST_F(Scrollback, HundredThousandLinesFilledMarkedAndCopiedWhole) {
    ChooseScrollback(SCROLLBACK_ROWS_MAX);
    ASSERT_EQ(t->nScrollbackRows, SCROLLBACK_ROWS_MAX);
    EXPECT_NE(Setting().find("ScrollbackLines=100000"), std::string::npos);
    constexpr int LINES = SCROLLBACK_ROWS_MAX + 100;
    std::string sBytes;
    for (int i = 0; i < LINES; ++i)
        sBytes += "row " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(Receive(sBytes + "row " + std::to_string(LINES), "row 100100"));
    // Every ring row holds a line: the oldest kept is the one the whole ring reaches back to.
    const int nKept = SCREEN_ROWS + SCROLLBACK_ROWS_MAX;
    QTest::keyClick(Client(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    PumpMessages(10);
    std::string sAll;
    ASSERT_TRUE(GetClipboardText(&sAll));
    int nFirst = 0, nLast = 0;
    EXPECT_EQ(ConsecutiveRows(sAll, &nFirst, &nLast), nKept);
    EXPECT_EQ(nLast, LINES);
    EXPECT_EQ(nFirst, LINES - nKept + 1);

    QScrollBar* pBar = FindWindowRecord(t->hWnd)->vbar;
    ASSERT_EQ(pBar->minimum(), -(SCROLLBACK_ROWS_MAX - 1));
    pBar->triggerAction(QAbstractSlider::SliderToMinimum);
    PumpMessages(10);
    ASSERT_EQ(t->nViewRow, t->nViewRowMin);
    // The top of the view is the oldest row but one: the oldest is the one the next line
    // takes over.
    int nTop = t->nViewRow;
    POINT p0 = KsCellToPoint(t, nTop, 0);
    QTest::mousePress(Client(), Qt::LeftButton, {}, QPoint(p0.x + 1, p0.y + 2));
    POINT p1 = KsCellToPoint(t, nTop + 1, 3);
    QTest::mouseMove(Client(), QPoint(p1.x + 1, p1.y + 2));
    pBar->triggerAction(QAbstractSlider::SliderToMaximum);
    PumpMessages(10);
    POINT p2 = KsCellToPoint(t, SCREEN_ROWS - 1, 20);
    QTest::mouseMove(Client(), QPoint(p2.x + 1, p2.y + 2));
    QTest::mouseRelease(Client(), Qt::LeftButton, {}, QPoint(p2.x + 1, p2.y + 2));
    QTest::keyClick(Client(), Qt::Key_C, Qt::ControlModifier);
    PumpMessages(10);
    std::string sMarked;
    ASSERT_TRUE(GetClipboardText(&sMarked));
    EXPECT_EQ(ConsecutiveRows(sMarked, &nFirst, &nLast), nKept - 1);
    EXPECT_EQ(nLast, LINES);
    EXPECT_TRUE(sMarked == sAll.substr(sAll.find('\n') + 1));
}

namespace {

void Feed(Terminal* t, int nFrom, int nTo) {
    for (int i = nFrom; i < nTo; ++i) {
        std::string s = "row " + std::to_string(i) + "\r\n";
        std::memcpy(t->pRxBuffer.get(), s.data(), s.size());
        KsEmulate(t, static_cast<int>(s.size()));
    }
}

std::string Row(Terminal* t, int nRow) {
    char sz[LINE_LEN];
    return std::string(sz, static_cast<std::size_t>(KsGetLine(t, nRow, sz)));
}

} // namespace

// Growing the ring keeps every row where it was; shrinking keeps the screen and the newest
// scrollback rows; new lines then scroll through the new size.
TEST(ScrollbackResize, RowsStayWhereTheyWere) {
    struct TerminalDeleter {
        void operator()(Terminal* p) const { FreeTerminal(p); }
    };
    std::unique_ptr<Terminal, TerminalDeleter> t(AllocTerminal(nullptr));
    ASSERT_NE(t, nullptr);
    KsResetEmulation(t.get());
    Feed(t.get(), 0, 1000);
    auto fnRows = [&](int nFrom) {
        std::vector<std::string> rows;
        for (int r = nFrom; r < SCREEN_ROWS; ++r)
            rows.push_back(Row(t.get(), r));
        return rows;
    };
    std::vector<std::string> before = fnRows(-SCROLLBACK_ROWS);
    ASSERT_TRUE(ResizeScrollback(t.get(), 5000));
    EXPECT_EQ(t->nScrollbackRows, 5000);
    EXPECT_EQ(fnRows(-SCROLLBACK_ROWS), before);
    EXPECT_EQ(Row(t.get(), -SCROLLBACK_ROWS - 1), "");
    Feed(t.get(), 1000, 5000);
    EXPECT_EQ(Row(t.get(), -4000 + 24), "row 1000");
    before = fnRows(-SCROLLBACK_ROWS);
    ASSERT_TRUE(ResizeScrollback(t.get(), 1));
    EXPECT_EQ(t->nScrollbackRows, SCROLLBACK_ROWS_MIN);
    EXPECT_EQ(fnRows(-SCROLLBACK_ROWS), before);
    Feed(t.get(), 5000, 5001);
    EXPECT_EQ(Row(t.get(), 23), "row 5000");
    EXPECT_EQ(Row(t.get(), -SCROLLBACK_ROWS), before[1]);
}
