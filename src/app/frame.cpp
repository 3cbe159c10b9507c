// KsFrameProc: the MDI frame. It opens terminals for menu commands and at start-up,
// arranges and closes them, remembers its placement and the terminals open at the end,
// drives the program-wide timer and watches for serial ports that come and go.
#include "app/frame.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/menu_state.h"
#include "app/news.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/shell_dialogs.h"
#include "app/timers.h"
#include "kiosk/kiosk.h"
#include "net/host_list.h"
#include "net/remote_serial.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/keyboard_state.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/paint.h"
#include "platform/port_enum.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/window.h"
#include "serial/port_menu.h"
#include "terminal/terminal.h"
#include "update/live_update.h"

bool bChildrenMaximized = false;
std::string sLastTerminals;
bool bCollectLastTerminals = false;
bool bAutostartRunning = false;
bool bPortArrivalSeen = false;
bool bPortsAdded = false;
int nAutoStartKeys[AUTOSTART_KEYS];
StatusBar frameBar;
int nFrameHelpField = -1;
int nFrameCapsField = -1;
int nFrameNumField = -1;
int nFrameClockField = -1;

namespace {

// The index is the meaning: Autostart reads entries 0 to 8 as COM ports 1 to 9, and the two KEY_
// constants below name entries 9 and 10. A new key must keep these places and raise
// AUTOSTART_KEYS.
const char* const kAutoStartKeyNames[AUTOSTART_KEYS] = {
    "STARTCOM1", "STARTCOM2", "STARTCOM3", "STARTCOM4",    "STARTCOM5", "STARTCOM6",
    "STARTCOM7", "STARTCOM8", "STARTCOM9", "STARTTELNETS", "STARTLAST"};
constexpr int KEY_STARTTELNETS = 9;
// The Autostart dialog's range of the Telnet count.
constexpr int MAX_AUTOSTART_TELNETS = 8;
constexpr int KEY_STARTLAST = 10;

// With no stored placement the window stays as it was created. Otherwise the stored rectangle is
// applied in the normal state first, so that a maximized frame still has a proper size to return
// to.
void RestorePlacement(HWND hWnd) {
    WINDOWPLACEMENT wp;
    if (!GetPrivateProfileStruct("Window", "Frame", &wp, sizeof wp, szIniFile)) return;
    std::uint32_t nShow = wp.showCmd;
    wp.length = sizeof wp;
    wp.flags = 0;
    wp.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(hWnd, &wp);
    // Posted, so the frame is maximized through KsFrameProc only after WM_CREATE has returned.
    if (nShow == SW_SHOWMAXIMIZED) PostMessage(hWnd, WM_FRAME_SHOW, SW_SHOWMAXIMIZED, 0);
}

HPORTMONITOR hPortMonitor = nullptr;

int bCapsOn = 0;
int bNumOn = 0;

// Touches the field only when the state differs from the one last shown. A state of 0 or below
// counts as off, 1 as on; the start value 0 matches the inactive fields that CreateFrameStatusBar
// sets up.
void RefreshLockField(StatusBar* pBar, int nField, int nState, int* pbShown, const char* szText) {
    if (!pBar || nField < 0) return;
    if (nState <= 0 && *pbShown != 0) {
        *pbShown = 0;
        SetStatusText(pBar, nField, szText, SBS_USED | SBS_INACTIVE);
    } else if (nState == 1 && *pbShown != 1) {
        *pbShown = 1;
        SetStatusText(pBar, nField, szText, SBS_USED);
    }
}

// Kiosk mode ends the desktop shell and cuts the menus down to the terminal items the
// operator may use.
void StartKiosk(HWND hWnd) {
    KillShell();
    for (HMENU hMenu : {hMenuFrame, hMenuTerminal}) {
        if (!hMenu) continue;
        for (UINT uId : {40010u, 200u, static_cast<UINT>(CMD_REMOTE_SERIAL), 40004u, 40017u})
            DeleteMenu(hMenu, uId, MF_BYCOMMAND);
    }
    if (hMenuTerminal) {
        DeleteMenu(hMenuTerminal, 110, MF_BYCOMMAND);
        // Counts down because each deletion moves the later items up by one; going upwards would
        // skip every second popup. Position 0 stays. The cleared handles matter too: Enable and
        // MenuSelectHelp pass over null popups.
        for (int nPos = 5; nPos >= 1; --nPos) {
            DeleteMenu(hMenuTerminal, static_cast<UINT>(nPos), MF_BYPOSITION);
            hTerminalPopups[nPos] = nullptr;
        }
    }
    RemoveSystemMenu(hWnd);
}

// Must run before OnSize and before any text is set, since the field numbers stored here are what
// the other functions write to. The clock shows a placeholder until OnTimer brings the first time.
void CreateFrameStatusBar(HWND hWnd) {
    InitStatusBar(&frameBar, hWnd, &statusMetrics);
    nFrameHelpField = AddStatusField(&frameBar, 20);
    nFrameCapsField = AddStatusField(&frameBar, 4);
    nFrameNumField = AddStatusField(&frameBar, 3);
    // Twelve characters, not ten: the date and time must fit in the proportional font.
    nFrameClockField = AddStatusField(&frameBar, 12);
    SetStatusText(&frameBar, nFrameHelpField, nullptr, SBS_USED);
    SetStatusText(&frameBar, nFrameCapsField, "CAPS", SBS_USED | SBS_INACTIVE);
    SetStatusText(&frameBar, nFrameNumField, "NUM", SBS_USED | SBS_INACTIVE);
    SetStatusText(&frameBar, nFrameClockField, "00:00", SBS_USED);
}

void OnSize(HWND hWnd) {
    RECT rc;
    GetClientRect(hWnd, &rc);
    // The layout comes first because it sets rcBar, which gives both the tooltip its area and the
    // MDI client its lower edge.
    LayoutStatusBar(&frameBar, &rc);
    // The tooltip over the status bar names the program and its version.
    char szTip[MAX_PATH_LEN + 260];
    std::snprintf(szTip, sizeof szTip, "%s %s", szAppTitle, szVersion);
    SetToolTip(hWnd, &frameBar.rcBar, szTip);
    // The client can still be null here, as OnCreate restores the placement before it creates the
    // client.
    if (hMdiClient)
        MoveWindow(hMdiClient, rc.left, rc.top, rc.right - rc.left, frameBar.rcBar.top - rc.top);
}

void OnPaint(HWND hWnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    if (!hdc) return;
    PaintStatusBar(&frameBar, hdc);
    EndPaint(hWnd, &ps);
}

void OnTimer() {
    RunTickSlots();
    // The frame polls the lock keys itself only while no terminal is open.
    if (nOpenTerminals < 1) {
        RefreshCapsField(&frameBar, nFrameCapsField);
        RefreshNumField(&frameBar, nFrameNumField);
    }
    DWORD dwNow = GetTickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000300 it is 0x400, or 1024 ms, and the clock is refreshed.
    if (dwNow - dwLastClockTick >= 1000) {
        char szClock[80];
        if (FormatLocalTime("%Y-%m-%d %H:%M:%S", szClock, sizeof szClock))
            SetStatusText(&frameBar, nFrameClockField, szClock, SBS_USED);
        dwLastClockTick = dwNow;
    }
}

// The order matters: the status bar exists before anything is laid out, the kiosk cuts come before
// the MDI client, and the layout is repeated once the client exists. Terminals are opened only
// later, by the posted command 40005.
LRESULT OnCreate(HWND hWnd) {
    bPortsAdded = false;
    CreateFrameStatusBar(hWnd);
    ReadHostList();
    RestorePlacement(hWnd);
    bChildrenMaximized = GetPrivateProfileInt("Window", "Frame_MDI_Max", 0, szIniFile) != 0;
    // Without the timer the frame only lets the user end the program.
    if (!StartTimerService(hWnd)) return 1;
    // In kiosk mode StartKiosk removes this item itself.
    if (!bLiveUpdateEnabled && !bKioskMode && hMenuFrame)
        DeleteMenu(hMenuFrame, 40010, MF_BYCOMMAND);
    if (bKioskMode) StartKiosk(hWnd);
    hMdiClient = CreateMdiClient(hWnd);
    if (!hMdiClient) return -1;
    // Without udev the port list is only rebuilt at start; the program works on.
    hPortMonitor = StartPortMonitor(hWnd);
    OnSize(hWnd);
    bPortsAdded = true;
    // In dial mode the keys keep their zeros, as Autostart returns before it looks at them.
    // STARTTELNETS is a count up to 8, the others are switches of 0 or 1.
    if (!bDialMode)
        for (int i = 0; i < AUTOSTART_KEYS; ++i)
            nAutoStartKeys[i] =
                GetProfileIntInRange("TERMSTART", kAutoStartKeyNames[i], 0, 0,
                                     i == KEY_STARTTELNETS ? MAX_AUTOSTART_TELNETS : 1, szIniFile);
    SetWindowText(hWnd, szAppTitle);
    SetFocus(hWnd);
    char szList[1000];
    GetPrivateProfileString("TERMSTART", "LastTerminals", "", szList, sizeof szList, szIniFile);
    sLastTerminals = szList;
    // Posted rather than sent, so that Autostart and its message box run from the message loop and
    // not in the middle of WM_CREATE.
    PostMessage(hWnd, WM_COMMAND, 40005, 0);
    return 0;
}

// Opens every entry of "LastTerminals": an entry followed by ";" always, the last one
// only when it is not empty.
void OpenLastTerminals() {
    // Works on a copy, so the positions found stay valid even if sLastTerminals changes while
    // windows are being opened. "COM1;COM2" opens two terminals; "COM1;;" opens COM1 and one with
    // an empty name, but nothing for the empty rest.
    std::string sList = sLastTerminals;
    std::size_t nStart = 0;
    for (;;) {
        std::size_t nEnd = sList.find(';', nStart);
        std::string sEntry = sList.substr(nStart, nEnd == std::string::npos ? nEnd : nEnd - nStart);
        if (nEnd != std::string::npos || !sEntry.empty()) {
            // Selector 39917 stands for the port named in szSelectedPort, so the name must be set
            // before each call. The precision of 516 leaves room for the terminating null; the 1
            // in the high word marks an automatic start.
            std::snprintf(szSelectedPort, sizeof szSelectedPort, "%.516s", sEntry.c_str());
            OpenTerminal(39917 | (1 << 16));
        }
        if (nEnd == std::string::npos) break;
        nStart = nEnd + 1;
    }
}

void Autostart(LPARAM lParam) {
    char szLastRun[256];
    GetPrivateProfileString("Window", "LastRunVersion", "0", szLastRun, sizeof szLastRun,
                            szIniFile);
    if (std::strcmp(szLastRun, szVersion) != 0) {
        // Written before the box is shown, so the news appears once for each change of version. A
        // missing entry reads as "0" and so normally counts as a change.
        WritePrivateProfileString("Window", "LastRunVersion", szVersion, szIniFile);
        ShowNews(hFrame);
    }
    if (bDialMode) {
        bAutostartRunning = false;
        OpenTerminal(KIND_DIAL | (static_cast<int>(LOWORD(static_cast<WPARAM>(lParam))) << 16));
        return;
    }
    // While this is set, OpenTerminal leaves bChildrenMaximized alone, so the value from the ini
    // file holds for the whole batch instead of following the first window opened.
    bAutostartRunning = true;
    // A remembered list takes precedence: when it is used, the single COM and Telnet keys are
    // ignored.
    if (nAutoStartKeys[KEY_STARTLAST] && !sLastTerminals.empty()) {
        OpenLastTerminals();
    } else {
        // Goes through OnCommand like a menu choice, with 1 as the autostart value. STARTCOM3
        // sends command 103, which becomes OpenTerminal(3 | 65536).
        for (int n = 1; n <= 9; ++n)
            if (nAutoStartKeys[n - 1]) SendMessage(hFrame, WM_COMMAND, 100 + n, 1);
        if (bWinsockAvailable)
            for (int i = nAutoStartKeys[KEY_STARTTELNETS]; i >= 1; --i)
                SendMessage(hFrame, WM_COMMAND, 200, i);
    }
    bAutostartRunning = false;
}

void CloseAllTerminals() {
    // MdiChildren hands back a list of its own, so children can be destroyed during the loop. A
    // child that answers WM_QUERYENDSESSION with 0 is not destroyed, and OnClose checks for such
    // windows afterwards.
    for (HWND hChild : MdiChildren(hMdiClient)) {
        SendMessage(hMdiClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(hChild), 0);
        if (SendMessage(hChild, WM_QUERYENDSESSION, 0, 0))
            SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hChild), 0);
    }
    nOpenTerminals = 0;
}

