// Menu rules for the focused terminal and the help line of the highlighted menu item.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/menu_state.h"
#include "app/startup.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "terminal/terminal.h"

namespace {

// Set by TestFrameProc while a frame is being created and read as the parent of new MDI children,
// so it belongs to the frame created last.
HWND g_hTestMdiClient = nullptr;

LRESULT TestFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_CREATE) {
        // The client must exist before SetUp creates a child in it. Returning -1 from WM_CREATE
        // makes window creation fail, which SetUp then sees as a null frame.
        g_hTestMdiClient = CreateMdiClient(hWnd);
        return g_hTestMdiClient ? 0 : -1;
    }
    return DefFrameProc(hWnd, g_hTestMdiClient, uMsg, wParam, lParam);
}

LRESULT TestChildProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProc(hWnd, uMsg, wParam, lParam);
}

// GetMenuState gives -1 for a missing item, and -1 has the MF_GRAYED bit set. The test for n >= 0
// keeps a missing item from counting as grayed, and the expectation names its id.
bool Grayed(HMENU hMenu, UINT uId) {
    int n = GetMenuState(hMenu, uId, MF_BYCOMMAND);
    EXPECT_GE(n, 0) << "item " << uId << " missing";
    return n >= 0 && (n & MF_GRAYED);
}

// A missing item (-1) would read as checked here, so callers first ask Grayed about the same id,
// which reports it.
bool Checked(HMENU hMenu, UINT uId) {
    return GetMenuState(hMenu, uId, MF_BYCOMMAND) & MF_CHECKED;
}

// Menus loaded as start-up loads them, and a terminal whose window has the focus.
class MenuState : public testing::Test {
  protected:
    void SetUp() override {
        // Window classes outlive a single test, so only the first SetUp registers the pair.
        if (!IsClassRegistered("KsTestFrame")) {
            ASSERT_TRUE(RegisterWindowClass("KsTestFrame", TestFrameProc, 0, 0));
            ASSERT_TRUE(RegisterWindowClass("KsTestChild", TestChildProc, 0, sizeof(void*)));
        }
        // Has to come before the frame is created, because hMenuTerminal is passed to it.
        LoadMenus();
        hTestFrame =
            CreateFrameWindow("KsTestFrame", "test", WS_OVERLAPPEDWINDOW, hMenuTerminal, nullptr);
        ASSERT_NE(hTestFrame, nullptr);
        ShowWindow(hTestFrame, SW_SHOW);
        hChild = MdiCreateChild(g_hTestMdiClient, "KsTestChild", "COM1", 0);
        ASSERT_NE(hChild, nullptr);
        SetFocus(hChild);
        PumpMessages();
        // Menu updates apply only to the terminal that has the focus, see
        // NothingChangesWithoutTheFocus. Without this check a lost focus would show up later as
        // wrong menu states.
        ASSERT_EQ(GetFocus(), hChild);
        t = AllocTerminal(hChild);
        ASSERT_NE(t, nullptr);
        // In the cases below 101 is a serial terminal and 200 a telnet one.
        t->nKind = 101;
        // Records each message box and answers IDOK. The lambda holds a pointer to the fixture, so
        // TearDown has to remove it.
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
    }
    // The hook goes first because it refers to this object, and the frame goes before the menus it
    // was created with. The globals are then set back, since they would otherwise carry over into
    // the next test.
    void TearDown() override {
        SetMessageBoxHook({});
        FreeTerminal(t);
        // Null when a test has already destroyed the frame in order to reload the menus.
        if (hTestFrame) DestroyWindow(hTestFrame);
        PumpMessages();
        ReleaseMenus();
        QGuiApplication::clipboard()->clear();
        wLanguage = LANG_ENGLISH_ID;
        bKioskMode = false;
        bDynamicPortMenu = true;
        bWinsockAvailable = false;
        nPortMenuGuard = 0;
        nHelpContext = 0;
    }
    HWND hTestFrame = nullptr;
    HWND hChild = nullptr;
    Terminal* t = nullptr;
    std::vector<MessageBoxCall> boxes;
};

