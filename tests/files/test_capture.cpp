/*
 * Runs captures into a temporary folder and compares the files with the exact bytes each mode
 * should leave. Feed drives the text mode, Chunk the raw and hex modes, and the screen functions
 * the screen mode. Captured bytes can wait in the terminal's buffer, so a test that reads its file
 * has to know whether a flush, a full buffer or a stop has written them. The last test leaves the
 * terminal out and checks the time conversion behind the hex header.
 */
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "app/timers.h"
#include "files/capture_fixture.h"
#include "terminal/screen_ring.h"

namespace {

// Time that FixedClock hands to the capture code. A test moves it to cross midnight without
// waiting.
std::time_t g_now = 0;
std::time_t FixedClock() {
    return g_now;
}

std::string Spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// The dump line after its header: slots " xx" or three spaces, a space after each group of
// eight, a space, the characters with a space before the ninth, CR LF.
TEST_F(CaptureTest, HexDumpLinesOfAFiveAndATwentyByteChunk) {
    t->bCaptureRaw = true;
    t->bCaptureHex = true;
    std::string sPath = Start("hex.log");
    // The length is passed explicitly to state that five bytes are meant, control characters
    // included.
    Chunk(std::string("AB\r\n\x07", 5));
    std::string s = ReadFile(sPath);
    // The header has 34 characters: direction and blank (2), date and blank (9), time with its two
    // fractions and a blank (18), the count in four columns and a blank (5).
    ASSERT_GE(s.size(), 34u);
    EXPECT_TRUE(std::regex_match(s.substr(0, 34),
                                 std::regex(R"(R \d{8} \d\d:\d\d:\d\d\.\d{3}\.\d{4}    5 )")))
        << s.substr(0, 34);
    // Five bytes fill five slots. The other three of the first group take 9 blanks and the empty
    // second group 24, so the character column starts at the same place as in a full line. CR, LF
    // and 07 show as dots.
    EXPECT_EQ(s.substr(34), " 41 42 0d 0a 07" + Spaces(9) + " " + Spaces(24) + " " + " AB...\r\n");

    // The file can go while capture is on because each write opens it again. The next entry
    // therefore starts a new file, and offset 0 is its header.
    std::filesystem::remove(sPath);
    Chunk("0123456789ABCDEFGHIJ", 'T');
    s = ReadFile(sPath);
    std::size_t nEnd = s.find("\r\n");
    ASSERT_NE(nEnd, std::string::npos);
    EXPECT_EQ(s.substr(0, 1), "T");
    // The count field starts at offset 29, behind direction, date and time, and is right-aligned
    // in four columns.
    EXPECT_EQ(s.substr(29, 5), "  20 ");
    EXPECT_EQ(s.substr(34, nEnd + 2 - 34),
              " 30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  01234567 89ABCDEF\r\n");
    // Bytes 17 to 20 go on a second line without a header. It starts with 33 blanks, and four used
    // slots leave 12 blanks to fill the first group.
    EXPECT_EQ(s.substr(nEnd + 2),
              Spaces(33) + " 47 48 49 4a" + Spaces(12) + " " + Spaces(24) + " " + " GHIJ\r\n");
}

// The raw bytes leave 100 free bytes in the buffer, but the entry for 16 bytes needs 34 + 70 =
// 104. The waiting bytes must go out first, or the entry would run past the end. Neither part may
// be lost or change places.
TEST_F(CaptureTest, AHexEntryAfterBufferedRawBytesFitsTheBuffer) {
    t->bCaptureRaw = true;
    std::string sPath = Start("mixed.log");
    std::string sRaw(CAPTURE_BUF_LEN - 100, 'r');
    Chunk(sRaw);
    t->bCaptureHex = true;
    Chunk("0123456789abcdef");
    std::string s = ReadFile(sPath);
    ASSERT_EQ(s.size(), sRaw.size() + 34 + 70);
    EXPECT_EQ(s.substr(0, sRaw.size()), sRaw);
    EXPECT_EQ(s.substr(s.size() - 19), "01234567 89abcdef\r\n");
    // A hex entry does not wait for a flush, so nothing is left in the buffer.
    EXPECT_EQ(t->nCaptureLen, 0);
}

// A CR brings its own LF, and an LF that directly follows a CR is not written a second time. That
// is why CR LF stays two bytes while CR CR becomes four.
TEST_F(CaptureTest, AsciiStreamTurnsEveryCrIntoCrLf) {
    struct Case {
        const char* szName;
        std::string sIn;
        std::string sOut;
    } const cases[] = {
        {"a CR b", "a\rb", "a\r\nb"},
        {"CR LF stays", "a\r\nb", "a\r\nb"},
        {"LF alone stays", "a\nb", "a\nb"},
        {"CR CR", "\r\r", "\r\n\r\n"},
    };
    t->bCaptureAscii = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        std::string sPath = Start("ascii.log");
        Feed(c.sIn);
        // Text stays in the buffer until a flush, so the file would still lack it here.
        CaptureFlush(t, false);
        EXPECT_EQ(ReadFile(sPath), c.sOut);
        // Ends this case's capture so that the next Start empties the same file and the cases do
        // not add up.
        StopCapture(t);
    }
}

