// A windowless terminal as a new terminal window starts, recording what it sends and
// failing on any message box.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "emulation/emulation.h"
#include "platform/msgbox.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"

// Sets up a fresh terminal with no window for each test and takes it down afterwards. Tests push
// bytes in through Feed, then check the replies collected in Sent and the screen text and
// attributes.
class EmulationTest : public testing::Test {
  protected:
    void SetUp() override {
        // Hooked before the terminal is allocated, so a box raised during setup also fails the
        // test.
        SetMessageBoxHook([](const MessageBoxCall& c) {
            ADD_FAILURE() << "unexpected message box: " << c.text;
            return IDOK;
        });
        t = AllocTerminal(nullptr);
        ASSERT_NE(t, nullptr);
        KsResetEmulation(t);
        KsShowCursor(t, 0, 0);
        t->pfnDataSink = [](Terminal*, const char* p, int n) { Sent().append(p, n); };
        // The string is static and outlives each fixture, so text from an earlier test must be
        // dropped.
        Sent().clear();
    }
    void TearDown() override {
        FreeTerminal(t);
        SetMessageBoxHook({});
        bTarvik9Mode = false;
        bPraxenMode = false;
    }
    // Static because the sink lambda captures nothing and so has no fixture object to reach.
    static std::string& Sent() {
        static std::string s;
        return s;
    }
    // s must fit in pRxBuffer; zero bytes inside it are passed on too.
    void Feed(const std::string& s) {
        std::memcpy(t->pRxBuffer.get(), s.data(), s.size());
        KsEmulate(t, static_cast<int>(s.size()));
    }
    std::string Row(int nRow) {
        char sz[LINE_LEN];
        return std::string(sz, static_cast<std::size_t>(KsGetLine(t, nRow, sz)));
    }
    BYTE Attr(int nCol, int nRow) { return KsGetCharAttr(t, nCol, nRow); }
    // Every row is 80 characters, none of them 0, and the 0 after them.
    void ExpectRowsWellFormed() {
        // Negative rows are the scrollback.
        for (int nRow = -SCROLLBACK_ROWS; nRow < SCREEN_ROWS; ++nRow) {
            char* pChars;
            KsLinePointers(t, nRow, &pChars, nullptr);
            EXPECT_EQ(pChars[SCREEN_COLUMNS], 0) << "row " << nRow;
            EXPECT_EQ(std::memchr(pChars, 0, SCREEN_COLUMNS), nullptr) << "row " << nRow;
        }
    }

    Terminal* t = nullptr;
};