// Each row sets the state of one terminal and lists the items that must be gray; the other ids in
// the two lists must be enabled. Open telnet grays 211 and lost telnet grays 210, while serial
// grays both. Of 40002 and 40003, serial rows gray 40003 without a server and 40002 once it
// listens or has a client.
TEST_F(MenuState, ConnectionRulesForBusyIdleTelnetSerialAndServer) {
    struct {
        const char* szName;
        int nKind;
        bool bTelnetOpen, bServerClient, bServerListening;
        // The state passed to UpdateTerminalMenus: MF_GRAYED while busy, MF_ENABLED while idle. On
        // an idle serial terminal 40011 is gray and 140 to 142 are enabled; when busy it is the
        // other way round. Both lost telnet rows expect the same items, so there the lost
        // connection outweighs this value.
        UINT uState;
        std::set<UINT> grayed15, grayed45;
    } const cases[] = {
        {"serial idle", 101, false, false, false, MF_ENABLED, {40011, 210, 211, 40003}, {}},
        {"serial busy",
         101,
         false,
         false,
         false,
         MF_GRAYED,
         {140, 141, 142, 210, 211, 40003},
         {140, 141}},
        {"serial listening", 101, false, false, true, MF_ENABLED, {40011, 210, 211, 40002}, {}},
        {"serial serving",
         101,
         false,
         true,
         false,
         MF_ENABLED,
         {140, 141, 142, 40011, 210, 211, 40002},
         {140, 141}},
        {"serial serving busy",
         101,
         false,
         true,
         true,
         MF_GRAYED,
         {140, 141, 142, 40011, 210, 211, 40002},
         {140, 141}},
        {"telnet open idle",
         200,
         true,
         false,
         false,
         MF_ENABLED,
         {40011, 130, 40008, 131, 40002, 40003, 211},
         {130, 131}},
        {"telnet open busy",
         200,
         true,
         false,
         false,
         MF_GRAYED,
         {140, 141, 142, 130, 40008, 131, 40002, 40003, 211},
         {140, 141, 130, 131}},
        {"telnet lost busy",
         200,
         false,
         false,
         false,
         MF_GRAYED,
         {140, 141, 142, 40011, 130, 40008, 131, 40002, 40003, 210},
         {140, 141, 130, 131}},
        {"telnet lost idle",
         200,
         false,
         false,
         false,
         MF_ENABLED,
         {140, 141, 142, 40011, 130, 40008, 131, 40002, 40003, 210},
         {140, 141, 130, 131}},
    };
    const UINT ids15[] = {140, 141, 142, 40011, 130, 40008, 131, 210, 211, 40002, 40003};
    // The context menu is checked for these four ids only, so the second set of a row never names
    // 142 or the server items.
    const UINT ids45[] = {140, 141, 130, 131};
    // Start from the opposite of each expectation so that every item must be set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        for (UINT uId : ids15)
            EnableMenuItem(hMenuTerminal, uId, c.grayed15.count(uId) ? MF_ENABLED : MF_GRAYED);
        for (UINT uId : ids45)
            EnableMenuItem(hMenuContext, uId, c.grayed45.count(uId) ? MF_ENABLED : MF_GRAYED);
        // The rows share one terminal, so each of these fields is written every time, or a value
        // from the previous row would leak in.
        t->nKind = c.nKind;
        t->bTelnetOpen = c.bTelnetOpen;
        t->bServerClient = c.bServerClient;
        t->bServerListening = c.bServerListening;
        UpdateTerminalMenus(t, c.uState);
        for (UINT uId : ids15)
            EXPECT_EQ(Grayed(hMenuTerminal, uId), c.grayed15.count(uId) == 1) << uId;
        for (UINT uId : ids45)
            EXPECT_EQ(Grayed(hMenuContext, uId), c.grayed45.count(uId) == 1) << uId;
    }
}

// While capture is on, 143 is checked and gray and 144 is available. The second half proves that
// the update also takes the check mark away again.
TEST_F(MenuState, CaptureOnAndOff) {
    t->bCaptureOn = true;
    UpdateTerminalMenus(t, MF_ENABLED);
    EXPECT_TRUE(Grayed(hMenuTerminal, 143));
    EXPECT_TRUE(Checked(hMenuTerminal, 143));
    EXPECT_FALSE(Grayed(hMenuTerminal, 144));
    t->bCaptureOn = false;
    UpdateTerminalMenus(t, MF_ENABLED);
    EXPECT_FALSE(Grayed(hMenuTerminal, 143));
    EXPECT_FALSE(Checked(hMenuTerminal, 143));
    EXPECT_TRUE(Grayed(hMenuTerminal, 144));
}

