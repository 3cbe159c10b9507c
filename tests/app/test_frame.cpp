/*
 * Drives the frame window with messages and menu commands and checks the terminals it opens, the
 * dialogs it shows and the keys it stores. Each test first writes a settings file of its own, then
 * creates the frame, which reads it and starts terminals through a posted command; closing the
 * frame writes the last terminals and the placement back. Hooks answer message boxes and dialogs
 * from inside the call that opens them, so no user is needed.
 */
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QWidget>

#include "app/app.h"
#include "app/frame.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/dialog.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/socket.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "support/pty_ports.h"
#include "support/test_frame.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

// A terminal class that refuses to close, standing for a terminal that is busy.
LRESULT RefusingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A 0 here means the window does not agree to close.
    if (uMsg == WM_QUERYENDSESSION) return 0;
    return DefMDIChildProc(hWnd, uMsg, wParam, lParam);
}

class Frame : public ::testing::Test {
  protected:
    void SetUp() override {
        // Static, so the classes are registered once although SetUp runs for each test: a class
        // name can be registered only once per process.
        static bool bClasses =
            RegisterKestrelClasses() && RegisterWindowClass("Refusing", RefusingProc, 0, 0);
        ASSERT_TRUE(bClasses);
        dir =
            std::filesystem::temp_directory_path() /
            ("kestrel-frame-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        std::snprintf(szIniFile, sizeof szIniFile, "%s", (dir / "kestrel.ini").c_str());
        ports.AppendTo(szIniFile);
        std::strcpy(szAppTitle, "KESTREL");
        std::strcpy(szVersion, "1.0");
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.caption);
            return IDOK;
        });
        // Globals outlive a test in the same process, so these start from known values.
        bDynamicPortMenu = false;
        bWinsockAvailable = false;
        bDialMode = false;
        nOpenTerminals = 0;
    }
    void TearDown() override {
        // The frame goes first, because closing it writes to the settings file in dir.
        DestroyTestFrame();
        std::filesystem::remove_all(dir);
    }
    void WriteIni(const std::string& sText) {
        // Opening the stream empties the file, so the ports' section is written again each time.
        std::ofstream(szIniFile) << sText << ports.Section();
    }
    // Creates the frame and lets its posted autostart command run.
    void CreateFrame() {
        ASSERT_NE(CreateTestFrame(), nullptr);
        ShowWindow(hFrame, SW_SHOWNORMAL);
        PumpMessages();
        PumpMessages();
    }
    std::vector<std::string> TerminalNames() {
        std::vector<std::string> names;
        // Children that are no terminal, such as the Refusing window, give null and are left out.
        for (HWND h : MdiChildren(hMdiClient))
            if (Terminal* t = TerminalOfWindow(h)) names.push_back(t->szName);
        return names;
    }
    std::string Read(const char* szSection, const char* szKey) {
        char sz[1024];
        GetPrivateProfileString(szSection, szKey, "", sz, sizeof sz, szIniFile);
        return sz;
    }
    std::filesystem::path dir;
    std::vector<std::string> boxes;
    PtyPorts ports;
};

} // namespace