TEST_F(CaptureTest, RawModeKeepsBothDirectionsInOrderAndFlushesWhenFull) {
    t->bCaptureRaw = true;
    std::string sPath = Start("raw.log");
    Chunk("in");
    Chunk("out", 'T');
    // Must leave no trace: in raw mode the same input already arrives through the chunk seam, and
    // text would record it twice.
    Feed("text is not raw data");
    CapturePeriodicFlush(t);
    EXPECT_EQ(ReadFile(sPath), "inout");
    // Ten bytes more than the buffer holds. The file then has the 5 earlier bytes plus one full
    // buffer, and 10 bytes stay behind until StopCapture writes them.
    std::string sBig(CAPTURE_BUF_LEN + 10, 'x');
    Chunk(sBig);
    // A full buffer goes out at once; the rest waits for the next flush.
    EXPECT_EQ(ReadFile(sPath).size(), 5u + CAPTURE_BUF_LEN);
    EXPECT_EQ(t->nCaptureLen, 10);
    StopCapture(t);
    EXPECT_EQ(ReadFile(sPath), "inout" + sBig);
}

TEST_F(CaptureTest, ScreenModeRecordsAClearScreenAndTheScreenAtStop) {
    t->bCaptureEmul = true;
    std::string sPath = Start("screen.log");
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow) {
        char szLine[SCREEN_COLUMNS + 1];
        // Pads the row with blanks to the full width. The capture must cut them again, as the
        // expected lines end right after the row number.
        std::snprintf(szLine, sizeof szLine, "%-80s", ("row " + std::to_string(nRow)).c_str());
        KsPutLine(t, nRow, szLine, false);
    }
    KsGotoXY(t, 0, 50); // how the emulations clear the screen: 26 scrolls
    std::string sExpected;
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow)
        sExpected += "row " + std::to_string(nRow) + "\r\n";
    // Clearing the screen leaves one empty line after the recorded rows.
    sExpected += "\r\n";
    EXPECT_EQ(ReadFile(sPath), sExpected);
    // Raw and text seams write nothing in this mode.
    Feed("abc");
    Chunk("def");
    // Two blanks inside the text and 76 behind it: the inner ones must survive, the trailing ones
    // must go.
    std::string sRow = "x  y" + std::string(76, ' ');
    KsPutLine(t, 3, sRow.c_str(), false);
    StopCapture(t);
    std::string sStop;
    // After the clear only row 3 holds text, so the stop records empty lines around it. The stop
    // adds no extra empty line at the end.
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow)
        sStop += nRow == 3 ? "x  y\r\n" : "\r\n";
    EXPECT_EQ(ReadFile(sPath), sExpected + sStop);
    EXPECT_FALSE(t->bCaptureOn);
}

