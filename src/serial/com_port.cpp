/*
 * Opens and closes a terminal's serial port and carries out its reset, break and XOFF release.
 * KsOpenCom takes the port through a fixed chain of steps, each with its own error number and
 * result; a failure after the open goes through OpenFailed, which closes the port again. t->hPort
 * is the shared state: it is set as soon as the device is open, and CloseCom sets it to null, so a
 * null handle means closed. The watcher is told of a port before its first wait is armed and told
 * to drop it before the handle is closed.
 */
#include "serial/com_port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/statusbar.h"
#include "emulation/emulation.h"
#include "net/remote_serial.h"
#include "net/telnet.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "serial/com_settings.h"
#include "serial/watcher.h"
#include "target/error_codes.h"

namespace {

constexpr DWORD DRIVER_QUEUE_LEN = 8192;

HPORT PortOf(const Terminal* t) {
    return static_cast<HPORT>(t->hPort);
}

bool IsQuiet(const Terminal* t) {
    return t->nAutoStart != 0 || t->bPortLost;
}

// Posts the error unless the terminal is quiet; returns the step's result.
int OpenFailed(Terminal* t, int nCode, int nDetail, int nResult) {
    if (!IsQuiet(t)) PostTerminalError(t, nCode, nDetail);
    CloseCom(t);
    return nResult;
}

void ShowConnectionPane(Terminal* t, int nStyle) {
    if (t->nStatusConnection < 0) return;
    SetStatusText(&t->statusBar, t->nStatusConnection, t->szComSettings, nStyle);
}

} // namespace

void MapPortName(const char* szName, char* szOut, std::size_t cbOut) {
    GetPrivateProfileString("Ports", szName, szName, szOut, static_cast<DWORD>(cbOut), szIniFile);
}

HPORT SerialCreateFile(const char* szName) {
    char szDevice[MAX_PATH_LEN];
    MapPortName(szName, szDevice, sizeof szDevice);
    return OpenCommPort(szDevice);
}

int KsOpenCom(Terminal* t) {
    HPORT hPort = SerialCreateFile(t->szName);
    if (!hPort) {
        if (!IsQuiet(t)) PostTerminalError(t, 39, errno);
        return -1;
    }
    // Stored before the first step that can fail, because OpenFailed closes the port through this
    // field.
    t->hPort = hPort;
    if (!GetCommState(hPort, &t->dcb)) return OpenFailed(t, 40, errno, -2);
    COMMTIMEOUTS timeouts;
    if (!GetCommTimeouts(hPort, &timeouts)) return OpenFailed(t, 41, errno, -3);
    // The time-outs just read are discarded and all set to zero; reading them serves only as a
    // check with its own error number.
    timeouts = COMMTIMEOUTS{};
    if (!SetCommTimeouts(hPort, &timeouts)) return OpenFailed(t, 42, errno, -4);
    if (!SetupComm(hPort, DRIVER_QUEUE_LEN, DRIVER_QUEUE_LEN)) return OpenFailed(t, 43, errno, -5);

    DCB& dcb = t->dcb;
    // The order decides which source wins: the driver's state comes first, then the stored flow
    // flags, the fixed values below, and last the line settings from the text. Fields missing from
    // the text keep what the driver reported.
    ApplyDcbFlowFlags(&dcb, t->dwDcbFlags);
    dcb.fTXContinueOnXoff = 1;
    dcb.fErrorChar = 0;
    dcb.fAbortOnError = 0;
    dcb.XonLim = 819;
    dcb.XoffLim = 819;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    if (const char* pColon = std::strchr(t->szComSettings, ':'))
        ParseComSettings(pColon + 1, &dcb.BaudRate, &dcb.Parity, &dcb.ByteSize, &dcb.StopBits);
    // Covers a rate from the text and one from the driver alike: a rate of 0 becomes 50.
    dcb.BaudRate = HeldBaudRate(dcb.BaudRate);
    if (!SetCommState(hPort, &dcb)) return OpenFailed(t, 44, errno, -6);
    if (!SetCommMask(hPort, EV_RXCHAR | EV_TXEMPTY | EV_ERR)) return OpenFailed(t, 36, errno, -7);
    if (SendThreadCommand(CTC_NEWCOM, t->ovlEvent.hEvent, t) != 2) return OpenFailed(t, 46, 0, -8);

    t->dwEvtMask = 0;
    // A true result means an event is already there, so the message is posted from here.
    // ERROR_IO_PENDING is the normal case, with the event still to come. Any other error is
    // reported, but the port stays open and the result is still 0.
    if (WaitCommEvent(hPort, t->ovlEvent.hEvent, &t->dwEvtMask))
        PostMessage(t->hWnd, WM_SERIAL_EVENT, 0, reinterpret_cast<LPARAM>(t->hPort));
    else if (errno != ERROR_IO_PENDING && !IsQuiet(t))
        PostTerminalError(t, 45, errno);
    ShowConnectionPane(t, SBS_USED);
    return 0;
}

