/*
 * Tests the serial watcher thread, the names taken from the program's path, the choice of language
 * and the box of a failed start. The watcher tests talk to the thread through SendThreadCommand
 * and compare its numeric answer; events it posts come back through TestProc into g_serialEvents
 * once the test pumps messages. Path and language cases are tables fed straight to the function
 * under test. The last test runs KestrelMain itself, with a message box hook answering in place of
 * a user.
 */
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/startup.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "serial/watcher.h"
#include "terminal/terminal.h"

namespace {

// Records the WM_SERIAL_EVENT messages a test window receives.
std::vector<HWND> g_serialEvents;

LRESULT TestProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SERIAL_EVENT) {
        g_serialEvents.push_back(hWnd);
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

class Watcher : public ::testing::Test {
  protected:
    // The hook goes in before the thread starts, so a box shown by the start itself is recorded
    // too.
    void SetUp() override {
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        ASSERT_TRUE(StartWatcher());
    }
    void TearDown() override {
        // A test may have stopped the thread already, which leaves hWatchThread null. The thread
        // must end before the events are closed below, because it may still be waiting on them.
        if (hWatchThread) StopWatcher();
        SetWatcherAllocationFailure(false);
        SetMessageBoxHook({});
        for (HEVENT h : events)
            CloseEvent(h);
    }
    // Makes an unsignalled event that stays set until reset. The fixture keeps it and closes it in
    // TearDown, so a test may drop the handle.
    HEVENT NewEvent() {
        events.push_back(CreateEvent(true, false));
        return events.back();
    }
    std::vector<std::string> boxes;
    std::vector<HEVENT> events;
};

} // namespace

TEST_F(Watcher, AnswersEachCommand) {
    // Answers as these tests see them: 2 for done, 1 for refused, 3 for a command the thread does
    // not know, such as 99.
    EXPECT_EQ(SendThreadCommand(CTC_NOP, nullptr, nullptr), 2);
    EXPECT_EQ(SendThreadCommand(CTC_CHECK, nullptr, nullptr), 2);
    EXPECT_EQ(SendThreadCommand(99, nullptr, nullptr), 3);
    HEVENT h = NewEvent();
    EXPECT_EQ(SendThreadCommand(CTC_DELCOM, h, nullptr), 1); // not registered
    EXPECT_EQ(SendThreadCommand(CTC_NEWCOM, h, nullptr), 2);
    EXPECT_EQ(SendThreadCommand(CTC_DELCOM, h, nullptr), 2);
    EXPECT_EQ(SendThreadCommand(CTC_DELCOM, h, nullptr), 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Watcher, TableHoldsFourteenPorts) {
    // One entry fewer than WATCH_TABLE_LEN is open to ports; the port after those is refused with
    // 1.
    for (int i = 0; i < WATCH_TABLE_LEN - 1; ++i)
        ASSERT_EQ(SendThreadCommand(CTC_NEWCOM, NewEvent(), nullptr), 2) << i;
    EXPECT_EQ(SendThreadCommand(CTC_NEWCOM, NewEvent(), nullptr), 1);
    // Removing one in the middle makes room again.
    EXPECT_EQ(SendThreadCommand(CTC_DELCOM, events[5], nullptr), 2);
    // This is the event refused above: NewEvent had stored it in the list before the command
    // failed.
    EXPECT_EQ(SendThreadCommand(CTC_NEWCOM, events.back(), nullptr), 2);
}

TEST_F(Watcher, PostsSerialEventToTheOwningWindowAfterRemoval) {
    // Static, so the class is registered once per process even when the test is repeated.
    static bool bRegistered = RegisterWindowClass("WatcherTest", TestProc, 0, 0);
    ASSERT_TRUE(bRegistered);
    HWND hFirst = CreateFrameWindow("WatcherTest", "a", 0, nullptr, nullptr);
    HWND hSecond = CreateFrameWindow("WatcherTest", "b", 0, nullptr, nullptr);
    ASSERT_TRUE(hFirst && hSecond);
    // The watcher takes window and port from the record when the port is registered.
    Terminal* pFirst = AllocTerminal(nullptr);
    Terminal* pSecond = AllocTerminal(nullptr);
    pFirst->hWnd = hFirst;
    pSecond->hWnd = hSecond;
    HEVENT hA = NewEvent();
    HEVENT hB = NewEvent();
    ASSERT_EQ(SendThreadCommand(CTC_NEWCOM, hA, pFirst), 2);
    ASSERT_EQ(SendThreadCommand(CTC_NEWCOM, hB, pSecond), 2);
    // Removing the first port moves the second one's entry. Event and window have to move
    // together, or setting hB would notify hFirst.
    ASSERT_EQ(SendThreadCommand(CTC_DELCOM, hA, nullptr), 2); // closes the gap
    g_serialEvents.clear();
    SetEvent(hB);
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A posted message reaches TestProc only while messages are pumped. The loop ends with the
    // first one, or after five seconds if none comes.
    while (g_serialEvents.empty() && std::chrono::steady_clock::now() < tEnd)
        PumpMessages(10);
    ASSERT_EQ(g_serialEvents.size(), 1u);
    EXPECT_EQ(g_serialEvents[0], hSecond);
    // The watcher reset the manual-reset event before posting.
    EXPECT_EQ(WaitForEvent(hB, 0), WAIT_TIMEOUT);
    pFirst->hWnd = pSecond->hWnd = nullptr;
    FreeTerminal(pFirst);
    FreeTerminal(pSecond);
    DestroyWindow(hFirst);
    DestroyWindow(hSecond);
}

TEST_F(Watcher, TerminatesWithinTheLimit) {
    auto tStart = std::chrono::steady_clock::now();
    StopWatcher();
    EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(2000));
    EXPECT_EQ(hWatchThread, nullptr);
    EXPECT_TRUE(boxes.empty());
}

