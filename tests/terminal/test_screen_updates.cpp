// What a full-screen program's updates look like in the window: fields addressed over the
// line, text in them, some in reverse video, painted as the bytes leave them, with the
// cursor in its cell and in no cell it has left.
#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "emulation/emulation_state.h"
#include "platform/image_dc.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "terminal/engineer_window.h"

namespace {

constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(255, 255, 255);

struct Dialect {
    int nKind;
    std::string (*pfnAddress)(int nRow, int nCol);
    const char* szReverseOn;
    const char* szReverseOff;
    // Columns the addressing takes before the text: Teleray starts a field with a space.
    int nFieldSpace;
};

std::string TelevideoAddress(int nRow, int nCol) {
    return std::string("\x1b=") + static_cast<char>(0x20 + nRow) + static_cast<char>(0x20 + nCol);
}
std::string AnsiAddress(int nRow, int nCol) {
    return "\x1b[" + std::to_string(nRow + 1) + ";" + std::to_string(nCol + 1) + "H";
}
std::string TelerayAddress(int nRow, int nCol) {
    return std::string("\x1bY") + static_cast<char>(0x20 + nRow) + static_cast<char>(0x20 + nCol);
}

const Dialect kDialects[] = {
    {EMUL_TELEVIDEO, TelevideoAddress, "\x1b)", "\x1b(", 0},
    {EMUL_WSA, AnsiAddress, "\x1b[7m", "\x1b[m", 0},
    {EMUL_TELERAY, TelerayAddress, "\x1bRD", "\x1bR@", 1},
};

class ScreenUpdates : public EngineerWindow, public testing::WithParamInterface<Dialect> {
  protected:
    ScreenUpdates() { sSettings = "[COM3]\nEmulation=" + std::to_string(GetParam().nKind) + "\n"; }
    // The background of a cell as the window shows it: the colour of most of its pixels, as
    // a glyph covers fewer.
    COLORREF Back(int nRow, int nCol) {
        HDC hdc = CreateWindowImageDc(t->hWnd);
        POINT p = KsCellToPoint(t, nRow, nCol);
        std::map<COLORREF, int> counts;
        for (int y = 0; y < t->nCharHeight; ++y)
            for (int x = 0; x < t->nCharWidth; ++x)
                ++counts[GetPixel(hdc, p.x + x, p.y + y)];
        DeleteImageDc(hdc);
        return std::max_element(counts.begin(), counts.end(),
                                [](auto& a, auto& b) { return a.second < b.second; })
            ->first;
    }
};

} // namespace

TEST_P(ScreenUpdates, FieldsShowTheirTextReverseVideoAndOneCursor) {
    const Dialect& d = GetParam();
    ASSERT_EQ(t->nEmulationKind, d.nKind);
    ASSERT_EQ(GetFocus(), t->hWnd);
    t->bCursorSteady = true;
    // Row 3: a label, a value in reverse, a plain unit. The cursor rests there; then it is
    // addressed away twice before any text, and over row 7 back to row 3.
    const int f = d.nFieldSpace;
    ASSERT_TRUE(Receive(
        d.pfnAddress(3, 10) + "NAME" + d.szReverseOn + "shell" + d.szReverseOff + "ok", "ok"));
    PumpMessages(50);
    ASSERT_TRUE(Receive(
        d.pfnAddress(12, 5) + d.pfnAddress(7, 40) + "netd" + d.pfnAddress(3, 60) + "END", "END"));
    PumpMessages(50);
    char szLine[LINE_LEN];
    KsGetLine(t, 3, szLine);
    const int nName = 10 + f, nShell = nName + 4 + f, nOk = nShell + 5 + f;
    EXPECT_EQ(std::string(szLine + nName, 4), "NAME");
    EXPECT_EQ(std::string(szLine + nShell, 5), "shell");
    EXPECT_EQ(std::string(szLine + nOk, 2), "ok");
    EXPECT_EQ(std::string(szLine + 60 + f, 3), "END");
    KsGetLine(t, 7, szLine);
    EXPECT_EQ(std::string(szLine + 40 + f, 4), "netd");

    for (int c = nShell; c < nShell + 5; ++c)
        EXPECT_EQ(Back(3, c), BLACK) << "reverse column " << c;
    const POINT aPlain[] = {{nName, 3}, {nName + 3, 3}, {nOk, 3}, {nOk + 1, 3}, {40 + f, 7}};
    for (POINT p : aPlain)
        EXPECT_EQ(Back(p.y, p.x), WHITE) << "plain cell " << p.y << "," << p.x;
    // The cursor stands after END; the cells it stood in after each field show no cursor.
    EXPECT_EQ(t->nCursorRow, 3);
    EXPECT_EQ(t->nCursorCol, 63 + f);
    EXPECT_EQ(Back(3, 63 + f), BLACK);
    EXPECT_EQ(Back(3, nOk + 2), WHITE);
    EXPECT_EQ(Back(12, 5), WHITE);
    EXPECT_EQ(Back(12, 5 + f), WHITE);
    EXPECT_EQ(Back(7, 44 + f), WHITE);
    EXPECT_EQ(Back(3, 10), WHITE);
}

std::string DialectName(const testing::TestParamInfo<Dialect>& i) {
    static const char* const kNames[] = {"Televideo", "WSA", "Teleray"};
    return kNames[i.param.nKind];
}

INSTANTIATE_TEST_SUITE_P(Emulations, ScreenUpdates, testing::ValuesIn(kDialects), DialectName);