// German users get the German page when it is installed, everyone else the English one.
void ShowHelp(HWND hWnd, const char* szPage) {
    std::string sDocDir = std::string(szExeDir) + "../share/doc/kestrel/";
    std::string sPath = sDocDir + szPage;
    if (wLanguage == 0x0407) {
        std::string sGerman = sDocDir + "de/" + szPage;
        if (IsRegularFile(sGerman.c_str())) sPath = sGerman;
    }
    // A missing German page has already fallen back to the English one, so this reports a page
    // that is absent in both places. The second message is for a page that exists but could not be
    // opened.
    if (!IsRegularFile(sPath.c_str()))
        StringBox(hWnd, 62102, nullptr, MB_ICONEXCLAMATION, sPath.c_str());
    else if (!OpenLocalFile(sPath.c_str()))
        StringBox(hWnd, 65104, nullptr, MB_ICONEXCLAMATION, sPath.c_str());
}

LRESULT OnCommand(HWND hWnd, WPARAM wParam, LPARAM lParam) {
    int nId = LOWORD(wParam);
    // The low word of lParam becomes the high word of the selector. Autostart passes its values
    // this way; the plain menu commands carry 0.
    int nHigh = static_cast<int>(LOWORD(static_cast<WPARAM>(lParam))) << 16;
    if (nId >= 101 && nId <= 109) {
        OpenTerminal((nId - 100) | nHigh);
        return 0;
    }
    switch (nId) {
    case 200: OpenTerminal(100 | nHigh); return 0;
    case CMD_REMOTE_SERIAL: OpenTerminal(CMD_REMOTE_SERIAL | nHigh); return 0;
    case 110: {
        HWND hActive = reinterpret_cast<HWND>(SendMessage(hMdiClient, WM_MDIGETACTIVE, 0, 0));
        // The terminal is asked first and may refuse; only then is it destroyed.
        if (hActive && SendMessage(hActive, WM_QUERYENDSESSION, 0, 0))
            SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hActive), 0);
        return 0;
    }
    case 111: CloseAllTerminals(); return 0;
    case 119:
        // In kiosk mode the exit command ends the user's session instead of closing the frame.
        if (bKioskMode)
            LogOffWindows();
        else
            SendMessage(hWnd, WM_CLOSE, 0, 0);
        return 0;
    case 300:
        if (!bKioskMode) SendMessage(hMdiClient, WM_MDICASCADE, 0, 0);
        return 0;
    case 301:
        if (!bKioskMode) SendMessage(hMdiClient, WM_MDITILE, MDITILE_HORIZONTAL, 0);
        return 0;
    case 302:
        if (!bKioskMode) SendMessage(hMdiClient, WM_MDITILE, MDITILE_VERTICAL, 0);
        return 0;
    case 303:
        if (!bKioskMode) SendMessage(hMdiClient, WM_MDIICONARRANGE, 0, 0);
        return 0;
    case 320:
        if (!bKioskMode) ShowHelp(hWnd, "index.html");
        return 0;
    case 321:
        if (!bKioskMode) ShowHelp(hWnd, "help.html");
        return 0;
    case 310:
        if (!bKioskMode)
            if (const DialogTemplate* p = LoadDialogTemplate(hWnd, 126))
                DialogBoxParam(p, hWnd, AboutDlgProc, 0);
        return 0;
    case 322: return 0;
    case 40004:
        if (const DialogTemplate* p = LoadDialogTemplate(hWnd, 127))
            DialogBoxParam(p, hWnd, AutostartDlgProc, 0);
        return 0;
    case 40005: Autostart(lParam); return 0;
    case 40017:
        // The dialog leaves its choice in szSelectedPort, where selector 39917 looks for it; a
        // cancelled dialog opens nothing.
        if (SelectPort(hWnd)) OpenTerminal(39917 | nHigh);
        return 0;
    case 40010:
        if (bKioskMode)
            KillShell();
        else
            OpenLiveUpdateDialog(hWnd);
        return 0;
    case 40030:
        std::snprintf(szSelectedPort, sizeof szSelectedPort, "%.516s", sLastTerminals.c_str());
        OpenTerminal(39917 | nHigh);
        return 0;
    default: break;
    }
    // Commands not handled above belong to the active terminal. The end is DefWindowProc and not
    // DefFrameProc, because the latter by Win32 rules forwards WM_COMMAND to the active child as
    // well, which would deliver it twice.
    HWND hActive = reinterpret_cast<HWND>(SendMessage(hMdiClient, WM_MDIGETACTIVE, 0, 0));
    if (hActive && IsWindow(hActive)) SendMessage(hActive, WM_COMMAND, wParam, lParam);
    return DefWindowProc(hWnd, WM_COMMAND, wParam, lParam);
}

