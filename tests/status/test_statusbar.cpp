/*
 * Checks the status bar by the pixels it draws and by the rectangles it repaints. The fixture
 * tests fill a bar that has no window, lay it out in a client rectangle, paint it into an image
 * and read single pixels back, against system colours and positions derived from statusMetrics.
 * Layout has to precede painting, because painting draws at the rectangles the layout computed.
 * The redraw test gives a bar a real window and records each WM_PAINT, and the final test opens a
 * whole terminal on a pty to inspect the bar it builds for itself.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/statusbar.h"
#include "platform/image_dc.h"
#include "platform/msgbox.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/pty_ports.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

COLORREF Face() {
    return GetSysColor(COLOR_BTNFACE);
}
COLORREF Shadow() {
    return GetSysColor(COLOR_BTNSHADOW);
}
COLORREF Highlight() {
    return GetSysColor(COLOR_BTNHIGHLIGHT);
}
// Flips the 24 colour bits, which is how a progress share shows over the field: 0xC0C0C0 becomes
// 0x3F3F3F. Text under the share is inverted too, so it stays readable.
COLORREF Inverted(COLORREF c) {
    return c ^ 0xFFFFFF;
}

constexpr int BAR_WIDTH = 900;

// Holds one bar of six fields without an owner window, so nothing reaches the image until a test
// calls Paint or PaintStatusBar. Setters may be called before Paint, which then lays out and draws
// the result.
class StatusBarPaint : public ::testing::Test {
  protected:
    void SetUp() override {
        InitStatusBar(&bar, nullptr, &statusMetrics);
        // Expected positions are multiples of these two metrics. With a zero, every field would
        // collapse and many comparisons would hold without proving anything.
        ASSERT_GT(statusMetrics.nCharWidth, 0);
        ASSERT_GT(statusMetrics.nLineHeight, 0);
        // Widths in characters, the same six that the terminal gives its own bar. Tests address
        // the fields by their position in this list, 0 to 5.
        for (int w : {10, 15, 3, 8, 10, 25})
            AddStatusField(&bar, w);
    }
    void TearDown() override {
        if (hdc) DeleteImageDc(hdc);
    }
    // Lays the bar out along the bottom of a client area and paints it into an image.
    void Paint(int nWidth = BAR_WIDTH) {
        // The bar sits at the bottom edge, so the tests count its rows upwards from 100.
        RECT rc{0, 0, nWidth, 100};
        LayoutStatusBar(&bar, &rc);
        // A test may paint more than once; the image of the earlier call is freed here and the
        // last one in TearDown.
        if (hdc) DeleteImageDc(hdc);
        hdc = CreateImageDc(nWidth, 100);
        ASSERT_NE(hdc, nullptr);
        PaintStatusBar(&bar, hdc);
    }
    const StatusField& F(int i) const { return bar.fields[i]; }
    // The bottom row of a field's text area lies below the glyphs of digits and "%".
    int TextFloor(int i) const { return F(i).rcInner.bottom - 1; }
    StatusBar bar;
    HDC hdc = nullptr;
};

TEST_F(StatusBarPaint, FieldsAreLaidOutInCharacterWidthsAlongTheBottom) {
    Paint();
    const StatusMetrics& m = statusMetrics;
    EXPECT_EQ(m.nBarHeight, 7 * m.nBorder + m.nLineHeight);
    EXPECT_EQ(bar.rcBar.top, 100 - m.nBarHeight);
    // Walks the expected left edge from field to field. The frame is nBorder2 wider than the text
    // area and the next field starts nBorder8 after the text width, which leaves a gap of nBorder8
    // - nBorder2 between two frames.
    int x = m.nBorder8;
    for (int i = 0; i < 6; ++i) {
        int w = F(i).nWidth * m.nCharWidth;
        EXPECT_EQ(F(i).rcOuter,
                  (RECT{x, bar.rcBar.top + m.nBorder3, x + w + m.nBorder2, 100 - m.nBorder2}));
        EXPECT_EQ(F(i).rcInner.right - F(i).rcInner.left, w);
        x += w + m.nBorder8;
    }
    // Dark line on top, then the light line, then the face.
    EXPECT_EQ(GetPixel(hdc, 5, bar.rcBar.top), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(GetPixel(hdc, 5, bar.rcBar.top + m.nBorder), Highlight());
    // This row is still above the fields, whose frames begin at nBorder3, so it shows the bare
    // face.
    EXPECT_EQ(GetPixel(hdc, 5, bar.rcBar.top + m.nBorder2), Face());
}

TEST_F(StatusBarPaint, SunkenRaisedAndHiddenFields) {
    SetStatusText(&bar, 1, "", SBS_HIDDEN);
    SetStatusText(&bar, 2, "", SBS_RAISED);
    Paint();
    // Light falls from the top left: a sunken field is dark there and light at the bottom right, a
    // raised one the other way round. The right and bottom of a RECT are exclusive, hence the - 1
    // for the last pixel.
    EXPECT_EQ(GetPixel(hdc, F(0).rcOuter.left, F(0).rcOuter.top), Shadow());
    EXPECT_EQ(GetPixel(hdc, F(0).rcOuter.right - 1, F(0).rcOuter.bottom - 1), Highlight());
    EXPECT_EQ(GetPixel(hdc, F(2).rcOuter.left, F(2).rcOuter.top), Highlight());
    EXPECT_EQ(GetPixel(hdc, F(2).rcOuter.right - 1, F(2).rcOuter.bottom - 1), Shadow());
    // The hidden field is a plain gap from the end of field 0 to the start of field 2.
    for (int x = F(0).rcOuter.right; x < F(2).rcOuter.left; ++x)
        for (int y = F(1).rcOuter.top; y < F(1).rcOuter.bottom; ++y)
            ASSERT_EQ(GetPixel(hdc, x, y), Face()) << x << "," << y;
}

TEST_F(StatusBarPaint, ProgressInvertsItsShareOfTheTextArea) {
    SetStatusProgressMax(&bar, 4, 200, 0);
    SetStatusProgress(&bar, 4, 50, 0);
    Paint();
    const RECT& r = F(4).rcInner;
    // 50 of 200 is a quarter, rounded down to whole pixels: at 7 pixels a character the field is
    // 70 wide and 17 columns are inverted. TextFloor picks a row without glyph pixels, so each
    // column there is either plain or inverted face.
    int nPartEnd = r.left + (r.right - r.left) / 4;
    for (int x = r.left; x < r.right; ++x)
        ASSERT_EQ(GetPixel(hdc, x, TextFloor(4)), x < nPartEnd ? Inverted(Face()) : Face()) << x;
    // The percentage is written into the field.
    int nInk = 0;
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y) {
            // A pixel in neither of the two background colours must belong to the digits or the
            // percent sign.
            COLORREF c = GetPixel(hdc, x, y);
            nInk += c != Face() && c != Inverted(Face());
        }
    EXPECT_GT(nInk, 0);
}

TEST_F(StatusBarPaint, ProgressAboveTheMaximumReachesPastTheField) {
    SetStatusProgressMax(&bar, 4, 200, 0);
    SetStatusProgress(&bar, 4, 300, 0);
    Paint();
    const RECT& r = F(4).rcInner;
    // 300 of 200 gives one and a half field widths: a text area of 70 pixels gets a share of 105,
    // which starts at its left edge and runs over the gap into field 5.
    int nPartEnd = r.left + (r.right - r.left) * 3 / 2;
    // Makes sure that the share really crosses into the next field at the current font; otherwise
    // the pixels below would not test what they are meant to.
    ASSERT_GT(nPartEnd, F(5).rcOuter.left);
    EXPECT_EQ(GetPixel(hdc, F(4).rcOuter.right + 1, TextFloor(4)), Inverted(Face()));
    // The share ends exclusively: nPartEnd - 1 is its last inverted column and nPartEnd the first
    // plain one.
    EXPECT_EQ(GetPixel(hdc, nPartEnd - 1, TextFloor(4)), Inverted(Face()));
    EXPECT_EQ(GetPixel(hdc, nPartEnd, TextFloor(4)), Face());
}

TEST_F(StatusBarPaint, HugeProgressStopsAtTheEdgeOfTheBar) {
    SetStatusProgressMax(&bar, 4, 1, 0);
    // The largest 32-bit value over a maximum of 1 asks for billions of field widths. The product
    // does not fit 32 bits, so a wrapped width would end short of the last column or turn
    // negative.
    SetStatusProgress(&bar, 4, 0xFFFFFFFFu, 0);
    Paint();
    EXPECT_EQ(GetPixel(hdc, BAR_WIDTH - 1, TextFloor(4)), Inverted(Face()));
}

TEST_F(StatusBarPaint, TextStaysInsideItsField) {
    SetStatusText(&bar, 2, "WWWWWWWWWWWWWWWWWWWWWWWW", 0);
    Paint();
    // The gap between the frames of fields 2 and 3 must stay bare, since a glyph drawn without
    // regard to the field would leave its ink there first.
    for (int x = F(2).rcOuter.right; x < F(3).rcOuter.left; ++x)
        for (int y = F(2).rcInner.top; y < F(2).rcInner.bottom; ++y)
            ASSERT_EQ(GetPixel(hdc, x, y), Face()) << x << "," << y;
}

// A field is never narrower than its text at the status font, also for a text set after
// the bar was laid out; the fields after it move along and none overlaps another.
TEST_F(StatusBarPaint, AFieldIsAtLeastAsWideAsItsText) {
    // Lays the bar out with empty fields, so the texts below have to widen it through the setters
    // alone; no layout call follows.
    Paint();
    const StatusMetrics& m = statusMetrics;
    // The cases build on each other: a field widened by one case keeps its text while the next
    // case changes another field, so the gaps are checked with several long texts at once.
    struct {
        int nField;
        const char* szText;
        int nSpinner;
    } const cases[] = {
        {0, "COM1:19200,n,8,1", SPINNER_NONE},
        {0, "/dev/pts/0:921600,r,8,1.5", SPINNER_NONE},
        {1, "orvex-target.example.net:23", SPINNER_DASH},
        {5, "Protokoll aus (/home/user/capture/äöü-2026.log)", SPINNER_NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szText);
        SetStatusText(&bar, c.nField, c.szText, 0);
        SetStatusSpinner(&bar, c.nField, c.nSpinner);
        // The length is in bytes, not characters: each umlaut in the last case takes two bytes in
        // UTF-8, and a character count would cut the measured text short.
        int nText = FontTextWidthUtf8(m.hFont, c.szText, static_cast<int>(std::strlen(c.szText)));
        // A spinner takes room of its own beside the text, here three dashes and a space.
        if (c.nSpinner != SPINNER_NONE) nText += FontTextWidthUtf8(m.hFont, "--- ", 4);
        const StatusField& f = F(c.nField);
        EXPECT_GE(f.rcInner.right - f.rcInner.left, nText + 2 * m.nBorder2);
        // The width given to AddStatusField stays the minimum, so a short text does not make a
        // field narrower.
        EXPECT_GE(f.rcInner.right - f.rcInner.left, f.nWidth * m.nCharWidth);
        for (int i = 1; i < 6; ++i)
            EXPECT_GE(F(i).rcOuter.left, F(i - 1).rcOuter.right + m.nBorder2) << i;
    }
}

TEST_F(StatusBarPaint, FieldsBeyondANarrowWindowAreClipped) {
    StatusBar wide;
    InitStatusBar(&wide, nullptr, nullptr);
    for (int i = 0; i < STATUS_FIELDS; ++i) {
        ASSERT_EQ(AddStatusField(&wide, 20), i);
        SetStatusText(&wide, i, "Field", 0);
    }
    RECT rc{0, 0, 150, 60};
    LayoutStatusBar(&wide, &rc);
    // Nine fields of 20 characters come before this one. Even at one pixel a character that is
    // 180, beyond the window's 150, so painting has to cope with fields that lie wholly outside
    // the image.
    EXPECT_GT(wide.fields[9].rcOuter.left, 150);
    // Kept in the fixture's hdc so that TearDown frees it.
    hdc = CreateImageDc(150, 60);
    PaintStatusBar(&wide, hdc);
    // The first field runs past the right edge: its bevel starts, the rest is cut.
    EXPECT_EQ(GetPixel(hdc, wide.fields[0].rcOuter.left, wide.fields[0].rcOuter.top), Shadow());
}

TEST_F(StatusBarPaint, SpinnerTurnsAtEachDrawing) {
    SetStatusSpinner(&bar, 0, SPINNER_SLASH);
    SetStatusSpinner(&bar, 1, SPINNER_BAR);
    Paint();
    // Drawing itself advances the spinner: slash becomes backslash, and the second drawing brings
    // the slash back. SPINNER_BAR stays as it is.
    EXPECT_EQ(F(0).nSpinner, SPINNER_BACKSLASH);
    EXPECT_EQ(F(1).nSpinner, SPINNER_BAR);
    PaintStatusBar(&bar, hdc);
    EXPECT_EQ(F(0).nSpinner, SPINNER_SLASH);
}

TEST_F(StatusBarPaint, SettersKeepProgressAndTextApart) {
    SetStatusText(&bar, 4, "copy", 0);
    SetStatusProgress(&bar, 4, 7, 0);
    EXPECT_EQ(F(4).nValue, 0u) << "a value without maximum is ignored";
    SetStatusProgressMax(&bar, 4, 10, 0);
    SetStatusProgress(&bar, 4, 7, SBS_INACTIVE);
    EXPECT_EQ(F(4).nValue, 7u);
    // The style passed to a setter replaces the earlier one, while SBS_USED is kept although the
    // caller did not pass it.
    EXPECT_EQ(F(4).nStyle, SBS_USED | SBS_INACTIVE);
    // A null text leaves the stored text alone but still ends the progress display by clearing the
    // maximum. Setting a maximum of 0 does the reverse and empties the text.
    SetStatusText(&bar, 4, nullptr, 0);
    EXPECT_EQ(F(4).nMax, 0u);
    EXPECT_STREQ(StatusFieldText(&bar, 4), "copy");
    SetStatusProgressMax(&bar, 4, 0, 0);
    EXPECT_STREQ(StatusFieldText(&bar, 4), "");

    std::string sLong(300, 'x');
    SetStatusText(&bar, 5, sLong.c_str(), 0);
    // Longer text is cut to 254 characters rather than refused.
    EXPECT_EQ(std::strlen(StatusFieldText(&bar, 5)), 254u);
}

TEST_F(StatusBarPaint, BadIndicesAreReportedAndChangeNothing) {
    std::vector<MessageBoxCall> boxes;
    SetMessageBoxHook([&](const MessageBoxCall& c) {
        boxes.push_back(c);
        return IDOK;
    });
    // Uses up the remaining entries so that the next AddStatusField is one too many.
    for (int i = 6; i < STATUS_FIELDS; ++i)
        AddStatusField(&bar, 1);
    EXPECT_EQ(AddStatusField(&bar, 1), -1);
    SetStatusText(&bar, 10, "x", 0);
    SetStatusSpinner(&bar, -1, SPINNER_BAR);
    SetStatusProgressMax(&bar, 10, 5, 0);
    SetStatusProgress(&bar, -1, 5, 0);
    // The hook refers to the local vector, so it is removed before the assertion below can leave
    // the test early.
    SetMessageBoxHook({});
    const char* const kExpected[] = {
        "Statusbar:\nToo many entries (AddStatusField)", "Statusbar:\nIndex too large in textfield",
        "Statusbar:\nIndex too large in textfield", "Statusbar:\nIndex out of range for max value",
        "Statusbar:\nIndex out of range for actual value"};
    ASSERT_EQ(boxes.size(), std::size(kExpected));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].text, kExpected[i]);
        EXPECT_EQ(boxes[i].hOwner, nullptr);
        EXPECT_EQ(boxes[i].caption, "");
        EXPECT_EQ(boxes[i].uType, MB_ICONEXCLAMATION);
    }
}

// A window that paints a status bar and remembers what each paint was asked to cover.
StatusBar g_windowBar;
std::vector<RECT> g_paints;

// Records the update rectangle before drawing, which shows how much of the window a setter
// invalidated. The bar and the list are globals because the window procedure receives only the
// handle.
LRESULT BarOwnerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        g_paints.push_back(ps.rcPaint);
        PaintStatusBar(&g_windowBar, hdc);
        EndPaint(hWnd, &ps);
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

TEST(StatusBarRedraw, OnlyTheChangedFieldIsPainted) {
    RegisterWindowClass("KsBarOwner", BarOwnerProc, 0, 0);
    HWND hWnd = CreateFrameWindow("KsBarOwner", "Bar", 0, nullptr, nullptr);
    ASSERT_NE(hWnd, nullptr);
    InitStatusBar(&g_windowBar, hWnd, &statusMetrics);
    for (int w : {10, 10, 10})
        AddStatusField(&g_windowBar, w);
    ShowWindow(hWnd, SW_SHOWNORMAL);
    PumpMessages();
    RECT rc;
    GetClientRect(hWnd, &rc);
    LayoutStatusBar(&g_windowBar, &rc);
    PumpMessages();
    // Points into the live bar, so the rectangles read through f are the current ones after each
    // setter.
    const StatusField* f = g_windowBar.fields;

    g_paints.clear();
    SetStatusText(&g_windowBar, 1, "text", 0);
    // No messages are pumped after the setter, so the paint must have happened before it returned.
    // New text changes only the inside of the field, and the frame is left alone.
    ASSERT_EQ(g_paints.size(), 1u);
    EXPECT_EQ(g_paints[0], f[1].rcInner);

    g_paints.clear();
    // Hiding, showing and raising change the bevel as well, so each of these calls has to repaint
    // the outer rectangle.
    SetStatusText(&g_windowBar, 1, nullptr, SBS_HIDDEN);
    SetStatusText(&g_windowBar, 1, nullptr, 0);
    SetStatusText(&g_windowBar, 2, nullptr, SBS_RAISED);
    ASSERT_EQ(g_paints.size(), 3u);
    for (const RECT& r : g_paints)
        EXPECT_TRUE(r == f[1].rcOuter || r == f[2].rcOuter);

    g_paints.clear();
    SetStatusSpinner(&g_windowBar, 0, SPINNER_DASH);
    // Setting the same spinner again changes nothing and must not cost a second paint.
    SetStatusSpinner(&g_windowBar, 0, SPINNER_DASH);
    ASSERT_EQ(g_paints.size(), 1u);
    EXPECT_EQ(g_paints[0], f[0].rcInner);

    // A bar that shrinks back from beyond its field repaints what it covered.
    SetStatusProgressMax(&g_windowBar, 0, 100, 0);
    SetStatusProgress(&g_windowBar, 0, 250, 0);
    g_paints.clear();
    SetStatusProgress(&g_windowBar, 0, 10, 0);
    ASSERT_EQ(g_paints.size(), 1u);
    int w = f[0].rcInner.right - f[0].rcInner.left;
    EXPECT_EQ(g_paints[0].left, f[0].rcInner.left);
    // 250 of 100 covered two and a half text widths. The repaint for 10 must reach that old end,
    // or inverted pixels would remain over the neighbouring fields.
    EXPECT_EQ(g_paints[0].right, f[0].rcInner.left + w * 5 / 2);

    // Painting the client area shows the bar as the window sees it.
    HDC hdc = CreateWindowImageDc(hWnd);
    ASSERT_NE(hdc, nullptr);
    EXPECT_EQ(GetPixel(hdc, f[2].rcOuter.left, f[2].rcOuter.top), Highlight());
    EXPECT_EQ(GetPixel(hdc, f[1].rcOuter.left, f[1].rcOuter.top), Shadow());
    EXPECT_EQ(GetPixel(hdc, f[0].rcInner.left, f[0].rcInner.bottom - 1), Inverted(Face()));
    EXPECT_EQ(GetPixel(hdc, f[0].rcInner.right - 1, f[0].rcInner.bottom - 1), Face());
    DeleteImageDc(hdc);
    DestroyWindow(hWnd);
}

HWND g_hTestMdiClient = nullptr;
LRESULT TestFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefFrameProc(hWnd, g_hTestMdiClient, uMsg, wParam, lParam);
}

TEST(TerminalStatusBar, TerminalDrawsItsSixFieldsAtTheBottom) {
    RegisterWindowClass("KsBarFrame", TestFrameProc, 0, 0);
    RegisterWindowClass("Kestrel32", KestrelProc, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                        sizeof(void*));
    bDynamicPortMenu = false;
    PtyPorts ports;
    std::snprintf(szIniFile, sizeof szIniFile, "%s/kestrel-bar-test-%d.ini",
                  std::filesystem::temp_directory_path().c_str(), GetProcessId());
    // AppendTo adds to the end of the file, so a leftover from an earlier run with the same
    // process id has to go first.
    std::filesystem::remove(szIniFile);
    ports.AppendTo(szIniFile);
    StatusBar frameBar;
    HWND hTestFrame = CreateFrameWindow("KsBarFrame", "Frame", 0, nullptr, nullptr);
    ASSERT_NE(hTestFrame, nullptr);
    InitStatusBar(&frameBar, hTestFrame, &statusMetrics);
    g_hTestMdiClient = CreateMdiClient(hTestFrame);
    ShowWindow(hTestFrame, SW_SHOWNORMAL);
    // The 2 selects COM2, which the section written above maps to the slave of a pty pair.
    HWND hTerm = MdiCreateChild(g_hTestMdiClient, "Kestrel32", "Terminal", 2);
    ASSERT_NE(hTerm, nullptr);
    PumpMessages(50);
    Terminal* t = TerminalOfWindow(hTerm);
    ASSERT_NE(t, nullptr);
    StatusBar* pBar = &t->statusBar;
    EXPECT_EQ(t->nStatusBarHeight, statusMetrics.nBarHeight);
    EXPECT_EQ(pBar->rcBar.bottom, t->rcClient.bottom);
    EXPECT_EQ(pBar->rcBar.top, t->rcClient.bottom - statusMetrics.nBarHeight);
    // The terminal's text area has to end where the bar begins, or its lines would be drawn over
    // the fields.
    EXPECT_LE(t->rcText.bottom, pBar->rcBar.top);
    int nIndices[] = {t->nStatusConnection, t->nStatusServer,   t->nStatusTransferA,
                      t->nStatusTransferB,  t->nStatusProgress, t->nStatusCapture};
    int nWidths[] = {10, 15, 3, 8, 10, 25};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(nIndices[i], i);
        EXPECT_EQ(pBar->fields[i].nWidth, nWidths[i]);
    }
    // The fields between the connection and the capture field have nothing to show yet and start
    // hidden.
    for (int i : {1, 2, 3, 4})
        EXPECT_TRUE(pBar->fields[i].nStyle & SBS_HIDDEN) << i;
    // The line settings after the port's name are readable in full.
    const char* szLine = pBar->fields[0].szText;
    EXPECT_NE(std::strchr(szLine, ':'), nullptr) << szLine;
    EXPECT_GE(pBar->fields[0].rcInner.right - pBar->fields[0].rcInner.left,
              FontTextWidthUtf8(statusMetrics.hFont, szLine, static_cast<int>(std::strlen(szLine))))
        << szLine;

    HDC hdc = CreateWindowImageDc(hTerm);
    ASSERT_NE(hdc, nullptr);
    const StatusField* f = pBar->fields;
    EXPECT_EQ(GetPixel(hdc, f[0].rcOuter.left, f[0].rcOuter.top), Shadow());
    // The capture field shows "Protocol off (---)" raised from the start.
    EXPECT_EQ(GetPixel(hdc, f[5].rcOuter.left, f[5].rcOuter.top), Highlight());
    EXPECT_STREQ(f[5].szText, "Protocol off (---)");
    // Field 2 is hidden, so its corner shows the face instead of a bevel.
    EXPECT_EQ(GetPixel(hdc, f[2].rcOuter.left, f[2].rcOuter.top), Face());
    DeleteImageDc(hdc);
    // The windows go before the font they draw with, and before ports, whose destructor closes the
    // lines when the test ends.
    DestroyWindow(hTestFrame);
    DeleteStatusFont(&statusMetrics);
    std::filesystem::remove(szIniFile);
}

} // namespace
