/*
 * Tests the arrival times a terminal keeps for its lines, in a real window driven through its menu
 * and keys. The fixture flips menu items, copies the screen, turns a row's stamp into milliseconds
 * and counts pixels drawn in the gutter. The one test feeds three lines with pauses between, then
 * compares stamps, gutter, clipboard and capture file with the stamps on and off.
 */
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "app/timers.h"
#include "platform/clipboard.h"
#include "terminal/capture.h"
#include "terminal/engineer_window.h"
#include "terminal/paint_text.h"
#include "terminal/time_stamps.h"

namespace {

class TimeStamps : public EngineerWindow {
  protected:
    // The time base comes first; if it fails, the assertion returns and no window is set up.
    void SetUp() override {
        ASSERT_TRUE(TakeTimeBase());
        EngineerWindow::SetUp();
    }
    // Triggering flips the item, so a second call with the same text restores the earlier state.
    void Toggle(const char* szItem) {
        QAction* a = MenuAction({"&Parameter", szItem});
        ASSERT_NE(a, nullptr);
        a->trigger();
        PumpMessages(10);
    }
    std::string CopyAll() {
        QTest::keyClick(Client(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        PumpMessages(10);
        std::string s;
        GetClipboardText(&s);
        return s;
    }
    // Milliseconds of the day of a row's stamp, or -1.
    int StampMs(int nRow) {
        // A stamp 10:20:30.456 gives 37230456; a row whose text does not hold all four numbers
        // gives -1.
        char sz[TIME_STAMP_CELLS];
        KsFormatTimeStamp(t, nRow, sz);
        int h, m, s, ms;
        if (std::sscanf(sz, "%d:%d:%d.%d", &h, &m, &s, &ms) != 4) return -1;
        return ((h * 60 + m) * 60 + s) * 1000 + ms;
    }
    // Pixels of the gutter beside a row that are not its background.
    int GutterInk(int nRow) {
        QImage img = Client()->grab().toImage();
        RECT rc = KsCellRect(t, nRow, 0);
        // The background is sampled one pixel inside the row's corner, so that pixel must be free
        // of digits.
        QColor back = img.pixelColor(t->rcText.left + 1, rc.top + 1);
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = t->rcText.left; x < rc.left; ++x)
                n += img.pixelColor(x, y) != back;
        return n;
    }
    // Messages are pumped during the wait, so the window keeps working as it would between real
    // arrivals.
    static void Wait(int nMs) {
        auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
        PumpUntil([&] { return std::chrono::steady_clock::now() >= tEnd; });
    }
};

} // namespace

// Lines arriving 100 ms apart carry times about 100 ms apart, shown in the gutter; the
// screen's text, Copy all and the capture file of the session are the same as without them,
// and "Copy with time stamps" puts each line's time in front of it.
TEST_F(TimeStamps, LinesCarryTheirArrivalTimeAndTheTextStaysTheSame) {
    int nColumnX = KsCellToPoint(t, 0, 0).x - t->rcText.left;
    Toggle("&Time stamps");
    ASSERT_TRUE(t->bTimeStamps);
    {
        std::ifstream ini(szIniFile);
        std::string sIni((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
        EXPECT_NE(sIni.find("TimeStamps=1"), std::string::npos);
    }
    EXPECT_EQ(KsCellToPoint(t, 0, 0).x - t->rcText.left,
              nColumnX + TIME_STAMP_CELLS * t->nCharWidth);
    std::filesystem::path capture = std::filesystem::temp_directory_path() /
                                    ("kestrel-stamps-" + std::to_string(GetProcessId()) + ".cap");
    ASSERT_TRUE(StartCapture(t, capture.c_str()));

    ASSERT_TRUE(Receive("first line\r\n", "first line"));
    Wait(100);
    ASSERT_TRUE(Receive("second ", "second"));
    Wait(100);
    ASSERT_TRUE(Receive("line\r\nthird line\r\n", "third line"));
    int a = StampMs(RowOf("first line")), b = StampMs(RowOf("second line")),
        c = StampMs(RowOf("third line"));
    // Only the first needs this check: a -1 in b or c makes a difference below negative and fails
    // it.
    ASSERT_GE(a, 0);
    // A line takes the time of its first byte: "second" came 100 ms before its line end.
    EXPECT_GT(b - a, 80);
    EXPECT_LT(b - a, 1000);
    // The third line arrives in the same chunk that ends the second, so stamping at the line end
    // would make this difference about 0.
    EXPECT_GT(c - b, 80);
    EXPECT_LT(c - b, 1000);
    EXPECT_GT(GutterInk(RowOf("second line")), 0);
    EXPECT_EQ(GutterInk(RowOf("third line") + 1), 0);

    std::string sOn = CopyAll();
    Toggle("Copy &with time stamps");
    std::string sStamped = CopyAll();
    // Switched back so that the later copy is plain and can be compared with sOn.
    Toggle("Copy &with time stamps");
    Toggle("&Time stamps");
    ASSERT_FALSE(t->bTimeStamps);
    EXPECT_EQ(KsCellToPoint(t, 0, 0).x - t->rcText.left, nColumnX);
    EXPECT_EQ(CopyAll(), sOn);
    EXPECT_NE(sOn.find("first line\nsecond line\nthird line"), std::string::npos);
    std::smatch m;
    // The match points into sStamped, which must stay unchanged while m is used.
    ASSERT_TRUE(std::regex_search(sStamped, m,
                                  std::regex("(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) second line\n")));
    char szStamp[TIME_STAMP_CELLS];
    // The gutter is off by now, yet the row still has its time.
    KsFormatTimeStamp(t, RowOf("second line"), szStamp);
    EXPECT_EQ(m[1].str(), szStamp);

    StopCapture(t);
    std::ifstream in(capture);
    std::string sCaptured((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(capture);
    EXPECT_NE(sCaptured.find("first line"), std::string::npos);
    EXPECT_NE(sCaptured.find("third line"), std::string::npos);
    EXPECT_FALSE(std::regex_search(sCaptured, std::regex("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d")));
}