// Closing starts a new name list and turns collecting on before any terminal goes, so that each
// one closed from here on is recorded through WM_FRAME_TERM_CLOSED.
LRESULT OnClose(HWND hWnd) {
    sLastTerminals.clear();
    bCollectLastTerminals = true;
    WINDOWPLACEMENT wp;
    // The placements must be read before command 111 is sent, because CloseAllTerminals restores
    // the children and a maximized one would no longer be seen as such. A minimized frame is not
    // stored, which keeps the last useful placement.
    if (GetWindowPlacement(hWnd, &wp)) {
        if (wp.showCmd != SW_SHOWMINIMIZED)
            WritePrivateProfileStruct("Window", "Frame", &wp, sizeof wp, szIniFile);
        std::vector<HWND> children = MdiChildren(hMdiClient);
        WINDOWPLACEMENT wpChild;
        if (!children.empty() && GetWindowPlacement(children.front(), &wpChild)) {
            bChildrenMaximized = wpChild.showCmd == SW_SHOWMAXIMIZED;
            WriteProfileInt("Window", "Frame_MDI_Max", bChildrenMaximized, szIniFile);
        }
    }
    SendMessage(hWnd, WM_COMMAND, 111, 0);
    // A terminal that refused to close keeps the frame open too. The next attempt clears the list
    // and collects again.
    if (!MdiChildren(hMdiClient).empty()) return 0;
    DestroyWindow(hWnd);
    return 0;
}

