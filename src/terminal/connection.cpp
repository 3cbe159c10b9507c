/*
 * Takes a terminal window through opening its connection and then does its periodic work.
 * KsOpenConnection reads the settings from the profile section named after the terminal, opens the
 * port and, on success, passes on to KsConnectionOpened, which starts capture, places the window,
 * selects the emulation and dials if needed. From then on KsTerminalTick shares out the timer
 * beats by their bits. All steps work on the same Terminal record, so the settings must be read
 * before the port is opened.
 */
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
#include "net/com_server.h"
#include "net/remote_serial.h"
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
// Counted in 100 ms ticks, so one unit of TIME_OUT_FACTOR is 6 seconds; the default of 4 waits 240
// ticks, or 24 seconds.
constexpr int XON_TICKS_PER_FACTOR = 60;
constexpr BYTE BLINK_TICKS = 5; // a blink step every 500 ms

constexpr int MAX_TIME_OUT_FACTOR = 1000;
// The COM server dialog's range of listening ports.
constexpr int MIN_SERVER_PORT = 2048;
constexpr int MAX_SERVER_PORT = 65535;

int ReadInt(const char* szSection, const char* szKey, int nDefault, int nMin, int nMax) {
    return GetProfileIntInRange(szSection, szKey, nDefault, nMin, nMax, szIniFile);
}

int ReadFlag(const char* szSection, const char* szKey, int nDefault) {
    return ReadInt(szSection, szKey, nDefault, 0, 1);
}

void SetTitle(Terminal* t) {
    char szFormat[256];
    char szDefault[TITLE_LEN];
    char szTitle[TITLE_LEN];
    LoadLocalizedString(61883, szFormat, sizeof szFormat);
    std::snprintf(szDefault, sizeof szDefault, szFormat, t->szName);
    // The "Name" key overrides the title built from the terminal's name.
    GetPrivateProfileString(t->szName, "Name", szDefault, szTitle, sizeof szTitle, szIniFile);
    SetWindowText(t->hWnd, szTitle);
}

void ReadTerminalKeys(Terminal* t) {
    const char* s = t->szName;
    GetPrivateProfileString(s, "ModemInitString", "", t->szModemInitString,
                            sizeof t->szModemInitString, szIniFile);
    t->nTimeOutFactor = ReadInt(s, "TIME_OUT_FACTOR", 4, 0, MAX_TIME_OUT_FACTOR);
    t->nTxAutoXon = ReadFlag(s, "TX_AUTO_XON", 1);
    char szBaud[80];
    GetPrivateProfileString(s, "Baud", DEFAULT_COM_SETTINGS, szBaud, sizeof szBaud, szIniFile);
    // The mode string has 80 bytes; a longer one is cut.
    std::string sMode = std::string(s) + ":" + szBaud;
    std::snprintf(t->szComSettings, sizeof t->szComSettings, "%.79s", sMode.c_str());
    ComFlagKeys keys;
    keys.nRts = ReadInt(s, "RTS", 1, 0, 3);
    keys.nDtr = ReadInt(s, "DTR", 1, 0, 3);
    keys.nTxXon = ReadFlag(s, "TXXON", 1);
    keys.nRxXon = ReadFlag(s, "RXXON", 1);
    keys.nNul = ReadFlag(s, "NUL", 1);
    keys.nCts = ReadFlag(s, "CTS", 0);
    keys.nDsrFlow = ReadFlag(s, "DSRFLOW", 0);
    keys.nDsrSensitivity = ReadFlag(s, "DSRSENSITIVITY", 0);
    t->dwDcbFlags = ComFlagsFromKeys(keys);
    // Kept in network byte order, so it must be converted back before it is shown or compared as a
    // number. The upper limit of 65535 keeps the cast to WORD from cutting anything off.
    t->wServerPort = HostToNet16(static_cast<WORD>(
        ReadInt(s, "ServerPort", DefaultServerPort(s), MIN_SERVER_PORT, MAX_SERVER_PORT)));
    t->nAutostartServer = ReadFlag(s, "AutostartServer", 0);
    t->nServerRfc2217 = ReadFlag(s, "ServerRfc2217", 0);
    // Posted, not sent: the command waits in the message queue while the caller goes on to open
    // the port.
    if (t->nAutostartServer) PostMessage(t->hWnd, WM_COMMAND, CMD_START_SERVER, NET_SELF_POSTED);
}