TEST(WatcherWithoutTables, AnswersCheckWithOneAndRefusesPorts) {
    // Set before the start, since the tables are missing from the beginning. The thread still runs
    // and answers, but CTC_CHECK yields 1 instead of 2. The fixture is not used because it would
    // start a normal watcher.
    SetWatcherAllocationFailure(true);
    ASSERT_TRUE(StartWatcher());
    HEVENT h = CreateEvent(true, false);
    EXPECT_EQ(SendThreadCommand(CTC_CHECK, nullptr, nullptr), 1);
    EXPECT_EQ(SendThreadCommand(CTC_NEWCOM, h, nullptr), 1);
    StopWatcher();
    SetWatcherAllocationFailure(false);
    CloseEvent(h);
}

TEST(ProgramNames, DerivedFromThePath) {
    struct Case {
        const char* szPath;
        const char* szTitle;
        const char* szAppTitle;
        const char* szDir;
        bool bBel;
    };
    const Case cases[] = {
        {"/usr/bin/kestrel", "KESTREL", "KESTREL", "/usr/bin/", false},
        {"/opt/ksx/bin/ksx", "KSX", "KSX", "/opt/ksx/bin/", true},
        {"/opt/k/Ksx.exe", "KSX.EXE", "KSX", "/opt/k/", true},
        {"/opt/kestrel/kestrel32.bin", "KESTREL32.BIN", "KESTREL32", "/opt/kestrel/", false},
    };
    for (const Case& c : cases) {
        // DeriveProgramNames reads the global path and fills the other globals. For
        // "/opt/k/Ksx.exe" the title is "KSX.EXE", the application title drops the extension to
        // "KSX", and the directory keeps its last slash.
        std::strcpy(szExePath, c.szPath);
        DeriveProgramNames();
        EXPECT_STREQ(szExeTitle, c.szTitle);
        EXPECT_STREQ(szAppTitle, c.szAppTitle);
        EXPECT_STREQ(szExeDir, c.szDir);
        EXPECT_EQ(bBackspaceIsBel, c.bBel) << c.szPath;
    }
}

TEST(Language, GermanVariantsSelectGerman) {
    struct Case {
        WORD wUi;
        WORD wExpected;
    };
    // The low ten bits of a language id are the primary language: 0x0C07 & 0x3FF is 7, German,
    // whatever the country. French, 0x040C, falls back to English.
    const Case cases[] = {{0x0407, 0x0407}, {0x0807, 0x0407}, {0x0C07, 0x0407}, {0x1007, 0x0407},
                          {0x1407, 0x0407}, {0x0409, 0x0409}, {0x0809, 0x0409}, {0x040C, 0x0409}};
    for (const Case& c : cases)
        EXPECT_EQ(LanguageFromUiLanguage(c.wUi), c.wExpected);
}

TEST(StartupFailure, RegisterClassBoxNamesTheClass) {
    // The class is taken already, so the program cannot register it.
    if (!IsClassRegistered("KSFRAME32")) {
        ASSERT_TRUE(RegisterWindowClass("KSFRAME32", TestProc, 0, 0));
    }
    std::vector<std::string> boxes;
    SetMessageBoxHook([&boxes](const MessageBoxCall& c) {
        boxes.push_back(c.text);
        return IDOK;
    });
    char szProgram[] = "kestrel";
    char* argv[] = {szProgram, nullptr};
    // The failed start also returns 0, so the box is what proves the failure.
    EXPECT_EQ(KestrelMain(1, argv), 0);
    SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Kestrel: RegisterClass KsFrameProc\n", 0), 0u) << boxes[0];
}
