#include "net/telnet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/app.h"
#include "app/frame.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/statusbar.h"
#include "net/host_list.h"
#include "net/net_dispatch.h"
#include "net/net_socket.h"
#include "net/remote_serial.h"
#include "net/telnet_dialog.h"
#include "net/telnet_filter.h"
#include "platform/hidden_command.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/serial_port.h"
#include "platform/window.h"
#include "serial/receive.h"
#include "target/error_codes.h"
#include "target/file_dialogs.h"
#include "target/operating_command.h"
#include "terminal/capture.h"
#include "terminal/connection.h"
#include "terminal/font.h"
#include "terminal/terminal.h"
#include "terminal/throttle.h"

namespace {

// Connection field states.
constexpr int CONN_CLOSED = 1;
constexpr int CONN_OPEN = 2;
constexpr int CONN_CONNECTING = 3;

// One read takes what a fast line has queued; it is handed on in chunks.
constexpr int TELNET_READ_LEN = 256 * 1024;

constexpr const char* kDefaultArpCommand = "ip neigh flush to %s";
constexpr int ARP_COMMAND_LEN = 516;
constexpr UINT IDS_ARP_NOT_PERMITTED = 65400;

void ShowConnection(Terminal* t, int nState) {
    StatusBar* pBar = &t->statusBar;
    switch (nState) {
    case CONN_OPEN:
        SetStatusText(pBar, t->nStatusConnection, t->netTelnet.szText, SBS_USED);
        SetStatusSpinner(pBar, t->nStatusConnection, SPINNER_DASH);
        break;
    case CONN_CONNECTING: SetStatusSpinner(pBar, t->nStatusConnection, SPINNER_SLASH); break;
    default: SetStatusSpinner(pBar, t->nStatusConnection, SPINNER_BAR); break;
    }
}

// A remote serial port is a Telnet terminal whose titles name the port, not Telnet.
UINT TitleId(const Terminal* t, UINT uId) {
    if (!t->bRemoteSerial) return uId;
    switch (uId) {
    case 61882: return 65225;
    case 61887: return 65226;
    case 61751:
    case 61875: return 65227;
    default: return uId;
    }
}

void SetTitle(Terminal* t, UINT uId, const char* szArg) {
    uId = TitleId(t, uId);
    char szFormat[256];
    char szTitle[512];
    LoadLocalizedString(uId, szFormat, sizeof szFormat);
    std::snprintf(szTitle, sizeof szTitle, szFormat, szArg);
    SetWindowText(t->hWnd, szTitle);
}

void SetSocketText(Terminal* t, const char* szHost) {
    NetSocket* s = &t->netTelnet;
    // The display text is short; a long host name is cut, the port always shows.
    std::snprintf(s->szText, sizeof s->szText, "%.*s:%d", static_cast<int>(sizeof s->szText) - 7,
                  szHost, NetToHost16(s->sinAddress.sin_port));
}

void SetCursor(Terminal* t, int nCursor) {
    t->hCursor = LoadCursor(nCursor);
    SetWindowCursor(t->hWnd, t->hCursor);
}

void EnableTerminalItem(UINT uId, bool bEnable) {
    if (hMenuTerminal) EnableMenuItem(hMenuTerminal, uId, MF_BYCOMMAND | (bEnable ? 0 : MF_GRAYED));
}

void EnableTelnetItem(bool bEnable) {
    for (HMENU hMenu : {hMenuFrame, hMenuTerminal})
        if (hMenu) EnableMenuItem(hMenu, 200, MF_BYCOMMAND | (bEnable ? 0 : MF_GRAYED));
}

// The one way a terminal closes itself: it must agree, and the window goes after the
// current message.
void CloseSelf(Terminal* t) {
    if (SendMessage(t->hWnd, WM_QUERYENDSESSION, 0, 0))
        PostMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
}

void MarkClosed(Terminal* t) {
    t->bTelnetOpen = false;
    ShowConnection(t, CONN_CLOSED);
}

// A command that failed for want of a privilege says so on its standard error: in the C
// locale it runs in, the texts of EPERM and EACCES ("ip neigh flush" without CAP_NET_ADMIN:
// "RTNETLINK answers: Operation not permitted").
bool LacksPermission(const std::string& sErrors) {
    return sErrors.find("Operation not permitted") != std::string::npos ||
           sErrors.find("Permission denied") != std::string::npos;
}

// Every connect would fail the same way: the user is told once per run, in the status bar.
void NoteArpNotPermitted() {
    static bool bNoted = false;
    if (bNoted || nFrameHelpField < 0) return;
    bNoted = true;
    char szText[256];
    LoadLocalizedString(IDS_ARP_NOT_PERMITTED, szText, sizeof szText);
    SetStatusText(&frameBar, nFrameHelpField, szText, SBS_USED);
}

// The setting names a program and its arguments; "%s" is replaced with the peer's dotted
// address rather than used as a format, and no shell ever reads the line.
void ClearArpEntry(Terminal* t) {
    char szCommand[ARP_COMMAND_LEN];
    GetPrivateProfileString("Telnet", "ArpCommand", kDefaultArpCommand, szCommand, sizeof szCommand,
                            szIniFile);
    std::string sLine = szCommand;
    for (std::size_t i = sLine.find("%s"); i != std::string::npos; i = sLine.find("%s", i)) {
        sLine.replace(i, 2, t->szName);
        i += std::strlen(t->szName);
    }
    int nExitCode = -1;
    std::string sErrors;
    if (sLine.size() >= ARP_COMMAND_LEN || !RunHiddenProcess(sLine.c_str(), &nExitCode, &sErrors))
        PostTerminalError(t, 34, 1);
    else if (nExitCode != 0 && LacksPermission(sErrors))
        NoteArpNotPermitted();
    else if (nExitCode != 0)
        PostTerminalError(t, 34, 0);
}

void OnConnect(Terminal* t, const char** pszErrorName) {
    NetSocket* s = &t->netTelnet;
    if (s->nLastError == 0 || s->nLastError == NET_SELF_POSTED) {
        if (!My_asyncselect(t->hWnd, s, "Telnet", t->nAutoStart, WM_TELNET_SOCKET,
                            FD_READ | FD_WRITE | FD_CLOSE))
            return;
        s->nState = NET_STATE_CONNECTED;
        SetTitle(t, 61887, s->szText);
        t->bTelnetOpen = true;
        EnableTerminalItem(210, true);
        UpdateTerminalMenus(t, MF_ENABLED);
        s->nReconnectCountdown = 0;
        NetAddrToText(t->szName, sizeof t->szName, s->sinAddress.sin_addr);
        ShowConnection(t, CONN_OPEN);
        if (t->bRemoteSerial) RemoteSerialConnected(t);
        if (t->bTelnetUseKeepAlive) TelnetKeepAlive(s);
        t->szTelnetHostEnt[0] = 0;
        My_gethostbyaddr(t->hWnd, "WSAGetHostByAddr", t->nAutoStart, WM_TELNET_HOSTNAME,
                         &s->sinAddress.sin_addr, 4, NET_AF_INET, t->szTelnetHostEnt,
                         sizeof t->szTelnetHostEnt);
        if (s->hReconnectDialog) SendMessage(s->hReconnectDialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // The failed attempt's socket is of no further use; the next attempt makes a new one.
    int nError = s->nLastError;
    My_closesocket(t->hWnd, s, "Telnet", 1);
    MarkClosed(t);
    *pszErrorName = nullptr;
    if (s->hReconnectDialog) {
        s->nReconnectCountdown = TELNET_RECONNECT_TICKS;
        return;
    }
    char szFormat[256];
    char szText[512];
    LoadLocalizedString(61886, szFormat, sizeof szFormat);
    std::snprintf(szText, sizeof szText, szFormat, s->szText);
    if (!t->nAutoStart) ShowNetError(t->hWnd, nError, szText);
    CloseSelf(t);
}

void OnClose(Terminal* t, const char* szEventLabel, const char** pszErrorName) {
    NetSocket* s = &t->netTelnet;
    s->bClosed = 1;
    s->nState = NET_STATE_IDLE;
    My_closesocket(t->hWnd, s, "Telnetserver closed", t->nAutoStart);
    MarkClosed(t);
    if (!s->hReconnectDialog) {
        if (const DialogTemplate* pTemplate = LoadDialogTemplate(t->hWnd, 121)) {
            s->hReconnectDialog = CreateDialogParam(pTemplate, t->hWnd, ReconnectDlgProc,
                                                    reinterpret_cast<LPARAM>(t));
        }
        if (s->hReconnectDialog) {
            if (*pszErrorName) {
                SetDlgItemText(s->hReconnectDialog, 1075, *pszErrorName);
                *pszErrorName = nullptr;
            }
            s->nReconnectCountdown = TELNET_RECONNECT_TICKS;
        }
    }
    if (s->hReconnectDialog) return;
    if (!t->nAutoStart) {
        char szText[512];
        std::snprintf(szText, sizeof szText, "Net (%s):\nConnection Closed.%s", szEventLabel,
                      *pszErrorName ? *pszErrorName : "");
        MessageBox(t->hWnd, szText, nullptr, MB_ICONEXCLAMATION);
    }
    *pszErrorName = nullptr;
    CloseSelf(t);
}

void TelnetEvent(Terminal* t, int nEvent, const char* szEventLabel, const char** pszErrorName) {
    switch (nEvent) {
    case FD_CONNECT: OnConnect(t, pszErrorName); break;
    case FD_READ: TelnetReceive(t); break;
    // The shared transmit path moves the slots on; a self-posted FD_WRITE restarts it.
    case FD_WRITE:
        KsHandleCom(t, t->netTelnet.nLastError == NET_SELF_POSTED ? 0 : EV_TXEMPTY);
        break;
    case FD_CLOSE: OnClose(t, szEventLabel, pszErrorName); break;
    default: break;
    }
}

// Command 211, also posted by the countdown.
void Reconnect(Terminal* t) {
    NetSocket* s = &t->netTelnet;
    EnableTerminalItem(211, false);
    int r = TelnetConnect(t);
    if (r != TELNET_CONNECT_FAILED) {
        s->nReconnectCountdown = 0;
        return;
    }
    EnableTerminalItem(211, true);
    if (s->nReconnectCountdown >= 0) return;
    // An attempt of the countdown: retried while the dialog exists, final without it.
    if (s->hReconnectDialog)
        s->nReconnectCountdown = TELNET_RECONNECT_TICKS;
    else
        CloseSelf(t);
}

void Disconnect(Terminal* t) {
    if (KsOperationRunning(t)) StopOperating(t);
    MarkClosed(t);
    My_closesocket(t->hWnd, &t->netTelnet, "DisconnectTelnet", t->nAutoStart);
    UpdateTerminalMenus(t, MF_GRAYED);
    SetTitle(t, 61875, t->netTelnet.szText);
}

void ResetConnection(Terminal* t) {
    SetCursor(t, IDC_WAIT);
    t->nTxState = 0;
    t->nTxLen1 = 0;
    t->nTxLen2 = 0;
    t->nRxLen = 0;
    t->nTelnetFilterState = 0;
    My_closesocket(t->hWnd, &t->netTelnet, "DisconnectTelnet", t->nAutoStart);
    MarkClosed(t);
    SetTitle(t, 61751, t->netTelnet.szText);
    UpdateTerminalMenus(t, MF_GRAYED);
    int r = TelnetConnect(t);
    SetCursor(t, IDC_ARROW);
    if (r != TELNET_CONNECT_FAILED) {
        StringBox(t->hWnd, 61752, nullptr, MB_ICONEXCLAMATION);
        EnableTerminalItem(210, true);
    } else {
        StringBox(t->hWnd, 61753, nullptr, MB_ICONEXCLAMATION);
    }
}

} // namespace

int TelnetKeepAlive(NetSocket* s) {
    int rc = SockSetKeepAlive(s->hSocket, true);
    if (rc != 0) return rc;
    return SockSetKeepAliveTimes(s->hSocket, 120000, 120000);
}

int TelnetConnect(Terminal* t) {
    NetSocket* s = &t->netTelnet;
    // A retry while the reconnect dialog is up is as quiet as its asynchronous failure.
    int nQuiet = t->nAutoStart || s->hReconnectDialog != nullptr;
    My_closesocket(t->hWnd, s, "Telnet", 1);
    // A sequence the old connection left unfinished is no part of the new one, nor are the
    // options it agreed, nor the data it sent.
    t->nTelnetFilterState = 0;
    s->nReadPos = s->nReadLen = 0;
    ResetTelnetOptions(t);
    if (!My_socket(t->hWnd, s, "Telnet", nQuiet)) {
        ShowConnection(t, CONN_CLOSED);
        return TELNET_CONNECT_FAILED;
    }
    NetAddrToText(t->szName, sizeof t->szName, s->sinAddress.sin_addr);
    SetSocketText(t, t->szName);
    char szFormat[256];
    char szTitle[512];
    LoadLocalizedString(62028, szFormat, sizeof szFormat);
    std::snprintf(szTitle, sizeof szTitle, szFormat, s->szText);
    SetWindowText(t->hWnd, szTitle);
    ShowConnection(t, CONN_CONNECTING);
    if (t->bTelnetClearArp) ClearArpEntry(t);
    s->sinAddress.sin_family = NET_AF_INET;
    if (!My_asyncselect(t->hWnd, s, "Telnet", nQuiet, WM_TELNET_SOCKET, FD_CONNECT) ||
        !My_connect(t->hWnd, s, "Telnet", nQuiet)) {
        ShowConnection(t, CONN_CLOSED);
        return TELNET_CONNECT_FAILED;
    }
    int r = TELNET_CONNECT_STARTED;
    if (SockSetLinger(s->hSocket, true, 0) != 0) r = TELNET_CONNECT_NO_LINGER;
    ShowConnection(t, CONN_CONNECTING);
    return r;
}

void TelnetOpenConnection(Terminal* t) {
    EnableTelnetItem(false);
    SetTitle(t, 61882, "");
    bool bConnect = t->nAutoStart != 0 ? HostFromList(t, t->nAutoStart) != 0
                    : t->bRemoteSerial ? RunRemoteSerialDialog(t) != 0
                                       : RunTelnetDialog(t) != 0;
    int r = TELNET_CONNECT_FAILED;
    if (bConnect) {
        UpdateTerminalMenus(t, MF_GRAYED);
        if (hMenuTerminal) EnableMenuItem(hMenuTerminal, 161, MF_BYCOMMAND | MF_GRAYED);
        if (hMenuContext) EnableMenuItem(hMenuContext, 161, MF_BYCOMMAND | MF_GRAYED);
        SetCursor(t, IDC_WAIT);
        r = TelnetConnect(t);
        SetCursor(t, IDC_ARROW);
        if (r != TELNET_CONNECT_FAILED) {
            if (t->nAutoStart == 0 && !t->bRemoteSerial) SaveHostList(&t->telnetHost);
            // A Telnet terminal keeps its own settings in the section of its host.
            ReadFileSettings(t, t->telnetHost.szHost);
            ShowCaptureState(t);
            LoadTerminalFont(t, t->telnetHost.szHost);
            t->netTelnet.bClosed = 0;
        }
    }
    EnableTelnetItem(true);
    if (r == TELNET_CONNECT_FAILED)
        CloseSelf(t);
    else
        KsConnectionOpened(t);
}

void TelnetSocketMessage(Terminal* t, WPARAM wParam, LPARAM lParam) {
    if (LOWORD(static_cast<std::uintptr_t>(lParam)) == FD_READ &&
        DeferIoMessage(t, WM_TELNET_SOCKET, wParam, lParam))
        return;
    NetDispatchSocketMessage(t, NET_ROLE_TELNET, lParam, TelnetEvent);
}

void TelnetHostName(Terminal* t, LPARAM lParam) {
    NetSocket* s = &t->netTelnet;
    if (!IsWindow(t->hWnd) || !NetSocketIsOpen(s)) return;
    if (HIWORD(static_cast<std::uintptr_t>(lParam)) != 0 || t->szTelnetHostEnt[0] == 0) return;
    SetSocketText(t, t->szTelnetHostEnt);
    SetTitle(t, 61887, s->szText);
}

void TelnetTick(Terminal* t) {
    NetSocket* s = &t->netTelnet;
    if (s->nReconnectCountdown <= 0) return;
    if (--s->nReconnectCountdown == 0) {
        PostMessage(t->hWnd, WM_COMMAND, 211, 0);
        s->nReconnectCountdown = -1;
    }
}

int TelnetCommand(Terminal* t, int nId) {
    if (t->nKind != KIND_TELNET) return 0;
    switch (nId) {
    case 210: Disconnect(t); return 1;
    case 211: Reconnect(t); return 1;
    case 130: ResetConnection(t); return 1;
    default: return 0;
    }
}

void TelnetDestroy(Terminal* t) {
    MarkClosed(t);
    My_closesocket(t->hWnd, &t->netTelnet, "Destroy", t->nAutoStart);
    if (HWND hDlg = t->netTelnet.hReconnectDialog) SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
}

void TelnetReceive(Terminal* t) {
    NetSocket* s = &t->netTelnet;
    if (!s->pReadBuffer) s->pReadBuffer.reset(new (std::nothrow) char[TELNET_READ_LEN]);
    if (s->nReadPos >= s->nReadLen) {
        // Without the large buffer the chunk buffer takes one chunk at a time.
        char* pRead = s->pReadBuffer ? s->pReadBuffer.get() : t->pRxBuffer.get();
        int nError = 0;
        int n = My_recv(t->hWnd, s, "Telnet", t->nAutoStart, pRead,
                        s->pReadBuffer ? TELNET_READ_LEN : RX_BUFFER_LEN, &nError);
        if (n < 0) {
            // A reset peer is a lost connection like a closed one: it is retried, the window
            // stays. The self-posted close is ignored when the socket's own came first.
            if (nError != WSAEWOULDBLOCK)
                PostMessage(t->hWnd, WM_TELNET_SOCKET, static_cast<WPARAM>(s->hSocket),
                            static_cast<LPARAM>((NET_SELF_POSTED << 16) | FD_CLOSE));
            t->nRxLen = 0;
            return;
        }
        if (n == 0) {
            t->nRxLen = 0;
            return;
        }
        if (!s->pReadBuffer) {
            KsProcessReceivedChunk(t, pRead, TelnetFilter(t, pRead, n));
            return;
        }
        s->nReadPos = 0;
        s->nReadLen = n;
    }
    // The read is handed on in the chunks that reads of the chunk buffer's size would have
    // given, so every consumer, the filter's banner check included, sees the same. A
    // chunk's consumers may reset the connection (a new one drops the rest) or, from a box's
    // message loop, close the window or take the next chunks themselves.
    HWND hWnd = t->hWnd;
    bool bWindow = hWnd && TerminalOfWindow(hWnd) == t;
    while (s->nReadPos < s->nReadLen) {
        char* p = s->pReadBuffer.get() + s->nReadPos;
        int n = std::min(RX_BUFFER_LEN, s->nReadLen - s->nReadPos);
        s->nReadPos += n;
        KsProcessReceivedChunk(t, p, TelnetFilter(t, p, n));
        if (bWindow && (!IsWindow(hWnd) || TerminalOfWindow(hWnd) != t)) return;
    }
}

std::intptr_t ReconnectDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* t = reinterpret_cast<Terminal*>(GetWindowWord0(hDlg));
    switch (uMsg) {
    case WM_INITDIALOG:
        t = reinterpret_cast<Terminal*>(lParam);
        if (!t) {
            DestroyWindow(hDlg);
            return 0;
        }
        SetWindowWord0(hDlg, lParam);
        SetDlgItemText(hDlg, 1074, t->netTelnet.szText);
        return 0;
    case WM_COMMAND:
        if (!t) return 0;
        switch (LOWORD(wParam)) {
        case IDOK: ShowWindow(hDlg, SW_HIDE); break;
        case IDCANCEL:
            t->netTelnet.hReconnectDialog = nullptr;
            DestroyWindow(hDlg);
            break;
        case 3:
            if (SendMessage(t->hWnd, WM_QUERYENDSESSION, 0, 0))
                PostMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
            t->netTelnet.hReconnectDialog = nullptr;
            DestroyWindow(hDlg);
            break;
        default: break;
        }
        return 0;
    default: return 0;
    }
}
