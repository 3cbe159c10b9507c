#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame.h"
#include "platform/clipboard.h"
#include "platform/image_dc.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/window.h"
#include "render_support.h"
#include "support/pty_ports.h"
#include "support/test_frame.h"
#include "terminal/font.h"
#include "terminal/marking.h"
#include "terminal/paint_text.h"
#include "terminal/terminal_services.h"
#include "terminal/terminal_window.h"

namespace {

constexpr COLORREF UNPAINTED = RGB(1, 2, 3);
constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(255, 255, 255);

// What KsPaint draws for the whole client area of a windowless terminal.
class Picture {
  public:
    explicit Picture(Terminal* t) : t(t) {
        hdc = CreateImageDc(t->rcClient.right, t->rcClient.bottom);
        FillRect(hdc, &t->rcClient, UNPAINTED);
        KsPaint(t, hdc, &t->rcClient);
    }
    ~Picture() { DeleteImageDc(hdc); }
    COLORREF At(int x, int y) const { return GetPixel(hdc, x, y); }
    // Just inside the top-left corner of a cell: its background where the glyph is blank.
    COLORREF Back(int nRow, int nCol) const {
        POINT p = KsCellToPoint(t, nRow, nCol);
        return At(p.x + 1, p.y + 1);
    }
    COLORREF Centre(int nRow, int nCol) const {
        POINT p = PointInCell(t, nRow, nCol);
        return At(p.x, p.y);
    }
    bool AllPainted() const {
        for (int y = 0; y < t->rcClient.bottom; ++y)
            for (int x = 0; x < t->rcClient.right; ++x)
                if (At(x, y) == UNPAINTED) return false;
        return true;
    }
    std::string Cell(int nRow, int nCol) const {
        POINT p = KsCellToPoint(t, nRow, nCol);
        std::string s;
        for (int y = 0; y < t->nCharHeight; ++y)
            for (int x = 0; x < t->nCharWidth; ++x)
                s += At(p.x + x, p.y + y) == WHITE ? '.' : '#';
        return s;
    }

  private:
    Terminal* t;
    HDC hdc;
};

void Attr(Terminal* t, int nRow, int nFrom, int nTo, BYTE nAttr) {
    for (int c = nFrom; c <= nTo; ++c)
        KsSetCharAttr(t, c, nRow, nAttr);
}

} // namespace

struct CellColorCase {
    BYTE nAttr;
    bool bActive, bSteady, bPhase;
    bool bSwapped; // for unmarked cells: text and background exchanged
};

TEST(CellColors, RulesOfAttributeCursorAndBlink) {
    constexpr COLORREF F = RGB(10, 20, 30), B = RGB(200, 210, 220);
    const CellColorCase cases[] = {
        {0x00, false, false, true, false},
        {0x01, false, false, true, false}, // underline is not drawn
        {0x02, false, false, true, true},
        {0x04, false, false, true, true},
        {0x04, false, false, false, false},
        {0x10, true, false, true, true},   // cursor: inverted in phase 1
        {0x10, true, false, false, false}, // and normal in phase 0
        {0x14, true, false, false, true},  // on a blinking cell: inverted in phase 0
        {0x14, true, false, true, false},
        {0x10, true, true, false, true}, // steady: always inverted
        {0x10, true, true, true, true},
        {0x10, false, false, true, false}, // no focus: a cell like any other
        {0x14, false, false, true, true},  // ... which still blinks
        {0x12, true, false, true, false},  // reverse cursor cell in phase 1
    };
    HDC hdc = CreateImageDc(1, 1);
    for (const CellColorCase& c : cases) {
        KsSetCellColors(hdc, F, B, c.nAttr, c.bActive, c.bSteady, c.bPhase);
        SCOPED_TRACE(testing::Message() << "attr " << int(c.nAttr) << " active " << c.bActive
                                        << " steady " << c.bSteady << " phase " << c.bPhase);
        EXPECT_EQ(GetTextColor(hdc), c.bSwapped ? B : F);
        EXPECT_EQ(GetBkColor(hdc), c.bSwapped ? F : B);
    }
    // Marked cells are red on green whatever the scheme; blinking swaps them.
    KsSetCellColors(hdc, F, B, ATTR_MARKED, false, false, true);
    EXPECT_EQ(GetTextColor(hdc), MARKED_TEXT);
    EXPECT_EQ(GetBkColor(hdc), MARKED_BACK);
    KsSetCellColors(hdc, F, B, ATTR_MARKED | ATTR_BLINK, false, false, true);
    EXPECT_EQ(GetTextColor(hdc), MARKED_BACK);
    KsSetCellColors(hdc, F, B, ATTR_MARKED | ATTR_BLINK, false, false, false);
    EXPECT_EQ(GetTextColor(hdc), MARKED_TEXT);
    DeleteImageDc(hdc);
}