TEST_F(Frame, StartLastOpensTheLastTerminalsInOrderAndQuietly) {
    // STARTLAST takes precedence: COM2 is not opened although its key is set. LastRunVersion
    // equals the fixture's version 1.0, which keeps the news box away; another version would bring
    // it up.
    WriteIni("[Window]\r\nLastRunVersion=1.0\r\n[TERMSTART]\r\nSTARTLAST=1\r\nSTARTCOM2=1\r\n"
             "LastTerminals=COM3;COM1\r\n");
    CreateFrame();
    EXPECT_EQ(TerminalNames(), (std::vector<std::string>{"COM3", "COM1"}));
    for (HWND h : MdiChildren(hMdiClient))
        EXPECT_EQ(TerminalOfWindow(h)->nAutoStart, 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Frame, StartComKeysOpenInNumberOrder) {
    // COM4 comes first in the file, yet COM2 opens first.
    WriteIni("[Window]\nLastRunVersion=1.0\n[TERMSTART]\nSTARTCOM4=1\nSTARTCOM2=1\n"
             "STARTTELNETS=3\n");
    CreateFrame();
    // No socket library: no Telnet terminal opens.
    EXPECT_EQ(TerminalNames(), (std::vector<std::string>{"COM2", "COM4"}));
}

TEST_F(Frame, NewsAppearsOnceAfterAVersionChange) {
    WriteIni("[Window]\nLastRunVersion=0.9\n");
    CreateFrame();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "KSX - News");
    EXPECT_EQ(Read("Window", "LastRunVersion"), "1.0");
    DestroyWindow(hFrame);
    boxes.clear();
    CreateFrame();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Frame, ClosingCollectsLastTerminalsAndStoresPlacement) {
    WriteIni("[Window]\nLastRunVersion=1.0\n");
    CreateFrame();
    // Command 100 + n opens COMn, so 3, 1, 2 sends 103, 101, 102. The stored list keeps that order
    // of opening rather than sorting it.
    for (int n : {3, 1, 2})
        SendMessage(hFrame, WM_COMMAND, 100 + n, 0);
    SendMessage(hFrame, WM_CLOSE, 0, 0);
    EXPECT_EQ(hFrame, nullptr);
    EXPECT_EQ(Read("TERMSTART", "LastTerminals"), "COM3;COM1;COM2");
    WINDOWPLACEMENT wp;
    EXPECT_TRUE(GetPrivateProfileStruct("Window", "Frame", &wp, sizeof wp, szIniFile));
    EXPECT_EQ(wp.showCmd, static_cast<std::uint32_t>(SW_SHOWNORMAL));
    EXPECT_EQ(Read("Window", "Frame_MDI_Max"), "0");
}

TEST_F(Frame, RefusingTerminalKeepsTheFrameOpen) {
    WriteIni("[Window]\nLastRunVersion=1.0\n");
    CreateFrame();
    SendMessage(hFrame, WM_COMMAND, 101, 0);
    // The busy window is opened after COM1, so COM1 has already closed and is in the list when the
    // refusal stops the close.
    HWND hRefusing = MdiCreateChild(hMdiClient, "Refusing", "busy", 0);
    ASSERT_NE(hRefusing, nullptr);
    SendMessage(hFrame, WM_CLOSE, 0, 0);
    ASSERT_NE(hFrame, nullptr);
    EXPECT_TRUE(IsWindow(hRefusing));
    EXPECT_EQ(TerminalNames().size(), 0u);
    // The list keeps collecting: a terminal closed later adds its name.
    SendMessage(hFrame, WM_COMMAND, 105, 0);
    SendMessage(hFrame, WM_COMMAND, 110, 0);
    // WM_MDIDESTROY removes the busy window without asking it. The list is then COM1 from the
    // refused close and COM5 from the later one.
    SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hRefusing), 0);
    DestroyWindow(hFrame);
    EXPECT_EQ(Read("TERMSTART", "LastTerminals"), "COM1;COM5");
}