// Copy (160) needs marked text or a saved copy. Paste (161) needs clipboard text and no file
// operation, so the fourth row grays it although the clipboard holds text.
TEST_F(MenuState, MarkedTextAndClipboard) {
    struct {
        const char* szName;
        bool bMarked, bLastCopy, bClipboardText, bFileOperation;
        bool bCopyGrayed, bPasteGrayed;
    } const cases[] = {
        {"nothing", false, false, false, false, true, true},
        {"marked, clipboard text", true, false, true, false, false, false},
        {"clipboard text only", false, false, true, false, true, false},
        {"saved copy while a file is sent", false, true, true, true, false, true},
        {"marked, empty clipboard", true, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        t->bMarking = c.bMarked;
        // The buffer is zero-filled: the row depends on the pointer being set, not on the text
        // behind it. Passing null drops the buffer of the previous row.
        t->lastCopy.pText.reset(c.bLastCopy ? new char[8]() : nullptr);
        // The clipboard is shared by the whole application, so each row sets or clears it instead
        // of relying on what was there.
        if (c.bClipboardText)
            QGuiApplication::clipboard()->setText("dir\r");
        else
            QGuiApplication::clipboard()->clear();
        t->nEngineFlags = ENGINE_DISPLAY | (c.bFileOperation ? ENGINE_FILE_OPERATION : 0);
        UpdateMarkingMenus(t);
        // One call must update the three menus alike.
        for (HMENU hMenu : {hMenuTerminal, hMenuContext, hMenuMarked}) {
            EXPECT_EQ(Grayed(hMenu, 160), c.bCopyGrayed);
            EXPECT_EQ(Grayed(hMenu, 161), c.bPasteGrayed);
        }
        // These items of the fourth popup follow the copy state alone, also in rows where paste
        // differs from it.
        for (UINT uId : {262u, 250u, 253u, 251u, 256u, 252u, 254u, 263u})
            EXPECT_EQ(Grayed(hTerminalPopups[3], uId), c.bCopyGrayed) << uId;
    }
}

TEST_F(MenuState, NothingChangesWithoutTheFocus) {
    HWND hOther = MdiCreateChild(g_hTestMdiClient, "KsTestChild", "COM2", 0);
    ASSERT_NE(hOther, nullptr);
    // Puts the focus back on the first child explicitly, so that the test does not depend on
    // whether creating the second one moved it.
    SetFocus(hChild);
    PumpMessages();
    Terminal* pOther = AllocTerminal(hOther);
    // Values that would show if they were applied: kind 200 grays 130, the busy state below grays
    // 140 and capture grays 143.
    pOther->nKind = 200;
    pOther->bCaptureOn = true;
    pOther->bMarking = true;
    UpdateTerminalMenus(pOther, MF_GRAYED);
    for (UINT uId : {140u, 130u, 143u, 160u})
        EXPECT_FALSE(Grayed(hMenuTerminal, uId)) << uId;
    // The fixture frees only t, so the second terminal has to be freed here.
    FreeTerminal(pOther);
}

TEST_F(MenuState, HelpLineOfPortItems) {
    MenuSelectHelp(0, 103, hTerminalPopups[0]);
    EXPECT_EQ(nHelpContext, 103);
    EXPECT_STREQ(szFrameHelpText, "Serial connection via COM3");
    // The dynamic port menu names the port the item carries; without it the table speaks.
    SetMenuString(hTerminalPopups[0], 103, "ttyUSB&0", MF_BYCOMMAND);
    MenuSelectHelp(0, 103, hTerminalPopups[0]);
    // The ampersand that marks the mnemonic in a menu text is removed from the port name.
    EXPECT_STREQ(szFrameHelpText, "Serial connection via ttyUSB0");
    bDynamicPortMenu = false;
    // The item still carries the changed text, so COM3 can only come from the help table.
    MenuSelectHelp(0, 103, hTerminalPopups[0]);
    EXPECT_STREQ(szFrameHelpText, "Serial connection via COM3");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MenuState, PortItemThatCannotBeReadShowsTheRequest) {
    // With the item gone the lookup by id fails, which leads to the error path.
    ASSERT_TRUE(DeleteMenu(hTerminalPopups[0], 104, MF_BYCOMMAND));
    // Filled beforehand to prove that a failed read empties the buffer instead of leaving old text
    // in it.
    char sz[80] = "stale";
    EXPECT_EQ(PortNameOfMenuItem(104, sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "");
    ASSERT_EQ(boxes.size(), 1u);
    // The box shows the item request itself. The id is printed in hexadecimal: 104 is 0x68.
    EXPECT_EQ(boxes[0].text,
              "cb=48, fType=0x00000000, fState=0x00000000\nwID=68, cch=256\nWINVER=500, data=''");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].uType & MB_ICONMASK, MB_ICONEXCLAMATION);
    // Without a port name the help line falls back to the default text.
    MenuSelectHelp(0, 104, hTerminalPopups[0]);
    EXPECT_STREQ(szFrameHelpText, "Orvex Terminal");
}