TEST(Paint, ScrollbackScreenSeparatorAndMargins) {
    TerminalPtr t = MakeLaidOutTerminal();
    PutText(t.get(), -2, 0, "history");
    PutText(t.get(), 0, 0, "screen");
    KsSetViewRow(t.get(), -5);
    ASSERT_EQ(t->nViewRow, -5);
    Picture pic(t.get());
    COLORREF crMenu = GetSysColor(COLOR_MENU), crShadow = GetSysColor(COLOR_BTNSHADOW);
    ASSERT_NE(crMenu, WHITE);
    EXPECT_TRUE(pic.AllPainted());
    EXPECT_EQ(pic.Back(0, 20), WHITE);
    EXPECT_EQ(pic.Back(-2, 20), crMenu);
    // The cursor cell (0, 0) of a terminal without focus is drawn like its neighbours.
    EXPECT_EQ(pic.Back(0, 0), WHITE);
    // The left margin takes the background of its row.
    POINT p0 = KsCellToPoint(t.get(), 0, 0), pHist = KsCellToPoint(t.get(), -1, 0);
    EXPECT_EQ(pic.At(t->rcText.left + 2, p0.y + 3), WHITE);
    EXPECT_EQ(pic.At(t->rcText.left + 2, pHist.y + 3), crMenu);
    // The band: history rows sit 10 pixels higher, with dark edges and two white lines.
    EXPECT_EQ(p0.y - pHist.y, t->nCharHeight + 10);
    int x = t->rcText.left + 40, y = p0.y;
    EXPECT_EQ(pic.At(x, y - 1), BLACK);
    EXPECT_EQ(pic.At(x, y - 2), crShadow);
    EXPECT_EQ(pic.At(x, y - 3), WHITE);
    EXPECT_EQ(pic.At(x, y - 4), WHITE);
    EXPECT_EQ(pic.At(x, y - 5), crShadow);
    EXPECT_EQ(pic.At(x, y - 9), crShadow);
    EXPECT_EQ(pic.At(x, y - 10), BLACK);
    // Below the last row lies the 5-pixel band in the screen background.
    EXPECT_EQ(pic.At(x, t->rcText.bottom - 2), WHITE);
}

TEST(Paint, ViewOfScrollbackOnlyAndOuterAreas) {
    TerminalPtr t = MakeLaidOutTerminal(25, 40);
    KsSetViewRow(t.get(), -100);
    Picture pic(t.get());
    COLORREF crMenu = GetSysColor(COLOR_MENU), crShadow = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_TRUE(pic.AllPainted());
    EXPECT_EQ(pic.At(t->rcText.left + 40, t->rcText.bottom - 2), crMenu);
    EXPECT_EQ(pic.At(2, 20), crShadow);
    EXPECT_EQ(pic.At(t->rcClient.right - 2, 20), crShadow);
}

