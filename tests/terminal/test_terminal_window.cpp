/*
 * Creates and destroys terminal windows under a test frame and checks the record behind each
 * window, the count of open terminals, the tags and the text of error boxes. Each window test
 * starts from a fresh frame, a settings file of its own and counters set to zero. Windows come
 * from MDI child creation, with the selector and auto-start value packed into one parameter, and
 * the record is then looked up from the window handle. Message boxes are answered by a hook that
 * stores their text, so a failed creation shows up as a string to compare.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/pty_ports.h"
#include "support/test_frame.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

class TerminalWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        // The process id in the file name keeps test processes running at the same time from
        // sharing one settings file.
        WriteTestSettings(std::filesystem::temp_directory_path() /
                              ("kestrel-terminal-test-" + std::to_string(GetProcessId()) + ".ini"),
                          ports.Section());
        ASSERT_NE(CreateTestFrame(), nullptr);
        ASSERT_NE(hMdiClient, nullptr);
        // Both counters are globals that outlive a test. The tag test needs the slot at 0 to get 1
        // as its first digit, and the count checks expect only their own windows.
        nOpenTerminals = 0;
        nNextTerminalSlot = 0;
    }
    void TearDown() override {
        DestroyTestFrame();
        std::filesystem::remove(szIniFile);
    }
    // The selector travels in the low word and the auto-start value in the high word: Open(3, 2)
    // passes 0x00020003.
    HWND Open(int nSelector, int nAutoStart = 0) {
        return MdiCreateChild(
            hMdiClient, "Kestrel32", "Terminal",
            MAKELPARAM(static_cast<unsigned>(nSelector), static_cast<unsigned>(nAutoStart)));
    }
    std::vector<std::string> boxes;
    // Built before SetUp, which needs its section for the settings, and destroyed after TearDown,
    // so the ports outlast the windows.
    PtyPorts ports;
};

} // namespace

TEST_F(TerminalWindows, CreationSetsTheRecord) {
    HWND h = Open(3, 2);
    ASSERT_NE(h, nullptr);
    Terminal* t = TerminalOfWindow(h);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->hWnd, h);
    EXPECT_EQ(t->nKind, 103);
    EXPECT_EQ(t->nAutoStart, 2);
    EXPECT_STREQ(t->szName, "COM3");
    EXPECT_EQ(t->nEngineFlags, 1);
    EXPECT_EQ(t->nTimeOutFactor, 4);
    EXPECT_EQ(t->nTxAutoXon, 1);
    EXPECT_EQ(t->nMsgBudget, 100);
    EXPECT_TRUE(t->bCursorVisible);
    EXPECT_TRUE(t->bCursorBlock);
    EXPECT_FALSE(t->bCursorSteady);
    EXPECT_EQ(t->nTopLine, 0);
    EXPECT_TRUE(t->bLineBufModified);
    EXPECT_NE(t->ovlEvent.hEvent, nullptr);
    EXPECT_NE(t->ovlRead.hEvent, nullptr);
    EXPECT_NE(t->ovlWrite.hEvent, nullptr);
    EXPECT_EQ(nOpenTerminals, 1);
    // The cursor sits at 0,0 and the window title is the creation title.
    EXPECT_EQ(KsGetCharAttr(t, 0, 0) & ATTR_CURSOR, ATTR_CURSOR);
    char szTitle[64];
    GetWindowText(h, szTitle, sizeof szTitle);
    EXPECT_STREQ(szTitle, "Terminal");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TerminalWindows, KindsFromTheCreationParameter) {
    HWND hTelnet = Open(100);
    HWND hDial = Open(KIND_DIAL);
    ASSERT_NE(hTelnet, nullptr);
    EXPECT_EQ(TerminalOfWindow(hTelnet)->nKind, KIND_TELNET);
    // Dial-up without a default modem port has no name: creation fails with a box.
    EXPECT_EQ(hDial, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "KESTREL-Error: can't identify port 40016!");
    // Only the telnet window counts; the failed creation must leave no trace in the total.
    EXPECT_EQ(nOpenTerminals, 1);
}

TEST_F(TerminalWindows, TagsCountOneToNineThenZero) {
    std::vector<HWND> windows;
    std::string sFirstDigits;
    for (int i = 0; i < 11; ++i) {
        // Selectors run 1 to 9 and start over, so the last two windows repeat selectors 1 and 2
        // while the first ones are still open.
        HWND h = Open(1 + i % 9);
        ASSERT_NE(h, nullptr);
        windows.push_back(h);
        const char* szTag = TerminalOfWindow(h)->szTag;
        ASSERT_EQ(std::strlen(szTag), 6u);
        sFirstDigits += szTag[0];
        for (int k = 0; k < 6; ++k)
            EXPECT_TRUE(std::strchr("0123456789abcdef", szTag[k]));
        EXPECT_LE(szTag[1], '8'); // rand() * 9 / 32767 is 0..9, 9 only at RAND_MAX scale
    }
    EXPECT_EQ(sFirstDigits, "12345678901");
    EXPECT_EQ(nOpenTerminals, 11);
    for (HWND h : windows)
        SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    EXPECT_EQ(nOpenTerminals, 0);
}

TEST_F(TerminalWindows, TagFormat) {
    char szTag[7];
    // One digit each for 3 and 7, then 999 as four hex digits, 03e7. The buffer holds these six
    // characters and the terminator.
    MakeTerminalTag(szTag, 3, 7, 999);
    EXPECT_STREQ(szTag, "3703e7");
    MakeTerminalTag(szTag, 0, 0, 5);
    EXPECT_STREQ(szTag, "000005");
}

TEST_F(TerminalWindows, DestructionReleasesAndClearsWindowWord) {
    HWND h = Open(2);
    ASSERT_NE(h, nullptr);
    SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(nOpenTerminals, 0);
    // Late messages to the gone window are dropped.
    PostMessage(h, WM_OPEN_CONNECTION, 0, 0);
    PumpMessages();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TerminalWindows, FrameDestructionDestroysTerminals) {
    ASSERT_NE(Open(1), nullptr);
    ASSERT_NE(Open(2), nullptr);
    // TearDown still calls DestroyTestFrame after this, so that helper has to cope with a frame
    // that is already gone.
    DestroyWindow(hFrame);
    EXPECT_EQ(hFrame, nullptr);
    EXPECT_EQ(nOpenTerminals, 0);
}