void ApplyPlacement(Terminal* t) {
    WINDOWPLACEMENT wp;
    bool bStored = GetPrivateProfileStruct(t->szName, "Frame", &wp, sizeof wp, szIniFile);
    if (bStored) {
        wp.length = sizeof wp;
        SetWindowPlacement(t->hWnd, &wp);
    }
    // wp is filled only when a placement was stored, hence the test of bStored first. A window not
    // restored as maximized is maximized when the other children are, and one that already is gets
    // no second command.
    if ((!bStored || wp.showCmd != SW_SHOWMAXIMIZED) && bChildrenMaximized)
        SendMessage(t->hWnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}

// The dial-up sequence: the modem's initialisation, then the dial command and number.
void Dial(Terminal* t) {
    char szDial[sizeof t->szModemInitString];
    std::memcpy(szDial, t->szModemInitString, sizeof szDial);
    KsSendData(t, szDial, 0);
    // The leading line end separates the dial command from the initialisation string, and the
    // number must follow directly to complete it.
    KsSendData(t, "\n\rATD", 0);
    KsSendData(t, szDialNumber, 0);
}

void XonTick(Terminal* t) {
    if (!t->nTxAutoXon || t->nTxState == 0 || !t->hPort) return;
    // The tick that exceeds the limit acts: the 241st with the default factor, the very first with
    // a factor of 0.
    if (++t->nXoffTicks <= t->nTimeOutFactor * XON_TICKS_PER_FACTOR) return;
    if (!EscapeCommFunction(static_cast<HPORT>(t->hPort), SETXON)) PostTerminalError(t, 7, errno);
    // Also reset after a failure, so the next attempt, and the next error message, comes a full
    // waiting time later and not on the next tick.
    t->nXoffTicks = 0;
}

void ReopenTick(Terminal* t) {
    if (!t->bPortLost || !t->bAutoReopen || !KsPortIsBack(t)) return;
    // Both flags stay set when opening fails, so a later tick tries again.
    if (KsOpenCom(t) == 0) t->bPortLost = t->bAutoReopen = false;
}

} // namespace

void CloseTerminalWindow(Terminal* t) {
    // The window may refuse to close. Its destruction is only posted, so t remains usable until
    // the current caller has returned.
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
    ReadTerminalKeys(t);
    t->nTxEmptyDropped = t->nTxEmptyAdded = t->nRxCharAdded = 0;
    // Zero means success. On failure the window is closed and bPortOpen is not set.
    if (KsOpenCom(t) != 0) {
        CloseTerminalWindow(t);
        return;
    }
    // The connection kind doubles as the id of its menu item, which is grayed while the port is in
    // use.
    if (!bDynamicPortMenu && hMenuTerminal)
        EnableMenuItem(hMenuTerminal, static_cast<UINT>(t->nKind), MF_BYCOMMAND | MF_GRAYED);
    t->bPortOpen = true;
    ReadFileSettings(t, t->szName);
    // Must come before KsConnectionOpened: automatic capture puts the running file's name in this
    // field, and the text for capture off would overwrite it.
    ShowCaptureState(t);
    LoadTerminalFont(t, t->szName);
    KsConnectionOpened(t);
}

void KsConnectionOpened(Terminal* t) {
    StartAutoCapture(t);
    ApplyPlacement(t);
    KsSelectEmulation(
        t, ReadInt(t->szName, "Emulation", EMUL_TELEVIDEO, EMUL_TELEVIDEO, EMUL_TELERAY));
    KsShowCursor(t, t->nCursorCol, t->nCursorRow);
    // Undoes the graying done at the start of KsOpenConnection.
    UpdateTerminalMenus(t, MF_ENABLED);
    t->hCursor = hArrowCursor ? hArrowCursor : LoadCursor(IDC_ARROW);
    SetWindowCursor(t->hWnd, t->hCursor);
    ShowCursor(false);
    if (t->nKind == KIND_DIAL) Dial(t);
    if (bTarvik9Mode) KsSendData(t, "\xCF", 1);
}

// Several bits may be set in one call, so each is tested separately.
void KsTerminalTick(Terminal* t, DWORD dwBits) {
    if (dwBits & TICK_ENGINE) KsEngineTick(t);
    if (dwBits & TICK_BREAK) {
        if (t->bRemoteSerial)
            RemoteSerialEscape(t, CLRBREAK);
        else if (t->hPort)
            EscapeCommFunction(static_cast<HPORT>(t->hPort), CLRBREAK);
        t->bBreak = false;
        // A break ends once; without this the line would be cleared again on each further beat.
        UnsubscribeTicks(t->hWnd, TICK_BREAK);
    }
    if (dwBits & TICK_MOUSE) MarkingAutoScroll(t);
    if (!(dwBits & TICK_100MS)) return;
    KsCommandFileTick(t);
    // Every fifth 100 ms tick brings a blink step and writes out pending capture data, so a
    // capture file lags by about half a second at most while ticks arrive on time.
    if (--t->nBlinkDivider == 0) {
        KsBlinkStep(t);
        CapturePeriodicFlush(t);
        t->nBlinkDivider = BLINK_TICKS;
    }
    // The work on XON, baud rate, reopening and the COM server is skipped for Telnet terminals.
    if (t->nKind != KIND_TELNET) {
        XonTick(t);
        KsBaudCountdownTick(t);
        ReopenTick(t);
        ServerTick(t);
    }
    ThrottleTick(t);
}

void KsShowStatistics(Terminal* t) {
    // The arguments must match the placeholders of text 65001 in order and type.
    std::string sText = FormatLocalized(65001, t->nRxTotal, t->nRxReads, t->nRxMaxChunk,
                                        t->nRxMaxWant, t->lfFont.lfFaceName, szIniFile, szExePath,
                                        t->nRefusedChar, t->nTxState, t->nTxLen1, t->nTxLen2,
                                        t->nTxEmptyDropped, t->nTxEmptyAdded, t->nRxCharAdded);
    // Cleared once the text is built but before the box opens, so whatever is counted while it is
    // up goes into the next report. nRxTotal and nRxReads are not cleared and go on growing.
    t->nTxEmptyDropped = t->nTxEmptyAdded = t->nRxCharAdded = 0;
    t->nRxMaxChunk = t->nRxMaxWant = 0;
    MessageBox(t->hWnd, sText.c_str(), "Information", MB_OK | MB_ICONEXCLAMATION);
}