TEST(Paint, GreenAndInverseSchemesOnScreenAndScrollback) {
    TerminalPtr t = MakeLaidOutTerminal();
    PutText(t.get(), -1, 0, "\xDB");
    PutText(t.get(), 0, 0, "\xDB");
    KsSetViewRow(t.get(), -3);
    t->bSchemeGreen = t->bSchemeInverse = true;
    Picture pic(t.get());
    constexpr COLORREF DARK = RGB(0, 89, 0), BRIGHT = RGB(0, 252, 0);
    EXPECT_EQ(pic.Back(0, 10), BRIGHT);
    EXPECT_EQ(pic.Centre(0, 0), DARK); // a full block shows the text colour
    EXPECT_EQ(pic.Back(-1, 10), GetSysColor(COLOR_MENU));
    EXPECT_EQ(pic.Centre(-1, 0), DARK);
}

TEST(Paint, MarkedBlinkingCellAlternatesAndReverseField) {
    TerminalPtr t = MakeLaidOutTerminal();
    PutText(t.get(), 3, 5, "\xDB");
    Attr(t.get(), 3, 5, 6, ATTR_BLINK);
    Attr(t.get(), 4, 10, 20, ATTR_REVERSE);
    MarkBlock(t.get(), 3, 5, 3, 6, ATTR_MARKED);
    {
        Picture pic(t.get()); // phase 1
        EXPECT_EQ(pic.Back(3, 6), MARKED_TEXT);
        EXPECT_EQ(pic.Centre(3, 5), MARKED_BACK);
        EXPECT_EQ(pic.Back(4, 12), BLACK);
        EXPECT_EQ(pic.Back(4, 21), WHITE);
    }
    KsBlinkStep(t.get());
    EXPECT_FALSE(t->bBlinkPhase);
    Picture pic(t.get());
    EXPECT_EQ(pic.Back(3, 6), MARKED_BACK);
    EXPECT_EQ(pic.Centre(3, 5), MARKED_TEXT);
}

TEST(Paint, GlyphsOfCodePage437) {
    TerminalPtr t = MakeLaidOutTerminal();
    // A, B, the box-drawing line and the umlaut a as the screen bytes give them.
    PutText(t.get(), 1, 0, "AB\xC4\x84");
    Picture pic(t.get());
    std::string a = pic.Cell(1, 0), b = pic.Cell(1, 1), line = pic.Cell(1, 2), ae = pic.Cell(1, 3);
    for (const std::string* s : {&a, &b, &line, &ae})
        EXPECT_NE(s->find('#'), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_NE(a, ae);
    EXPECT_NE(line, ae);
    // The box-drawing line runs through the whole cell width on one pixel row at least.
    bool bFullRow = false;
    for (int y = 0; y < t->nCharHeight; ++y)
        bFullRow |= line.substr(static_cast<std::size_t>(y * t->nCharWidth),
                                static_cast<std::size_t>(t->nCharWidth)) ==
                    std::string(static_cast<std::size_t>(t->nCharWidth), '#');
    EXPECT_TRUE(bFullRow);
}

TEST(Fonts, DefaultAndStoredFacesGiveFixedCells) {
    TerminalPtr t = MakeLaidOutTerminal();
    EXPECT_EQ(t->lfFont.lfPitchAndFamily & FIXED_PITCH, FIXED_PITCH);
    EXPECT_NE(t->lfFont.lfFaceName[0], 0);
    EXPECT_LT(t->lfFont.lfHeight, 0);
    EXPECT_GT(t->nCharWidth, 0);
    EXPECT_EQ(t->nTextWidth, t->nCharWidth * 80 + 10);
    EXPECT_EQ(t->nTextHeight, t->nCharHeight * 805 + 15);
    // A font stored by the Windows program opens the nearest installed fixed font.
    LOGFONT lf{};
    lf.lfHeight = -13;
    lf.lfWeight = 400;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::strcpy(lf.lfFaceName, "Courier New");
    t->lfFont = lf;
    ApplyTerminalFont(t.get());
    EXPECT_EQ(std::memcmp(&t->lfFontSaved, &lf, sizeof lf), 0);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetFontMetrics(t->hFont, &tm));
    EXPECT_EQ(t->nCharWidth, tm.tmAveCharWidth);
    EXPECT_GE(t->nCharHeight, 13);
    EXPECT_LE(t->nCharHeight, 20);
    // A proportional face is not taken: the cell stays that of a fixed font.
    std::strcpy(t->lfFont.lfFaceName, "DejaVu Sans");
    ApplyTerminalFont(t.get());
    ASSERT_TRUE(GetFontMetrics(t->hFont, &tm));
    EXPECT_EQ(tm.tmAveCharWidth, tm.tmMaxCharWidth);
}