// The names for 40016 and 40017 come from global buffers, not from the text of a menu item. An
// empty buffer gives 0 without a message box, unlike the missing item in the test above.
TEST_F(MenuState, PortNamesOfDialAndMoreItems) {
    std::strcpy(szDefaultModemPort, "ttyACM0");
    std::strcpy(szSelectedPort, "ttyUSB3");
    char sz[80];
    EXPECT_EQ(PortNameOfMenuItem(40016, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "ttyACM0");
    EXPECT_EQ(PortNameOfMenuItem(40017, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "ttyUSB3");
    // Also leaves both buffers empty for later tests, since TearDown does not touch them.
    szDefaultModemPort[0] = 0;
    szSelectedPort[0] = 0;
    EXPECT_EQ(PortNameOfMenuItem(40016, sz, sizeof sz), 0);
    EXPECT_TRUE(boxes.empty());
}

// With MF_POPUP the second argument is a position, not an id, so the menu handle matters too:
// position 1 is file transfer in hMenuTerminal but help in hMenuFrame.
TEST_F(MenuState, PopupsSetTheHelpContext) {
    struct {
        HMENU hMenu;
        UINT uPos;
        int nContext;
        const char* szText;
    } const cases[] = {
        {hMenuTerminal, 1, 139, "File transfer between host and target"},
        {hMenuTerminal, 2, 129, "Select COm-parameter, Font,..."},
        {hMenuTerminal, 3, 162, "Execute Orvex commands"},
        {hMenuTerminal, 4, 299, "Arrange and select window(s)"},
        {hMenuTerminal, 5, 309, "Help and copyright"},
        {hMenuFrame, 1, 309, "Help and copyright"},
        {hMenuTerminal, 0, 99, "Open and close connections"},
        {hMenuFrame, 0, 99, "Open and close connections"},
    };
    for (const auto& c : cases) {
        MenuSelectHelp(MF_POPUP, c.uPos, c.hMenu);
        EXPECT_EQ(nHelpContext, c.nContext);
        EXPECT_STREQ(szFrameHelpText, c.szText);
    }
    // An item with no help text of its own shows the default line, not the text left by the last
    // popup.
    MenuSelectHelp(0, 40015, hTerminalPopups[3]);
    EXPECT_STREQ(szFrameHelpText, "Orvex Terminal");
    // For system-menu items the command value itself becomes the help context; SC_MINIMIZE is
    // 0xF020.
    MenuSelectHelp(MF_SYSMENU, static_cast<UINT>(SC_MINIMIZE), hMenuTerminal);
    EXPECT_EQ(nHelpContext, 0xF020);
    EXPECT_STREQ(szFrameHelpText, "Minimise window");
    // Flags of 0xFFFF with a null menu are the Windows signal that the menu was closed. It clears
    // the context and restores the default line.
    MenuSelectHelp(0xFFFF, 0xFFFF, nullptr);
    EXPECT_EQ(nHelpContext, 0);
    EXPECT_STREQ(szFrameHelpText, "Orvex Terminal");
}

TEST_F(MenuState, PortItemsAreRefreshedOncePerMenuSession) {
    // Each 0 -> 1 change of the guard is one refresh of the port items.
    struct Step {
        UINT uFlags, uItem;
        HMENU hMenu;
    };
    // The guard is set by opening popup 0 and stays set for its items and for a repeated opening.
    // It falls at step 4 (another popup) and step 6 (menu closed), so steps 1, 5 and 7 refresh and
    // the guard reads 11101011.
    const Step steps[] = {
        {MF_POPUP, 0, hMenuTerminal}, {0, 103, hTerminalPopups[0]}, {MF_POPUP, 0, hMenuTerminal},
        {MF_POPUP, 1, hMenuTerminal}, {MF_POPUP, 0, hMenuTerminal}, {0xFFFF, 0xFFFF, nullptr},
        {MF_POPUP, 0, hMenuFrame},    {MF_POPUP, 0, hMenuFrame},
    };
    std::string sGuard;
    int nRefreshes = 0;
    for (const Step& s : steps) {
        int nBefore = nPortMenuGuard;
        MenuSelectHelp(s.uFlags, s.uItem, s.hMenu);
        nRefreshes += nBefore == 0 && nPortMenuGuard == 1;
        // The guard is written as one character, which works because it is only ever expected to
        // be 0 or 1.
        sGuard += static_cast<char>('0' + nPortMenuGuard);
    }
    EXPECT_EQ(sGuard, "11101011");
    EXPECT_EQ(nRefreshes, 3);
}

TEST_F(MenuState, KioskModeGraysThePortItemsInBothTerminalPopups) {
    bKioskMode = true;
    // Opening the popup of the frame menu alone must gray the port items in the terminal menu as
    // well.
    MenuSelectHelp(MF_POPUP, 0, hMenuFrame);
    for (UINT uId = 101; uId <= 109; ++uId) {
        EXPECT_TRUE(Grayed(hTerminalPopups[0], uId)) << uId;
        EXPECT_TRUE(Grayed(hFramePopups[0], uId)) << uId;
    }
    // 40017 lies in the same popup but outside 101 to 109, and stays enabled.
    EXPECT_FALSE(Grayed(hFramePopups[0], 40017));
}

TEST_F(MenuState, StartUpMenusGrayTelnetWithoutSocketsAndShowTheDefaultHelp) {
    EXPECT_TRUE(Grayed(hMenuTerminal, 200));
    EXPECT_TRUE(Grayed(hMenuFrame, 200));
    EXPECT_STREQ(szFrameHelpText, "Orvex Terminal");
    EXPECT_EQ(hFramePopups[0], GetSubMenu(hMenuFrame, 0));
    EXPECT_EQ(hContextPopup, GetSubMenu(hMenuContext, 0));
    EXPECT_EQ(hMarkedPopup, GetSubMenu(hMenuMarked, 0));
    // The frame uses hMenuTerminal, so it has to go before the menus are released. The null handle
    // tells TearDown not to destroy it again.
    DestroyWindow(hTestFrame);
    hTestFrame = nullptr;
    ReleaseMenus();
    // Set before LoadMenus, because the state of item 200 is decided while the menus are loaded.
    bWinsockAvailable = true;
    LoadMenus();
    EXPECT_FALSE(Grayed(hMenuTerminal, 200));
    EXPECT_FALSE(Grayed(hMenuFrame, 200));
}

TEST_F(MenuState, GermanMenusAndHelpLine) {
    DestroyWindow(hTestFrame);
    hTestFrame = nullptr;
    ReleaseMenus();
    // Has to be set before LoadMenus, which picks the menu texts by language.
    wLanguage = LANG_GERMAN_ID;
    LoadMenus();
    char sz[64];
    // MF_BYPOSITION makes the 1 an index, so this reads the second entry of the menu bar.
    GetMenuString(hMenuTerminal, 1, sz, sizeof sz, MF_BYPOSITION);
    EXPECT_STREQ(sz, "&Datei");
    MenuSelectHelp(0, 103, hTerminalPopups[0]);
    EXPECT_STREQ(szFrameHelpText, "Serielle Verbindung über COM3");
    MenuSelectHelp(MF_POPUP, 1, hMenuTerminal);
    EXPECT_STREQ(szFrameHelpText, "Dateiübertragung zwischen Host und Zielsystem");
    MenuSelectHelp(0xFFFF, 0xFFFF, nullptr);
    // The default line is the same in both languages.
    EXPECT_STREQ(szFrameHelpText, "Orvex Terminal");
}

} // namespace
