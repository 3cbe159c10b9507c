#include "terminal/connection.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/timers.h"
#include "emulation/emulation.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/socket.h"
#include "platform/window.h"
#include "serial/com_port.h"
#include "serial/com_settings.h"
#include "serial/port_discovery.h"
#include "serial/transmit.h"
#include "target/command_executor.h"
#include "target/error_codes.h"
#include "target/file_dialogs.h"
#include "target/operating_command.h"
#include "target/target_commands.h"
#include "terminal/capture.h"
#include "terminal/font.h"
#include "terminal/mouse.h"
#include "terminal/paint_text.h"
#include "terminal/screen_ring.h"
#include "terminal/throttle.h"

namespace {

constexpr int TITLE_LEN = 512;
constexpr UINT CMD_START_SERVER = 40002;
constexpr int XON_TICKS_PER_FACTOR = 60;
constexpr BYTE BLINK_TICKS = 5; // a blink step every 500 ms

int ReadInt(const char* szSection, const char* szKey, int nDefault) {
    return static_cast<int>(GetPrivateProfileInt(szSection, szKey, nDefault, szIniFile));
}

void SetTitle(Terminal* t) {
    char szFormat[256];
    char szDefault[TITLE_LEN];
    char szTitle[TITLE_LEN];
    LoadLocalizedString(61883, szFormat, sizeof szFormat);
    std::snprintf(szDefault, sizeof szDefault, szFormat, t->szName);
    GetPrivateProfileString(t->szName, "Name", szDefault, szTitle, sizeof szTitle, szIniFile);
    SetWindowText(t->hWnd, szTitle);
}

void ReadTerminalKeys(Terminal* t, int nPort) {
    const char* s = t->szName;
    GetPrivateProfileString(s, "ModemInitString", "", t->szModemInitString,
                            sizeof t->szModemInitString, szIniFile);
    t->nTimeOutFactor = ReadInt(s, "TIME_OUT_FACTOR", 4);
    t->nTxAutoXon = ReadInt(s, "TX_AUTO_XON", 1);
    char szBaud[80];
    GetPrivateProfileString(s, "Baud", DEFAULT_COM_SETTINGS, szBaud, sizeof szBaud, szIniFile);
    // The mode string has 80 bytes; a longer one is cut.
    std::string sMode = std::string(s) + ":" + szBaud;
    std::snprintf(t->szComSettings, sizeof t->szComSettings, "%.79s", sMode.c_str());
    ComFlagKeys keys;
    keys.nRts = ReadInt(s, "RTS", 1);
    keys.nDtr = ReadInt(s, "DTR", 1);
    keys.nTxXon = ReadInt(s, "TXXON", 1);
    keys.nRxXon = ReadInt(s, "RXXON", 1);
    keys.nNul = ReadInt(s, "NUL", 1);
    keys.nCts = ReadInt(s, "CTS", 0);
    keys.nDsrFlow = ReadInt(s, "DSRFLOW", 0);
    keys.nDsrSensitivity = ReadInt(s, "DSRSENSITIVITY", 0);
    t->dwDcbFlags = ComFlagsFromKeys(keys);
    t->wServerPort = HostToNet16(static_cast<WORD>(ReadInt(s, "ServerPort", 22220 + nPort)));
    t->nAutostartServer = ReadInt(s, "AutostartServer", 0);
    if (t->nAutostartServer) PostMessage(t->hWnd, WM_COMMAND, CMD_START_SERVER, NET_SELF_POSTED);
}

void ApplyPlacement(Terminal* t) {
    WINDOWPLACEMENT wp;
    bool bStored = GetPrivateProfileStruct(t->szName, "Frame", &wp, sizeof wp, szIniFile);
    if (bStored) {
        wp.length = sizeof wp;
        SetWindowPlacement(t->hWnd, &wp);
    }
    if ((!bStored || wp.showCmd != SW_SHOWMAXIMIZED) && bChildrenMaximized)
        SendMessage(t->hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}

// The dial-up sequence: the modem's initialisation, then the dial command and number.
void Dial(Terminal* t) {
    char szDial[sizeof t->szModemInitString];
    std::memcpy(szDial, t->szModemInitString, sizeof szDial);
    KsSendData(t, szDial, 0);
    KsSendData(t, "\n\rATD", 0);
    KsSendData(t, szDialNumber, 0);
}

void XonTick(Terminal* t) {
    if (!t->nTxAutoXon || t->nTxState == 0 || !t->hPort) return;
    if (++t->nXoffTicks <= t->nTimeOutFactor * XON_TICKS_PER_FACTOR) return;
    if (!EscapeCommFunction(static_cast<HPORT>(t->hPort), SETXON)) PostTerminalError(t, 7, errno);
    t->nXoffTicks = 0;
}

void ReopenTick(Terminal* t) {
    if (!t->bPortLost || !t->bAutoReopen || !KsPortIsBack(t)) return;
    if (KsOpenCom(t) == 0) t->bPortLost = t->bAutoReopen = false;
}

} // namespace

void CloseTerminalWindow(Terminal* t) {
    if (SendMessage(t->hWnd, WM_QUERYENDSESSION, 0, 0))
        PostMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
}

void KsOpenConnection(Terminal* t) {
    UpdateTerminalMenus(t, MF_GRAYED);
    if (GetFocus() == t->hWnd) {
        if (hMenuTerminal) EnableMenuItem(hMenuTerminal, 161, MF_BYCOMMAND | MF_GRAYED);
        if (hMenuContext) EnableMenuItem(hMenuContext, 161, MF_BYCOMMAND | MF_GRAYED);
    }
    SetTitle(t);
    ReadTerminalKeys(t, PortComNumber(t->szName));
    t->nTxEmptyDropped = t->nTxEmptyAdded = t->nRxCharAdded = 0;
    if (KsOpenCom(t) != 0) {
        CloseTerminalWindow(t);
        return;
    }
    if (!bDynamicPortMenu && hMenuTerminal)
        EnableMenuItem(hMenuTerminal, static_cast<UINT>(t->nKind), MF_BYCOMMAND | MF_GRAYED);
    t->bPortOpen = true;
    ReadFileSettings(t, t->szName);
    ShowCaptureState(t);
    LoadTerminalFont(t, t->szName);
    KsConnectionOpened(t);
}

void KsConnectionOpened(Terminal* t) {
    StartAutoCapture(t);
    ApplyPlacement(t);
    KsSelectEmulation(t, ReadInt(t->szName, "Emulation", EMUL_TELEVIDEO));
    KsShowCursor(t, t->nCursorCol, t->nCursorRow);
    UpdateTerminalMenus(t, MF_ENABLED);
    t->hCursor = hArrowCursor ? hArrowCursor : LoadCursor(IDC_ARROW);
    SetWindowCursor(t->hWnd, t->hCursor);
    ShowCursor(false);
    if (t->nKind == KIND_DIAL) Dial(t);
    if (bTarvik9Mode) KsSendData(t, "\xCF", 1);
}

void KsTerminalTick(Terminal* t, DWORD dwBits) {
    if (dwBits & TICK_ENGINE) KsEngineTick(t);
    if (dwBits & TICK_BREAK) {
        if (t->hPort) EscapeCommFunction(static_cast<HPORT>(t->hPort), CLRBREAK);
        t->bBreak = false;
        UnsubscribeTicks(t->hWnd, TICK_BREAK);
    }
    if (dwBits & TICK_MOUSE) MarkingAutoScroll(t);
    if (!(dwBits & TICK_100MS)) return;
    KsCommandFileTick(t);
    if (--t->nBlinkDivider == 0) {
        KsBlinkStep(t);
        CapturePeriodicFlush(t);
        t->nBlinkDivider = BLINK_TICKS;
    }
    if (t->nKind != KIND_TELNET) {
        XonTick(t);
        KsBaudCountdownTick(t);
        ReopenTick(t);
    }
    ThrottleTick(t);
}

void KsShowStatistics(Terminal* t) {
    char szText[2048];
    std::snprintf(szText, sizeof szText,
                  "Statistik:\n%ld Chars bei %ld Reads (max. %d, cbMax %d)\n Font: %s\n"
                  "INI-File: %s\nExe-File: %s\nStats: (%d, Buf=%d, Tx1=%d, Tx2=%d)\n"
                  "Tx-Clr: %d, Tx-Set: %d, Rx-Set: %d\n",
                  t->nRxTotal, t->nRxReads, t->nRxMaxChunk, t->nRxMaxWant, t->lfFont.lfFaceName,
                  szIniFile, szExePath, t->nRefusedChar, t->nTxState, t->nTxLen1, t->nTxLen2,
                  t->nTxEmptyDropped, t->nTxEmptyAdded, t->nRxCharAdded);
    t->nTxEmptyDropped = t->nTxEmptyAdded = t->nRxCharAdded = 0;
    t->nRxMaxChunk = t->nRxMaxWant = 0;
    MessageBox(t->hWnd, szText, "Information", MB_OK | MB_ICONEXCLAMATION);
}