namespace {

int g_nDialogAnswer = 0;
int FakeFontDialog(CHOOSEFONT* pcf) {
    EXPECT_EQ(pcf->Flags, 0x4159u);
    EXPECT_EQ(pcf->nTemplateId, 1543);
    EXPECT_NE(pcf->lCustData, nullptr);
    // The user picks another size and ticks both cursor boxes.
    pcf->lpLogFont->lfHeight = -20;
    pcf->bCursorSteady = true;
    pcf->bCursorBlock = false;
    return g_nDialogAnswer;
}

} // namespace

TEST(Fonts, DialogConfirmedAppliesCancelledRestores) {
    TerminalPtr t = MakeLaidOutTerminal();
    terminalServices.pfnChooseFontDialog = FakeFontDialog;
    LOGFONT lfBefore = t->lfFont;
    g_nDialogAnswer = 0;
    EXPECT_EQ(RunFontDialog(t.get()), 0);
    EXPECT_EQ(std::memcmp(&t->lfFont, &lfBefore, sizeof lfBefore), 0);
    EXPECT_FALSE(t->bCursorSteady);
    EXPECT_TRUE(t->bCursorBlock);
    g_nDialogAnswer = 1;
    EXPECT_EQ(RunFontDialog(t.get()), 1);
    EXPECT_EQ(t->lfFontSaved.lfHeight, -20);
    EXPECT_TRUE(t->bCursorSteady);
    EXPECT_FALSE(t->bCursorBlock);
    terminalServices.pfnChooseFontDialog = nullptr;
}

// A terminal window of a shown frame, with the focus.
class WindowedTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        // A box nobody expects fails the test instead of waiting for a click.
        SetMessageBoxHook([](const MessageBoxCall& c) {
            ADD_FAILURE() << "box: " << c.text;
            return IDOK;
        });
        WriteTestSettings(std::filesystem::temp_directory_path() /
                              ("kestrel-render-test-" + std::to_string(GetProcessId()) + ".ini"),
                          ports.Section());
        ASSERT_NE(CreateTestFrame(), nullptr);
        ShowWindow(hFrame, SW_SHOW);
        hWnd = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", 1);
        ASSERT_NE(hWnd, nullptr);
        SetFocus(hWnd);
        PumpMessages();
        t = TerminalOfWindow(hWnd);
    }
    void TearDown() override {
        DestroyTestFrame();
        std::filesystem::remove(szIniFile);
    }
    COLORREF CursorBack() {
        HDC hdc = CreateWindowImageDc(hWnd);
        POINT p = KsCellToPoint(t, t->nCursorRow, t->nCursorCol);
        COLORREF cr = GetPixel(hdc, p.x + 1, p.y + 1);
        DeleteImageDc(hdc);
        return cr;
    }
    PtyPorts ports;
    HWND hWnd = nullptr;
    Terminal* t = nullptr;
};

TEST_F(WindowedTerminal, BlinksWithFocusSteadyStaysInverted) {
    ASSERT_EQ(GetFocus(), hWnd);
    KsShowCursor(t, 4, 2);
    // The frame's ticks may have blinked it already while the window was made.
    t->bBlinkPhase = true;
    EXPECT_EQ(CursorBack(), BLACK);
    KsBlinkStep(t);
    EXPECT_EQ(CursorBack(), WHITE);
    t->bCursorSteady = true;
    EXPECT_EQ(CursorBack(), BLACK);
    KsBlinkStep(t);
    EXPECT_EQ(CursorBack(), BLACK);
    // Without the focus no cursor shows.
    HWND hOther = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", 2);
    ASSERT_NE(hOther, nullptr);
    SetFocus(hOther);
    PumpMessages();
    ASSERT_NE(GetFocus(), hWnd);
    EXPECT_EQ(CursorBack(), WHITE);
}

