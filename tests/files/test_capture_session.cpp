// A short session over a pty pair in each of the four capture forms, compared byte for byte
// with hand-made files. The test stands for the target on the master side; the terminal
// reads the slave side as its serial line and hands what it reads to the capture seams.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/timers.h"
#include "files/capture_fixture.h"
#include "terminal/screen_ring.h"

namespace {

class PtyLine {
  public:
    PtyLine() {
        nMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (nMaster < 0 || grantpt(nMaster) != 0 || unlockpt(nMaster) != 0) return;
        nSlave = open(ptsname(nMaster), O_RDWR | O_NOCTTY);
        termios tio;
        if (nSlave < 0 || tcgetattr(nSlave, &tio) != 0) return;
        cfmakeraw(&tio);
        tcsetattr(nSlave, TCSANOW, &tio);
    }
    ~PtyLine() {
        if (nSlave >= 0) close(nSlave);
        if (nMaster >= 0) close(nMaster);
    }
    bool Ok() const { return nMaster >= 0 && nSlave >= 0; }
    // Writes on one side and reads the same number of bytes on the other.
    static std::string Pass(int fdFrom, int fdTo, const std::string& s) {
        if (write(fdFrom, s.data(), s.size()) != static_cast<ssize_t>(s.size())) return {};
        std::string sRead;
        while (sRead.size() < s.size()) {
            pollfd p{fdTo, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            char buf[256];
            ssize_t n = read(fdTo, buf, sizeof buf);
            if (n <= 0) break;
            sRead.append(buf, static_cast<std::size_t>(n));
        }
        return sRead;
    }
    int nMaster = -1;
    int nSlave = -1;
};

class CaptureSession : public CaptureTest {
  protected:
    void SetUp() override {
        CaptureTest::SetUp();
        // Every time stamp is the time base itself: the counter advances nothing at this
        // frequency. The time zone is UTC so that the expected file holds one time.
        const char* sz = std::getenv("TZ");
        bHadTz = sz != nullptr;
        if (sz) sSavedTz = sz;
        setenv("TZ", "UTC0", 1);
        tzset();
        ftSaved = ftBase;
        nBaseSaved = qpcBase;
        nFreqSaved = qpcFrequency;
        std::time_t t0 = 1564142400; // 2019-07-26 12:00:00 UTC
        ftBase = FileTimeOf(static_cast<std::uint64_t>(t0) * 10000000ULL + 116444736000000000ULL);
        QueryPerformanceCounter(&qpcBase);
        qpcFrequency = 1000000000000000000LL;
    }
    void TearDown() override {
        ftBase = ftSaved;
        qpcBase = nBaseSaved;
        qpcFrequency = nFreqSaved;
        if (bHadTz)
            setenv("TZ", sSavedTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        CaptureTest::TearDown();
    }
    // What the terminal shows of a received chunk: printed characters, CR and LF.
    void Display(const std::string& s) {
        for (char c : s) {
            if (c == '\r')
                KsGotoXY(t, 0, t->nCursorRow);
            else if (c == '\n')
                KsGotoXY(t, t->nCursorCol, t->nCursorRow + 1);
            else {
                KsCursorChars(t)[t->nCursorCol] = c;
                KsGotoXY(t, t->nCursorCol + 1, t->nCursorRow);
                t->bLineBufModified = true;
            }
            CaptureReceivedText(t, static_cast<BYTE>(c));
        }
        KsFinishCursorRow(t);
    }
    void Receive(PtyLine& line, const std::string& s) {
        std::string sChunk = PtyLine::Pass(line.nMaster, line.nSlave, s);
        ASSERT_EQ(sChunk, s);
        Chunk(sChunk);
        Display(sChunk);
    }
    void Send(PtyLine& line, const std::string& s) {
        Chunk(s, 'T');
        ASSERT_EQ(PtyLine::Pass(line.nSlave, line.nMaster, s), s);
    }
    std::string Session(const char* szName) {
        PtyLine line;
        EXPECT_TRUE(line.Ok());
        std::string sPath = Start(szName);
        Receive(line, "Orvex RTOS\r\n> ");
        Send(line, "DIR\r");
        Receive(line, "DIR\r\nA.P  B.P\r\n> ");
        StopCapture(t);
        return ReadFile(sPath);
    }

    bool bHadTz = false;
    std::string sSavedTz;
    FILETIME ftSaved;
    std::int64_t nBaseSaved = 0, nFreqSaved = 0;
};

std::string Expected(const char* szName) {
    std::ifstream in(std::string(KS_EXPECTED_DIR) + "/" + szName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(CaptureSession, EachFormAgainstItsHandMadeFile) {
    struct Form {
        const char* szExpected;
        bool bEmul, bAscii, bRaw, bHex;
    } const forms[] = {
        {"session_screen.txt", true, false, false, false},
        {"session_ascii.txt", false, true, false, false},
        {"session_raw.bin", false, false, true, false},
        {"session_hex.txt", false, false, true, true},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.szExpected);
        FreeTerminal(t);
        t = AllocTerminal(nullptr);
        ASSERT_NE(t, nullptr);
        t->bLineBufModified = false;
        t->bCaptureEmul = f.bEmul;
        t->bCaptureAscii = f.bAscii;
        t->bCaptureRaw = f.bRaw;
        t->bCaptureHex = f.bHex;
        std::string sExpected = Expected(f.szExpected);
        ASSERT_FALSE(sExpected.empty());
        EXPECT_EQ(Session(f.szExpected), sExpected);
    }
    EXPECT_TRUE(boxes.empty());
}

} // namespace
