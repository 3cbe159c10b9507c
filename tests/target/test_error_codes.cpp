/*
 * Checks the texts built for terminal errors and common dialog errors, and the message boxes that
 * report terminal errors. The text tests set the global wLanguage and call the text functions
 * directly. The ErrorReport tests open real terminal windows in a small frame, where a hook
 * records each message box and answers it at once. Posting an error only queues it, so these tests
 * post, pump the messages and then look at the recorded boxes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "support/pty_ports.h"
#include "target/error_codes.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

// What nDetail means depends on the code: a mask of line error bits for 2, a length for 14, a
// state number for 26, and a choice between texts for 34, 49 and 51.
struct TextCase {
    const char* szLabel;
    int nCode;
    int nDetail;
    const char* szExpected;
};

// For code 2 each known bit adds a line: 0x000A is 0x8 + 0x2, so framing error and overrun follow
// the header. Bit 0x8000 replaces these lines, which is why 0x800A shows only the IO-Mode text,
// and 0x40 has no line, so the header stands alone. The doubled quote in "Can''t" is part of the
// expected text.
const TextCase kTextCases[] = {
    {"buffer refused", 1, 2, "Kestrel: No buffer in SendData (2)"},
    {"mode bit alone", 2, 0x800A, "Kestrel: CommErr 0x800a!\nIO-Mode not supported."},
    {"frame and overrun", 2, 0x000A, "Kestrel: CommErr 0xa!\nFraming error.\nReceiver Overrun."},
    {"every line bit", 2, 0x11F,
     "Kestrel: CommErr 0x11f!\nBreak received.\nFraming error.\nReceiver Overrun.\n"
     "Receiver buffer Overrun.\nRX Parity error.\nTransmit buffer overflow."},
    {"other bits", 2, 0x40, "Kestrel: CommErr 0x40!"},
    {"plain text", 3, 0, "Kestrel: RX_BUFFER_LEN mismatch ?"},
    {"delcom", 8, 0, "KSX - CloseCom\nCTC_DELCOM failed"},
    {"delcom again", 37, 0, "KSX - CloseCom\nCTC_DELCOM failed"},
    {"length", 14, 9000, "KsSendData: too many data. TX_BUFFER_LEN < 9000."},
    {"quotes kept", 15, 0, "KsSendFile\nCan''t open source. Aborted."},
    {"command id", 18, 145, "Kestrel: unknown nCommand (145)."},
    {"echo", 21, 0, "Kestrel: Command echo timed out. Aborted."},
    {"state name", 26, 6, "Kestrel: Error message when sending (6-OS_END_SEND). Aborted."},
    {"first state", 26, 1,
     "Kestrel: Error message when sending (1-OS_WAIT_FOR_CLEAN_PORT). Aborted."},
    {"arp tool", 34, 0, "Kestrel: ARP-cache entry not cleared."},
    {"arp start", 34, 1, "Kestrel: ARP-cache entry not cleared.\nCreateProcess failed."},
    {"get buffer", 49, 0, "Kestrel: End of GET not recognized Read buffer too small."},
    {"get memory", 49, 1, "Kestrel: GET impossible. No memory for read buffer."},
    {"get file", 49, 2, "Kestrel: GET impossible.\nThe file for storage can no be opened."},
    {"get unknown selector", 49, 7, "Kestrel: errorcode 49 not known"},
    {"lost in receive", 51, 0, "KsHandleCom - data los when sending."},
    {"lost in send", 51, 3, "KsSendData - data lost when sending."},
    {"server client gone", 55, 0, "Net (FD_CLOSE):\nServer: connection closed.!"},
    {"no such row", 5, 0, "Kestrel: errorcode 5 not known"},
    {"far beyond", 1000, 0, "Kestrel: errorcode 1000 not known"},
};

TEST(TerminalErrorText, CodesGiveTheirTexts) {
    wLanguage = LANG_ENGLISH_ID;
    for (const TextCase& c : kTextCases)
        EXPECT_EQ(TerminalErrorText("COM1", c.nCode, c.nDetail), c.szExpected) << c.szLabel;
}

// For these codes the detail is a system error number whose message follows on a new line. The
// expected part comes from strerror at run time, so the test does not depend on the C library's
// wording. Codes 39 and 32 also name the port, 7 and 36 do not.
TEST(TerminalErrorText, SystemRowsAppendTheSystemMessage) {
    wLanguage = LANG_ENGLISH_ID;
    std::string sNoFile = std::string("\n") + std::strerror(2);
    EXPECT_EQ(TerminalErrorText("COM3", 39, 2), "Kestrel: Error in CreateFile (COM3)" + sNoFile);
    EXPECT_EQ(TerminalErrorText("COM3", 32, 2), "KsDoOutput: Error in WriteFile (COM3)" + sNoFile);
    EXPECT_EQ(TerminalErrorText("COM3", 7, 2), "Kestrel: EscapeCom failed." + sNoFile);
    EXPECT_EQ(TerminalErrorText("COM3", 36, 2), "Kestrel: Error in SetCommMask" + sNoFile);
    // A text that fills the 511 characters leaves no room for the system part.
    std::string sName(600, 'n');
    // The words before the name take 30 characters, so at most 481 of the 600 n's fit. The missing
    // line break shows that nothing of the system message was added.
    std::string s = TerminalErrorText(sName.c_str(), 39, 2);
    EXPECT_EQ(s.size(), 511u);
    EXPECT_EQ(s.find('\n'), std::string::npos);
}

// The numbers have gaps: 4, 5, 16, 48, 53 and 54 are left out. Code 5 is the "no such row" case of
// the table above.
const int kListedCodes[] = {1,  2,  3,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 17, 18, 19, 20,
                            21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,
                            38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 49, 50, 51, 52, 55};

TEST(TerminalErrorText, EveryListedCodeHasItsOwnTextInBothLanguages) {
    for (WORD wLang : {LANG_ENGLISH_ID, LANG_GERMAN_ID}) {
        wLanguage = wLang;
        for (int nCode : kListedCodes) {
            std::string s = TerminalErrorText("COM1", nCode, 5);
            EXPECT_FALSE(s.empty()) << nCode;
            EXPECT_NE(s, TerminalErrorText("COM1", 5, 0)) << nCode;
        }
    }
    wLanguage = LANG_GERMAN_ID;
    EXPECT_EQ(TerminalErrorText("COM1", 26, 5),
              "Kestrel: Fehlermeldung beim Senden (5-OS_SEND_FILE). Abgebrochen.");
    // wLanguage is global and outlives the test, so English is put back for tests that do not set
    // it themselves. EXPECT_EQ carries on after a mismatch, so this line is reached either way.
    wLanguage = LANG_ENGLISH_ID;
}

// The conversions of a text, in order: a German text must take the same arguments.
std::string Conversions(const char* sz) {
    // Width, precision and the l stay with the letter: "%d of %5.2lf" gives "d 5.2lf ". Texts may
    // therefore differ in wording but not in the type, format or order of their arguments.
    std::string s;
    for (const char* p = sz; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        // The test of *p comes first because strchr also finds the terminating zero of its set, so
        // the loop would otherwise run past the end of the text.
        while (*p && std::strchr("0123456789.-l", *p))
            s += *p++;
        // For "%%" this takes the second percent sign, so it is not read as the start of another
        // conversion.
        if (*p) s += *p;
        s += ' ';
    }
    return s;
}

TEST(TerminalErrorText, GermanTextsTakeTheSameArguments) {
    std::vector<UINT> ids;
    // The three ranges hold 32, 115 and 5 ids, 152 together. Not every id has a text, so those
    // without an English one are skipped below.
    for (UINT u = 61789; u <= 61820; ++u)
        ids.push_back(u);
    for (UINT u = 61891; u <= 62005; ++u)
        ids.push_back(u);
    for (UINT u = 62033; u <= 62037; ++u)
        ids.push_back(u);
    int nChecked = 0;
    for (UINT u : ids) {
        const char* szEnglish = FindStringResource(u, LANG_ENGLISH_ID);
        if (!szEnglish) continue;
        const char* szGerman = FindStringResource(u, LANG_GERMAN_ID);
        // Stops the test here, since Conversions reads through the pointer.
        ASSERT_NE(szGerman, nullptr) << u;
        EXPECT_EQ(Conversions(szEnglish), Conversions(szGerman)) << u;
        ++nChecked;
    }
    // Keeps the test from passing because the lookups found nothing: at least 91 pairs must have
    // been compared.
    EXPECT_GT(nChecked, 90);
}

TEST(DialogErrorText, CodesOfTheCommonDialogs) {
    wLanguage = LANG_ENGLISH_ID;
    EXPECT_EQ(DialogErrorText(0xFFFF), "Could not create dialog box");
    EXPECT_EQ(DialogErrorText(1), "lStructSize is invalid");
    EXPECT_EQ(DialogErrorText(4106), "Couldnt create IC ");
    EXPECT_EQ(DialogErrorText(8194), "nSizeMax < nSizeMin ?");
    EXPECT_EQ(DialogErrorText(12291), "Buffer for filename too small (lpstrFile)");
    EXPECT_EQ(DialogErrorText(16385), "A buffer is invalid");
    // The number of an unknown code is printed in hexadecimal without a prefix; in decimal it
    // would read 4660.
    EXPECT_EQ(DialogErrorText(0x1234), "Unknown CommDlgExtendedError 1234.");
}

// Terminal windows inside a frame of their own; message boxes are answered by the hook.
HWND g_hMdiClient = nullptr;
// A window procedure has a fixed signature, so the client handle that DefFrameProc needs comes
// from the global filled in by SetUp.
LRESULT TestFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefFrameProc(hWnd, g_hMdiClient, uMsg, wParam, lParam);
}

class ErrorReport : public ::testing::Test {
  protected:
    // The settings file must be complete and both classes registered before a terminal is opened.
    // The process id in the file name keeps parallel runs apart, and a leftover file is removed
    // before the ports are appended.
    void SetUp() override {
        wLanguage = LANG_ENGLISH_ID;
        bDynamicPortMenu = false;
        std::snprintf(szIniFile, sizeof szIniFile, "%s/kestrel-errors-test-%d.ini",
                      std::filesystem::temp_directory_path().c_str(), GetProcessId());
        std::filesystem::remove(szIniFile);
        ports.AppendTo(szIniFile);
        RegisterWindowClass("KsErrorFrame", TestFrameProc, 0, 0);
        RegisterWindowClass("Kestrel32", KestrelProc, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                            sizeof(void*));
        hTestFrame = CreateFrameWindow("KsErrorFrame", "Frame", 0, nullptr, nullptr);
        ASSERT_NE(hTestFrame, nullptr);
        g_hMdiClient = CreateMdiClient(hTestFrame);
        ASSERT_NE(g_hMdiClient, nullptr);
        // The box is recorded before onBox runs, so inside onBox boxes.size() already counts the
        // box being answered.
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            if (onBox) onBox();
            return IDOK;
        });
    }
    void TearDown() override {
        // The hook captures this, so it has to go before the fixture does.
        SetMessageBoxHook({});
        // TearDown also runs when an ASSERT in SetUp failed, and then there may be no frame.
        if (hTestFrame) DestroyWindow(hTestFrame);
        PumpMessages();
        std::filesystem::remove(szIniFile);
    }
    // A serial terminal COMn.
    HWND OpenTerminal(int n) {
        HWND h = MdiCreateChild(g_hMdiClient, "Kestrel32", "Terminal", n);
        PumpMessages();
        return h;
    }
    HWND hTestFrame = nullptr;
    std::vector<MessageBoxCall> boxes;
    PtyPorts ports;
    std::function<void()> onBox;
};

TEST_F(ErrorReport, BoxNamesTheTerminalAndCarriesTheSystemText) {
    HWND hWnd = OpenTerminal(3);
    ASSERT_NE(hWnd, nullptr);
    PostTerminalError(TerminalOfWindow(hWnd), 39, 2);
    PumpMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].hOwner, hWnd);
    EXPECT_EQ(boxes[0].caption, "Error KESTREL COM3 ");
    EXPECT_EQ(boxes[0].text,
              std::string("Kestrel: Error in CreateFile (COM3)\n") + std::strerror(2));
    EXPECT_EQ(boxes[0].uType, MB_OK | MB_ICONEXCLAMATION);
    // The flag must be down again once the box is answered, or the terminal's next error would be
    // dropped.
    EXPECT_FALSE(TerminalOfWindow(hWnd)->bErrorPending);
}

// Code 20 is queued for COM1, and 21 is dropped because 20 is still pending. COM2 has a flag of
// its own, so its 27 gets through. Code 22, raised during the first box, is dropped as well, which
// leaves two boxes.
TEST_F(ErrorReport, OneReportAtATimePerTerminal) {
    HWND hWnd = OpenTerminal(1);
    HWND hOther = OpenTerminal(2);
    Terminal* t = TerminalOfWindow(hWnd);
    // Reports raised while the box is open are dropped too.
    onBox = [&] {
        // Only during the first box: when the second one, for COM2, comes up, COM1 may report
        // again and 22 would add a box.
        if (boxes.size() == 1) PostTerminalError(t, 22, 0);
    };
    PostTerminalError(t, 20, 0);
    PostTerminalError(t, 21, 0);
    EXPECT_TRUE(t->bErrorPending);
    PostTerminalError(TerminalOfWindow(hOther), 27, 0);
    PumpMessages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Kestrel: No Prompt seen. Aborted.");
    EXPECT_EQ(boxes[1].text, "Kestrel: No (TERMI) seen.");
    EXPECT_EQ(boxes[1].caption, "Error KESTREL COM2 ");

    onBox = nullptr;
    // The same code that was dropped above is now shown, so dropping a report does not block later
    // ones.
    PostTerminalError(t, 21, 0);
    PumpMessages();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "Kestrel: Command echo timed out. Aborted.");
}

TEST_F(ErrorReport, ReportForAClosedWindowShowsNothing) {
    HWND hWnd = OpenTerminal(4);
    PostTerminalError(TerminalOfWindow(hWnd), 20, 0);
    // Destroyed before the messages are pumped, so the report is still queued when its window
    // goes.
    DestroyWindow(hWnd);
    PumpMessages();
    EXPECT_TRUE(boxes.empty());
}

// A terminal without a window has nowhere to queue the report. The pending flag must not stay set
// then, since no box would ever come to clear it.
TEST(PostTerminalError, AReportThatCannotBeQueuedDoesNotBlockTheNext) {
    Terminal* t = AllocTerminal(nullptr);
    ASSERT_NE(t, nullptr);
    PostTerminalError(t, 20, 0);
    EXPECT_FALSE(t->bErrorPending);
    FreeTerminal(t);
}

} // namespace