TEST_F(Frame, MaximizedPlacementRoundTrip) {
    WriteIni("[Window]\nLastRunVersion=1.0\n");
    CreateFrame();
    WINDOWPLACEMENT wp;
    ASSERT_TRUE(GetWindowPlacement(hFrame, &wp));
    // 640 - 40 = 600 is the width to find again. Maximizing must leave this normal rectangle
    // untouched, so both the stored placement and the next frame are held to it.
    wp.rcNormalPosition = {40, 30, 640, 630};
    wp.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(hFrame, &wp);
    ShowWindow(hFrame, SW_SHOWMAXIMIZED);
    PumpMessages();
    SendMessage(hFrame, WM_CLOSE, 0, 0);
    WINDOWPLACEMENT stored;
    ASSERT_TRUE(GetPrivateProfileStruct("Window", "Frame", &stored, sizeof stored, szIniFile));
    EXPECT_EQ(stored.showCmd, static_cast<std::uint32_t>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(stored.rcNormalPosition.right - stored.rcNormalPosition.left, 600);
    CreateFrame();
    EXPECT_TRUE(IsZoomed(hFrame));
    ASSERT_TRUE(GetWindowPlacement(hFrame, &wp));
    EXPECT_EQ(wp.rcNormalPosition.right - wp.rcNormalPosition.left, 600);
}

// Every number a settings file holds is held to the range its dialog allows: too small,
// too large, negative and non-numeric values each give the value in the last column.
TEST_F(Frame, StoredNumbersAreHeldToTheirRanges) {
    struct Case {
        const char* szSection;
        const char* szKey;
        const char* szStored;
        int nUsed;
    };
    // What happens outside a range depends on the key. ServerPort falls back to 2048 below its
    // range (80 as well as -5) but is cut to 65535 above it; ScrollbackLines falls back to 780 for
    // -3. Baud is cut at both ends, and -5 gives the top value just as 4294967295 does, while
    // STARTLAST=4294967295 gives 0, as -1 does for STARTCOM5. Hex is read too: 0x4B00 is 19200.
    const Case cases[] = {
        {"TERMSTART", "STARTTELNETS", "1000", 8},
        {"TERMSTART", "STARTTELNETS", "-5", 0},
        {"TERMSTART", "STARTTELNETS", "x3", 0},
        {"TERMSTART", "STARTTELNETS", "0x7", 7},
        {"TERMSTART", "STARTCOM5", "9", 1},
        {"TERMSTART", "STARTCOM5", "-1", 0},
        {"TERMSTART", "STARTLAST", "4294967295", 0},
        {"COM1", "ServerPort", "70000", 65535},
        {"COM1", "ServerPort", "-5", 2048},
        {"COM1", "ServerPort", "80", 2048},
        {"COM1", "ServerPort", "port", 2048},
        {"COM1", "ServerPort", "4464", 4464},
        {"COM1", "TIME_OUT_FACTOR", "2000000000", 1000},
        {"COM1", "TIME_OUT_FACTOR", "-4", 0},
        {"COM1", "TIME_OUT_FACTOR", "soon", 0},
        {"COM1", "TIME_OUT_FACTOR", "12", 12},
        {"COM1", "TX_AUTO_XON", "-7", 0},
        {"COM1", "TX_AUTO_XON", "5", 1},
        {"COM1", "Emulation", "9", 2},
        {"COM1", "Emulation", "-1", 0},
        {"COM1", "Emulation", "wsa", 0},
        {"COM1", "Emulation", "1", 1},
        {"COM1", "Baud", "4294967295,n,8,1", 16000000},
        {"COM1", "Baud", "-5,n,8,1", 16000000},
        {"COM1", "Baud", "0,n,8,1", 50},
        {"COM1", "Baud", "fast,n,8,1", 50},
        {"COM1", "Baud", "0x4B00,n,8,1", 19200},
        {"COM1", "Baud", "250000,e,7,2", 250000},
        {"COM1", "ScrollbackLines", "1000000000", 100000},
        {"COM1", "ScrollbackLines", "-3", 780},
        {"COM1", "ScrollbackLines", "many", 780},
        {"COM1", "ScrollbackLines", "5000", 5000},
        {"COM1", "SendIndex", "99", 10},
        {"COM1", "SendIndex", "-3", 1},
        {"COM1", "SendIndex", "x", 1},
        {"COM1", "SendIndex", "4", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.szKey) + "=" + c.szStored);
        WriteIni(std::string("[Window]\nLastRunVersion=1.0\n[") + c.szSection + "]\n" + c.szKey +
                 "=" + c.szStored + "\n");
        CreateFrame();
        // No row expects -1, so a TERMSTART key missing from szKeys fails.
        int nUsed = -1;
        if (std::strcmp(c.szSection, "TERMSTART") == 0) {
            // szKeys and nIndex run in step: each key's place in nAutoStartKeys stands at the same
            // position.
            const char* szKeys[] = {"STARTCOM5", "STARTTELNETS", "STARTLAST"};
            const int nIndex[] = {4, 9, 10};
            for (int i = 0; i < 3; ++i)
                if (std::strcmp(c.szKey, szKeys[i]) == 0) nUsed = nAutoStartKeys[nIndex[i]];
        } else {
            SendMessage(hFrame, WM_COMMAND, 101, 0);
            std::vector<HWND> children = MdiChildren(hMdiClient);
            ASSERT_EQ(children.size(), 1u);
            Terminal* t = TerminalOfWindow(children[0]);
            // The port may open only after the command has returned, so messages are pumped until
            // then; the values are read from the open terminal.
            ASSERT_TRUE(PumpUntil([t] { return t->bPortOpen; }));
            std::string sKey = c.szKey;
            // The server port is held in network byte order and is turned back for the comparison.
            // The last branch takes any key not named above it, so a row with a new key needs a
            // branch of its own.
            nUsed = sKey == "ServerPort"        ? NetToHost16(t->wServerPort)
                    : sKey == "TIME_OUT_FACTOR" ? t->nTimeOutFactor
                    : sKey == "TX_AUTO_XON"     ? t->nTxAutoXon
                    : sKey == "Baud"            ? static_cast<int>(t->dcb.BaudRate)
                    : sKey == "ScrollbackLines" ? t->nScrollbackRows
                    : sKey == "SendIndex"       ? t->fileKinds[FILE_KIND_SEND].nFilterIndex
                                                : t->nEmulationKind;
        }
        EXPECT_EQ(nUsed, c.nUsed);
        // The next row needs a new frame, since the settings are read when one is created.
        DestroyWindow(hFrame);
        PumpMessages();
    }
}