TEST_F(CaptureTest, DayFilesFollowTheLocalDate) {
    SetCaptureClock(FixedClock);
    g_now = LocalTime(2019, 7, 26, 23, 59, 58);
    t->bCaptureDayfile = true;
    t->bCaptureRaw = true;
    StartCapture(t, (root / "log.txt").c_str());
    EXPECT_EQ(std::string(t->szCaptureFile), (root / "190726_log.txt").string());
    EXPECT_TRUE(std::filesystem::exists(root / "190726_log.txt"));
    Chunk("day one");
    // Puts the first day's bytes into their file before the clock moves on.
    CaptureFlush(t, false);
    g_now = LocalTime(2019, 7, 27, 0, 0, 1);
    // Data arriving after midnight makes the capture change files by itself. The prefix is built
    // anew from the plain name, giving 190727_log.txt and not a second prefix on top of the first.
    Chunk("day two");
    CaptureFlush(t, false);
    EXPECT_EQ(std::string(t->szCaptureFile), (root / "190727_log.txt").string());
    EXPECT_EQ(ReadFile(root / "190726_log.txt"), "day one");
    EXPECT_EQ(ReadFile(root / "190727_log.txt"), "day two");
    EXPECT_STREQ(CaptureField(), ("Protocol: " + (root / "190727_log.txt").string()).c_str());
    StopCapture(t);

    // A name that already carries today's date gets no second prefix.
    StartCapture(t, (root / "190727_log.txt").c_str());
    EXPECT_EQ(std::string(t->szCaptureFile), (root / "190727_log.txt").string());
    EXPECT_FALSE(std::filesystem::exists(root / "190727_190727_log.txt"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CaptureTest, AppendKeepsAnExistingFileAndNoAppendEmptiesIt) {
    WriteFile(root / "old.log", "before");
    t->bCaptureAppend = true;
    std::string sPath = Start("old.log");
    EXPECT_EQ(ReadFile(sPath), "before");
    StopCapture(t);
    t->bCaptureAppend = false;
    Start("old.log");
    // The old content is gone as soon as capture starts, before a single byte has been captured.
    EXPECT_EQ(ReadFile(sPath), "");
    EXPECT_STREQ(CaptureField(), ("Protocol: " + sPath).c_str());
}

TEST_F(CaptureTest, AFileThatCannotBeOpenedAtStartLeavesCaptureOff) {
    EXPECT_FALSE(StartCapture(t, (root / "missing" / "x.log").c_str()));
    EXPECT_FALSE(t->bCaptureOn);
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with start position 0 matches only at the beginning, so this is a prefix test. The
    // text after the last line break is left open.
    EXPECT_EQ(boxes[0].rfind("StartCapture\nCan't open logfile " +
                                 (root / "missing" / "x.log").string() + "\nCapture is off\n",
                             0),
              0u)
        << boxes[0];
    // A quiet terminal shows nothing.
    t->nAutoStart = 1;
    StartCapture(t, (root / "missing" / "x.log").c_str());
    EXPECT_EQ(boxes.size(), 1u);
}

// Both failures come after a successful start. /dev/full can be opened but refuses every write,
// and the removed folder makes the next open fail. Capture must then switch itself off and forget
// the file name.
TEST_F(CaptureTest, AFullDiskOrAVanishedFolderStopsCapture) {
    struct Case {
        const char* szName;
        const char* szFile;
        const char* szBox;
    } const cases[] = {
        {"full disk", "/dev/full", "fileAppendClosedFile\nCan't write to logfile"},
        {"vanished folder", "gone/x.log", "fileAppendClosedFile\nCan't open logfile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        boxes.clear();
        // The folder has to exist at the start, otherwise StartCapture would already fail and the
        // later write would not be tested.
        std::filesystem::create_directories(root / "gone");
        std::string sPath = c.szFile[0] == '/' ? c.szFile : (root / c.szFile).string();
        ASSERT_TRUE(StartCapture(t, sPath.c_str()));
        std::filesystem::remove_all(root / "gone");
        t->bCaptureRaw = true;
        Chunk("lost");
        CapturePeriodicFlush(t);
        EXPECT_FALSE(t->bCaptureOn);
        EXPECT_STREQ(t->szCaptureFile, "");
        // The stop tries the pending bytes once more but does not loop on the failure.
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.szBox);
        EXPECT_STREQ(CaptureField(), "Protocol off (---)");
        t->bCaptureRaw = false;
    }
}

TEST_F(CaptureTest, CaptureStateShowsTheNewestCaptureEntry) {
    ShowCaptureState(t);
    EXPECT_STREQ(CaptureField(), "Protocol off (---)");
    EXPECT_TRUE(t->statusBar.fields[t->nStatusCapture].nStyle & SBS_RAISED);
    // List entries are stored in quotes, and the status field shows the name without them. With an
    // empty list it shows three dashes.
    std::strcpy(t->fileKinds[FILE_KIND_CAPTURE].szMru[0], "\"/var/log/my target.log\"");
    ShowCaptureState(t);
    EXPECT_STREQ(CaptureField(), "Protocol off (/var/log/my target.log)");
    t->bCaptureAuto = true;
    std::strcpy(t->fileKinds[FILE_KIND_CAPTURE].szMru[0],
                ("\"" + (root / "auto.log").string() + "\"").c_str());
    StartAutoCapture(t);
    EXPECT_TRUE(t->bCaptureOn);
    EXPECT_EQ(std::string(t->szCaptureFile), (root / "auto.log").string());
}

// 12345678 counts of 100 ns are 1.2345678 s. Added to 12:30:15 this gives second 16, 234 ms and a
// remainder of 5678 counts.
TEST(CaptureTime, CounterReadingsBecomeLocalTimeWithTheRemainder) {
    FILETIME ftSaved = ftBase;
    std::int64_t nBaseSaved = qpcBase, nFreqSaved = qpcFrequency;
    std::time_t tBase = LocalTime(2019, 7, 26, 12, 30, 15);
    // FILETIME counts 100 ns steps from 1601, so the Unix seconds are scaled by ten million and
    // moved by the distance between 1601 and 1970.
    ftBase = FileTimeOf(static_cast<std::uint64_t>(tBase) * 10000000ULL + 116444736000000000ULL);
    qpcBase = 1000;
    qpcFrequency = 10000000; // one count per 100 ns
    CaptureTime tm = PerfCounterToLocalTime(1000 + 12345678);
    EXPECT_EQ(tm.nYear, 2019);
    EXPECT_EQ(tm.nMonth, 7);
    EXPECT_EQ(tm.nDay, 26);
    EXPECT_EQ(tm.nHour, 12);
    EXPECT_EQ(tm.nMinute, 30);
    EXPECT_EQ(tm.nSecond, 16);
    EXPECT_EQ(tm.nMilliseconds, 234);
    EXPECT_EQ(tm.nRemainder, 5678);
    char sz[64];
    EXPECT_EQ(FormatHexHeader(sz, sizeof sz, 'R', tm, 9999), 34);
    EXPECT_STREQ(sz, "R 20190726 12:30:16.234.5678 9999 ");
    // The time base is shared by the whole program. The checks above are all EXPECT, so a failed
    // one still reaches this restore.
    ftBase = ftSaved;
    qpcBase = nBaseSaved;
    qpcFrequency = nFreqSaved;
}

} // namespace