void OnTerminalClosed(const char* szName) {
    // Terminals the user closes while the program goes on running are not remembered.
    if (!bCollectLastTerminals) return;
    if (!sLastTerminals.empty()) sLastTerminals += ";";
    sLastTerminals += szName;
}

// Works in two steps: the arrival of a port only sets flags, and the device tree change that
// follows marks the terminals that lost their port for reopening. A tree change without an earlier
// arrival, as after unplugging, does nothing here.
void OnDeviceChange(WPARAM wParam, LPARAM lParam) {
    if (wParam == DBT_DEVICEARRIVAL && lParam == DBT_DEVTYP_PORT) {
        bPortsAdded = true;
        bPortArrivalSeen = true;
    } else if (wParam == DBT_DEVNODES_CHANGED && bPortArrivalSeen) {
        bPortArrivalSeen = false;
        for (HWND hChild : MdiChildren(hMdiClient))
            if (Terminal* t = TerminalOfWindow(hChild); t && t->bPortLost) t->bAutoReopen = true;
    }
}

} // namespace

void RefreshCapsField(StatusBar* pBar, int nField) {
    RefreshLockField(pBar, nField, GetCapsLockState(), &bCapsOn, "CAPS");
}

void RefreshNumField(StatusBar* pBar, int nField) {
    RefreshLockField(pBar, nField, GetNumLockState(), &bNumOn, "NUM");
}