// A stored font or placement of any size gives a window on the screen.
TEST_F(Frame, StoredPlacementsAndFontsStayOnTheScreen) {
    RECT rcWork;
    ASSERT_TRUE(GetWorkArea(&rcWork));
    WriteIni("[Window]\nLastRunVersion=1.0\n");
    struct Case {
        RECT rc;
    };
    // The rows are larger than the screen, beyond it on both sides, to its right, to its left, and
    // the full 32-bit range, whose width of 4294967295 does not fit a signed 32-bit number.
    const Case cases[] = {
        {{0, 0, 60000, 40000}},
        {{-1000000000, -1000000000, 1000000000, 1000000000}},
        {{1000000000, 1000000000, 1000000400, 1000000300}},
        {{-5000, 10, -4000, 300}},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
    };
    // An empty or inverted rectangle does not count as inside, so cutting a far-off window down to
    // nothing would fail.
    auto Inside = [&](const RECT& r, const RECT& area) {
        return r.left >= area.left && r.top >= area.top && r.right <= area.right &&
               r.bottom <= area.bottom && r.right > r.left && r.bottom > r.top;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rc.left) + "," + std::to_string(c.rc.top));
        WINDOWPLACEMENT wp;
        wp.showCmd = SW_SHOWNORMAL;
        wp.rcNormalPosition = c.rc;
        ASSERT_TRUE(WritePrivateProfileStruct("Window", "Frame", &wp, sizeof wp, szIniFile));
        ASSERT_TRUE(WritePrivateProfileStruct("COM1", "Frame", &wp, sizeof wp, szIniFile));
        LOGFONT lf;
        // The same extreme numbers serve as the font's height and width.
        lf.lfHeight = c.rc.right;
        lf.lfWidth = c.rc.bottom;
        // The face name is filled to its last byte and has no closing zero; the check below wants
        // one in the font in use.
        std::memset(lf.lfFaceName, 'x', sizeof lf.lfFaceName);
        ASSERT_TRUE(WritePrivateProfileStruct("COM1", "Font", &lf, sizeof lf, szIniFile));
        CreateFrame();
        ASSERT_TRUE(GetWindowPlacement(hFrame, &wp));
        EXPECT_TRUE(Inside(wp.rcNormalPosition, rcWork))
            << wp.rcNormalPosition.left << "," << wp.rcNormalPosition.top << ","
            << wp.rcNormalPosition.right << "," << wp.rcNormalPosition.bottom << " in "
            << rcWork.right << "x" << rcWork.bottom;
        SendMessage(hFrame, WM_COMMAND, 101, 0);
        std::vector<HWND> children = MdiChildren(hMdiClient);
        ASSERT_EQ(children.size(), 1u);
        Terminal* t = TerminalOfWindow(children[0]);
        ASSERT_TRUE(PumpUntil([t] { return t->bPortOpen; }));
        ASSERT_TRUE(GetWindowPlacement(children[0], &wp));
        // A child's position counts from the MDI client area, so its limits start at 0,0 and only
        // the work area's size is used.
        EXPECT_TRUE(Inside(wp.rcNormalPosition,
                           {0, 0, rcWork.right - rcWork.left, rcWork.bottom - rcWork.top}));
        const LOGFONT& used = t->lfFont;
        // A font height may be negative, so its size is what is limited.
        EXPECT_LE(std::abs(used.lfHeight), 144);
        EXPECT_LE(std::abs(used.lfWidth), 144);
        EXPECT_EQ(used.lfFaceName[sizeof used.lfFaceName - 1], 0);
        SendMessage(hFrame, WM_CLOSE, 0, 0);
        PumpMessages();
    }
}