int CloseCom(Terminal* t) {
    HPORT hPort = PortOf(t);
    if (!hPort) return 0;
    // There are two levels of reporting. A lost port posts no errors at all; an automatically
    // opened one posts only failures to clear the mask or purge the queues.
    bool bReport = !t->bPortLost;
    bool bReportAll = bReport && t->nAutoStart == 0;
    ShowConnectionPane(t, SBS_USED | SBS_INACTIVE);
    if (!SetCommMask(hPort, 0) && bReport) PostTerminalError(t, 36, errno);
    if (!PurgeComm(hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) && bReport)
        PostTerminalError(t, 35, errno);
    if (!EscapeCommFunction(hPort, SETXON) && errno != ERROR_INVALID_FUNCTION && bReportAll)
        PostTerminalError(t, 9, errno);
    if (SendThreadCommand(CTC_DELCOM, t->ovlEvent.hEvent, t) != 2 && bReportAll)
        PostTerminalError(t, 37, 0);
    // The terminal gives up the handle before it is closed; the local copy is used for the last
    // call.
    t->hPort = nullptr;
    t->dwEvtMask = 0;
    if (!CloseCommPort(hPort) && bReportAll) PostTerminalError(t, 8, 0);
    return 0;
}

void KsResetPort(Terminal* t) {
    SetWindowCursor(t->hWnd, LoadCursor(IDC_WAIT));
    t->nTxState = 0;
    t->nTxLen1 = 0;
    t->nTxLen2 = 0;
    KsResetEmulation(t);
    // Harmless for a port that is already closed, where CloseCom returns at once, so a reset can
    // also open a port that failed before.
    CloseCom(t);
    if (KsOpenCom(t) != 0) StringBox(t->hWnd, 61754, nullptr, MB_ICONEXCLAMATION);
    SetWindowCursor(t->hWnd, t->hCursor);
}

bool KsPortIsBack(const Terminal* t) {
    char szDevice[MAX_PATH_LEN];
    MapPortName(t->szName, szDevice, sizeof szDevice);
    return szDevice[0] && PortDevicePresent(szDevice);
}

void KsSetBreak(Terminal* t) {
    if (t->bRemoteSerial) {
        RemoteSerialEscape(t, SETBREAK);
        return;
    }
    if (t->hPort && !EscapeCommFunction(PortOf(t), SETBREAK)) PostTerminalError(t, 7, errno);
}

int KsEngineResetPort(Terminal* t) {
    // A Telnet terminal's reset closes the connection and opens a new one (command 130).
    if (t->nKind == KIND_TELNET) return TelnetCommand(t, 130);
    KsResetPort(t);
    // KsResetPort returns nothing, but a failed open leaves hPort null, so the handle tells the
    // outcome.
    return t->hPort ? 1 : 0;
}

void KsReleaseXoff(Terminal* t) {
    if (t->hPort && !EscapeCommFunction(PortOf(t), SETXON)) PostTerminalError(t, 7, errno);
}