void OpenTerminal(int nSelector) {
    // A new window takes over the maximized state of the front terminal, so this must be settled
    // before the child is created. With no terminal open, the last known state stays.
    if (!bAutostartRunning) {
        std::vector<HWND> children = MdiChildren(hMdiClient);
        WINDOWPLACEMENT wp;
        if (!children.empty() && GetWindowPlacement(children.front(), &wp))
            bChildrenMaximized = wp.showCmd == SW_SHOWMAXIMIZED;
    }
    HWND hChild = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", nSelector);
    if (hChild) SetFocus(hChild);
}

LRESULT KsFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_CREATE: return OnCreate(hWnd);
    case WM_COMMAND: return OnCommand(hWnd, wParam, lParam);
    case WM_CLOSE: return OnClose(hWnd);
    case WM_FRAME_SHOW: ShowWindow(hWnd, static_cast<int>(wParam)); return 0;
    // The name is copied during the message, so the text behind wParam need not outlive it.
    case WM_FRAME_TERM_CLOSED: OnTerminalClosed(reinterpret_cast<const char*>(wParam)); break;
    case WM_DEVICECHANGE: OnDeviceChange(wParam, lParam); break;
    case WM_SIZE:
        // A minimized frame has no useful client area, so the old layout is kept.
        if (wParam == SIZE_MINIMIZED) break;
        OnSize(hWnd);
        return 0;
    case WM_PAINT: OnPaint(hWnd); return 0;
    case WM_TIMER:
        if (static_cast<int>(wParam) != nTimerId) break;
        OnTimer();
        return 0;
    case WM_KEYDOWN:
        // Only the first key-down after a key-up reads the lock state; auto-repeat of a held key
        // is passed over.
        if (!bKeyDown) {
            if (wParam == VK_CAPITAL) RefreshCapsField(&frameBar, nFrameCapsField);
            if (wParam == VK_NUMLOCK) RefreshNumField(&frameBar, nFrameNumField);
            bKeyDown = 1;
        }
        break;
    case WM_KEYUP: bKeyDown = 0; break;
    case WM_MENUSELECT:
        MenuSelectHelp(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    case WM_SYSCOMMAND:
        // Win32 uses the low four bits of a system command internally, so they are masked off
        // before comparing: 0xF063 still counts as SC_CLOSE, 0xF060.
        if (bKioskMode && ((wParam & 0xFFF0) == SC_CLOSE || (wParam & 0xFFF0) == SC_RESTORE))
            return 0;
        break;
    case WM_DESTROY:
        // Holds the names collected by OnClose. If the window is destroyed without it, the list
        // read at start-up is written back unchanged.
        WritePrivateProfileString("TERMSTART", "LastTerminals", sLastTerminals.c_str(), szIniFile);
        CloseLiveUpdateDialog();
        StopTimerService();
        StopPortMonitor(hPortMonitor);
        hPortMonitor = nullptr;
        FreePortList(&portList);
        DeleteStatusFont(&statusMetrics);
        frameBar = StatusBar{};
        // With -1 here RefreshLockField and SetFrameHelpText leave the bar alone, so a late call
        // cannot write to the emptied one.
        nFrameHelpField = nFrameCapsField = nFrameNumField = nFrameClockField = -1;
        PostQuitMessage(0);
        hFrame = nullptr;
        hMdiClient = nullptr;
        return 0;
    default: break;
    }
    return DefFrameProc(hWnd, hMdiClient, uMsg, wParam, lParam);
}