namespace {
LPARAM PointParam(POINT p) {
    return MAKELPARAM(static_cast<unsigned>(p.x), static_cast<unsigned>(p.y));
}
} // namespace

TEST_F(WindowedTerminal, MessagesReachKeysMouseAndCopy) {
    t->pfnDataSink = SentBytes::Sink;
    SentBytes::Buffer().clear();
    SendMessage(hWnd, WM_CHAR, 0xE4, 0);
    SendMessage(hWnd, WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(SentBytes::Buffer(), "ae\x12");

    PutText(t, 3, 0, "marked text here");
    SendMessage(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(PointInCell(t, 3, 2)));
    SendMessage(hWnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(PointInCell(t, 3, 2)));
    EXPECT_EQ(GetCapture(), hWnd);
    SendMessage(hWnd, WM_MOUSEMOVE, MK_LBUTTON, PointParam(PointInCell(t, 3, 10)));
    SendMessage(hWnd, WM_LBUTTONUP, 0, PointParam(PointInCell(t, 3, 10)));
    EXPECT_EQ(GetCapture(), nullptr);
    SendMessage(hWnd, WM_COMMAND, 160, 0);
    std::string sClip;
    ASSERT_TRUE(GetClipboardText(&sClip));
    EXPECT_EQ(sClip, "rked text");

    // What WM_PAINT draws: the marked cells red on green.
    HDC hdc = CreateWindowImageDc(hWnd);
    POINT p = KsCellToPoint(t, 3, 6); // a blank cell
    EXPECT_EQ(GetPixel(hdc, p.x + 1, p.y + 1), MARKED_BACK);
    p = KsCellToPoint(t, 3, 11);
    EXPECT_EQ(GetPixel(hdc, p.x + 1, p.y + 1), WHITE);
    DeleteImageDc(hdc);

    int nBefore = t->nViewRow;
    SendMessage(hWnd, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0);
    EXPECT_EQ(t->nViewRow, nBefore - GetWheelScrollLines());
}

TEST_F(WindowedTerminal, RefusedKeystrokeReportsError1) {
    BoxRecorder boxes;
    // Both transmit slots are taken: the line takes nothing more.
    t->pfnDataSink = nullptr;
    t->nTxState = 1;
    t->nTxLen2 = TX_BUFFER_LEN;
    SendMessage(hWnd, WM_CHAR, 'x', 0);
    PumpMessages();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("Kestrel: No buffer in SendData (2)"), std::string::npos)
        << boxes.texts[0];
}

TEST_F(WindowedTerminal, CaptureFieldClickSwitchesCaptureNotMarking) {
    ASSERT_GE(t->nStatusCapture, 0);
    static int s_nMruTries;
    s_nMruTries = 0;
    terminalServices.pfnCaptureFromMru = [](Terminal*) {
        ++s_nMruTries;
        return true;
    };
    // The bar as a laid-out terminal has it, whatever the metrics of this run are.
    t->nStatusBarHeight = 20;
    RECT& rc = t->statusBar.fields[t->nStatusCapture].rcOuter;
    rc = {100, t->rcClient.bottom - 18, 300, t->rcClient.bottom - 2};
    POINT p{200, t->rcClient.bottom - 10};
    SendMessage(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(p));
    EXPECT_EQ(s_nMruTries, 1);
    EXPECT_FALSE(t->bPressPending);
    t->bCaptureOn = true; // then the click posts "&Protocol off!" instead
    SendMessage(hWnd, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(p));
    EXPECT_EQ(s_nMruTries, 1);
    terminalServices.pfnCaptureFromMru = nullptr;
}