// The hook plays the user while SendMessage waits in the dialog, so the checks after it see the
// keys already written. 12 Telnet terminals bring the box, and its Retry answer keeps the dialog
// open; abc brings no box and is stored as 0.
TEST_F(Frame, AutostartDialogValidatesAndWritesTheKeys) {
    WriteIni("[Window]\nLastRunVersion=1.0\n[TERMSTART]\nSTARTLAST=1\nSTARTCOM2=1\n");
    CreateFrame();
    int nBoxes = 0;
    SetMessageBoxHook([&](const MessageBoxCall& c) {
        ++nBoxes;
        EXPECT_EQ(c.text, "Telnet out of range 0...8 !\n12 is not supported.");
        return IDRETRY;
    });
    bool bDisabledWithValues = false;
    SetDialogHook([&](HWND hDlg, int nTemplate) {
        ASSERT_EQ(nTemplate, 127);
        // STARTLAST disables the choices but keeps their values.
        bDisabledWithValues = !IsDlgItemEnabled(hDlg, 1004) && IsDlgButtonChecked(hDlg, 1004);
        // 1019 is the STARTLAST choice; switching it off enables the others. 1004 belongs to
        // STARTCOM2 and 1006 to STARTCOM4, as the keys read at the end show.
        PressDlgButton(hDlg, 1019);
        EXPECT_TRUE(IsDlgItemEnabled(hDlg, 1004));
        TypeDlgItemText(hDlg, 1021, "12");
        PressDlgButton(hDlg, IDOK); // Retry: the dialog stays
        PressDlgButton(hDlg, 1006);
        TypeDlgItemText(hDlg, 1021, "abc");
        PressDlgButton(hDlg, IDOK);
    });
    SendMessage(hFrame, WM_COMMAND, 40004, 0);
    // The hook refers to locals of this test and must not outlive them.
    SetDialogHook({});
    EXPECT_TRUE(bDisabledWithValues);
    EXPECT_EQ(nBoxes, 1);
    EXPECT_EQ(Read("TERMSTART", "STARTCOM2"), "1");
    EXPECT_EQ(Read("TERMSTART", "STARTCOM4"), "1");
    EXPECT_EQ(Read("TERMSTART", "STARTCOM1"), "0");
    EXPECT_EQ(Read("TERMSTART", "STARTTELNETS"), "0");
    EXPECT_EQ(Read("TERMSTART", "STARTLAST"), "0");
}

