// A windowless terminal with a capture field, a private folder and the boxes it showed.
#pragma once

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/statusbar.h"
#include "app/temp_home.h"
#include "platform/msgbox.h"
#include "terminal/capture.h"
#include "terminal/terminal.h"

// Gives a test one terminal without a window and records each message box text instead of showing
// it. Tests set the capture flags on t, call Start, then push bytes through Feed (text seam, one
// character each) or Chunk (raw seam, whole blocks with a direction). TearDown clears the hook
// because it holds this fixture's address.
class CaptureTest : public TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        t = AllocTerminal(nullptr);
        ASSERT_NE(t, nullptr);
        InitStatusBar(&t->statusBar, nullptr, nullptr);
        t->nStatusCapture = AddStatusField(&t->statusBar, 25);
        t->bLineBufModified = false;
    }
    void TearDown() override {
        // The clock is set outside the fixture, so a test's fixed time would otherwise last into
        // the next test.
        SetCaptureClock(nullptr);
        FreeTerminal(t);
        SetMessageBoxHook({});
        TempHome::TearDown();
    }
    std::string Start(const char* szName) {
        std::string sPath = (root / szName).string();
        // EXPECT and not ASSERT, since ASSERT may only be used in a function that returns void.
        EXPECT_TRUE(StartCapture(t, sPath.c_str()));
        return sPath;
    }
    void Feed(const std::string& s) {
        for (char c : s)
            CaptureReceivedText(t, static_cast<BYTE>(c));
    }
    void Chunk(const std::string& s, char cDirection = 'R') {
        const auto* p = reinterpret_cast<const BYTE*>(s.data());
        if (cDirection == 'R')
            CaptureReceivedChunk(t, p, static_cast<int>(s.size()));
        else
            CaptureSentBlock(t, p, static_cast<int>(s.size()));
    }
    const char* CaptureField() { return t->statusBar.fields[t->nStatusCapture].szText; }

    Terminal* t = nullptr;
    std::vector<std::string> boxes;
};

// Seconds of a local date and time.
inline std::time_t LocalTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond) {
    std::tm tm{};
    tm.tm_year = nYear - 1900;
    tm.tm_mon = nMonth - 1;
    tm.tm_mday = nDay;
    tm.tm_hour = nHour;
    tm.tm_min = nMinute;
    tm.tm_sec = nSecond;
    // A negative value lets mktime decide whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