TEST_F(Frame, AboutShowsTheVersionAndDisablesEmptyLinks) {
    WriteIni("[Window]\nLastRunVersion=1.0\n[Maker]\nWebPage=https://example.org/kestrel\n");
    CreateFrame();
    std::string sVersion;
    // Both start with the opposite of what is expected, so the test fails if the hook never runs.
    bool bWeb = false, bMail = true;
    SetDialogHook([&](HWND hDlg, int) {
        char sz[128];
        GetDlgItemText(hDlg, 1062, sz, sizeof sz);
        sVersion = sz;
        bWeb = IsDlgItemEnabled(hDlg, 1065);
        bMail = IsDlgItemEnabled(hDlg, 1066);
        // Ends the dialog; until then the SendMessage below does not return.
        PressDlgButton(hDlg, IDOK);
    });
    SendMessage(hFrame, WM_COMMAND, 310, 0);
    SetDialogHook({});
    EXPECT_EQ(sVersion, "KSX, Version 1.0, RELEASE");
    EXPECT_TRUE(bWeb);
    EXPECT_FALSE(bMail);
}

TEST_F(Frame, KioskModeCutsTheMenusAndRefusesToClose) {
    // Harmless stand-ins for the desktop commands; the log-off leaves a trace file.
    std::string sTrace = (dir / "logged-off").string();
    WriteIni("[Window]\nLastRunVersion=1.0\n[Kiosk]\nShellKillCommand=/bin/true\n"
             "LogoffCommand=/usr/bin/touch " +
             sTrace + "\n");
    LoadMenus();
    // Set before the frame is created, which cuts the menus. The fixture does not reset this flag,
    // so the test switches it off again itself and releases the cut menus.
    bKioskMode = true;
    CreateFrame();
    std::vector<std::string> items;
    for (int i = 0; i < GetMenuItemCount(hTerminalPopups[0]); ++i) {
        char sz[64];
        GetMenuString(hTerminalPopups[0], static_cast<UINT>(i), sz, sizeof sz, MF_BYPOSITION);
        // Entries without text, such as separators, are skipped.
        if (sz[0]) items.push_back(sz);
    }
    EXPECT_EQ(GetMenuItemCount(hMenuTerminal), 1);
    for (const char* szGone :
         {"&Telnet...", "&Remote serial...", "&Autostart...", "&More...", "&Close", "&Live-Update"})
        EXPECT_EQ(std::find(items.begin(), items.end(), szGone), items.end()) << szGone;
    EXPECT_NE(std::find(items.begin(), items.end(), "&End Kestrel"), items.end());
    SendMessage(hFrame, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_NE(hFrame, nullptr);
    // Command 119 runs the log-off command, as the trace file shows, and leaves the frame open.
    SendMessage(hFrame, WM_COMMAND, 119, 0);
    EXPECT_NE(hFrame, nullptr);
    EXPECT_TRUE(std::filesystem::exists(sTrace));
    EXPECT_TRUE(boxes.empty());
    bKioskMode = false;
    DestroyWindow(hFrame);
    ReleaseMenus();
}

// The frame and every terminal window show the icon the desktop entry names.
TEST_F(Frame, FrameAndTerminalsShowKestrelsIcon) {
    WriteIni("[Window]\nLastRunVersion=1.0\n");
    CreateFrame();
    SendMessage(hFrame, WM_COMMAND, 101, 0);
    ASSERT_EQ(TerminalNames().size(), 1u);
    for (int nSize : {16, 32, 48}) {
        QImage packaged(
            QString::fromUtf8(KS_SOURCE_DIR "/packaging/icons/kestrel-%1.png").arg(nSize));
        ASSERT_FALSE(packaged.isNull()) << nSize;
        // Both images are brought to one format, so that the comparison is about pixels alone.
        packaged = packaged.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (HWND h : {hFrame, MdiChildren(hMdiClient).front()}) {
            QImage shown = WidgetOfWindow(h)->windowIcon().pixmap(nSize).toImage();
            EXPECT_EQ(shown.size(), packaged.size()) << nSize;
            EXPECT_TRUE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied) == packaged)
                << nSize;
        }
    }
}
