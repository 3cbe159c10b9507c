#include "net/com_server.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/statusbar.h"
#include "net/net_dispatch.h"
#include "net/net_socket.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/net_names.h"
#include "platform/window.h"
#include "serial/transmit.h"
#include "target/error_codes.h"
#include "terminal/terminal.h"

namespace {

constexpr int ID_AUTOSTART = 1000;
constexpr int ID_PORT = 1001;

int ListenerPort(const Terminal* t) {
    return NetToHost16(t->wServerPort);
}

void ShowServerText(Terminal* t, const char* szText) {
    std::snprintf(t->szServerText, sizeof t->szServerText, "%s", szText);
    SetStatusText(&t->statusBar, t->nStatusServer, t->szServerText,
                  szText[0] ? SBS_USED : SBS_HIDDEN);
}

// The server hands the port to whoever connects, so it listens on the local machine
// unless the port's "ServerAddress" names another local address ("0.0.0.0": all).
bool ListenAddress(Terminal* t, std::uint32_t* pdwAddress) {
    char szAddress[80];
    GetPrivateProfileString(t->szName, "ServerAddress", "127.0.0.1", szAddress, sizeof szAddress,
                            szIniFile);
    if (NetParseDottedAddress(szAddress, pdwAddress)) return true;
    if (!t->nAutoStart) ShowNetError(t->hWnd, WSAEINVAL, "ServerAddress");
    return false;
}

bool SaveDialog(HWND hDlg, Terminal* t) {
    bool bOk = false;
    int nPort = GetDlgItemInt(hDlg, ID_PORT, &bOk);
    if (!bOk) nPort = 0;
    if (nPort < SERVER_PORT_MIN || nPort > SERVER_PORT_MAX) {
        if (StringBox(hDlg, 62027, nullptr, MB_RETRYCANCEL | MB_ICONEXCLAMATION, nPort) == IDCANCEL)
            EndDialog(hDlg, 0);
        return false;
    }
    t->wServerPort = HostToNet16(static_cast<std::uint16_t>(nPort));
    t->nAutostartServer = IsDlgButtonChecked(hDlg, ID_AUTOSTART) ? 1 : 0;
    WriteProfileInt(t->szName, "ServerPort", nPort, szIniFile);
    WriteProfileInt(t->szName, "AutostartServer", t->nAutostartServer, szIniFile);
    EndDialog(hDlg, 1);
    return true;
}

void Accept(Terminal* t) {
    NetSocket* l = &t->netListener;
    NetSocket* c = &t->netServer;
    if (!My_accept(t->hWnd, l, c, "Server", t->nAutoStart) || c->hSocket == INVALID_SOCKET) return;
    if (!My_asyncselect(t->hWnd, c, "Server", t->nAutoStart, WM_SERVER_SOCKET,
                        FD_READ | FD_WRITE | FD_CLOSE))
        return;
    c->bClosed = 0;
    t->nServerPending = 0;
    // While a client is served nobody else can connect.
    My_closesocket(t->hWnd, l, "Server", t->nAutoStart);
    t->bServerClient = true;
    t->bServerListening = false;
    SockSetReceiveBuffer(c->hSocket, 256);
    SockSetLinger(c->hSocket, true, 0);
    char szPeer[80] = {};
    if (!NetAddrToText(szPeer, sizeof szPeer, c->sinAddress.sin_addr)) szPeer[0] = 0;
    std::string sText = "Serving...";
    if (szPeer[0]) sText += std::string("<- ") + szPeer;
    ShowServerText(t, sText.c_str());
    if (szPeer[0]) {
        std::memset(t->szServerHostEnt, 0, sizeof t->szServerHostEnt);
        My_gethostbyaddr(t->hWnd, "WSAGetHostByAddr", t->nAutoStart, WM_SERVER_HOSTNAME,
                         &c->sinAddress.sin_addr, 4, NET_AF_INET, t->szServerHostEnt,
                         sizeof t->szServerHostEnt);
    }
    UpdateTerminalMenus(t, MF_ENABLED);
}

void OfferPending(Terminal* t) {
    if (t->nServerPending > 0 && KsSendData(t, t->serverRxBuffer, t->nServerPending))
        t->nServerPending = 0;
}

void ReadClient(Terminal* t, const char* szEventLabel, const char** pszErrorName) {
    if (t->nServerPending == 0) {
        int nError = 0;
        int n = My_recv(t->hWnd, &t->netServer, "Server ", t->nAutoStart, t->serverRxBuffer,
                        SERVER_RX_LEN, &nError);
        if (n < 0 && nError != WSAEWOULDBLOCK) {
            char szFormat[256];
            char szText[512];
            LoadLocalizedString(61890, szFormat, sizeof szFormat);
            std::snprintf(szText, sizeof szText, szFormat, szEventLabel);
            const char* szName = *pszErrorName ? *pszErrorName : WsaErrorName(nError);
            std::string sText = std::string(szText) + (szName ? szName : "");
            *pszErrorName = nullptr;
            PostMessage(t->hWnd, WM_SERVER_SOCKET, 0,
                        static_cast<LPARAM>((NET_SELF_POSTED << 16) | FD_CLOSE));
            MessageBox(t->hWnd, sText.c_str(), nullptr, MB_ICONEXCLAMATION);
            t->nServerPending = 0;
            return;
        }
        if (n <= 0) return;
        t->nServerPending = n;
    }
    OfferPending(t);
}

void ClientClosed(Terminal* t) {
    NetSocket* c = &t->netServer;
    c->bClosed = 1;
    t->bServerClient = false;
    My_closesocket(t->hWnd, c, "wg.: Connection closed", t->nAutoStart);
    UpdateTerminalMenus(t, MF_ENABLED);
    SendMessage(t->hWnd, WM_COMMAND, 130, 0);
    ShowServerText(t, "");
    PostMessage(t->hWnd, WM_COMMAND, 40002, NET_SELF_POSTED);
    if (!t->nAutoStart) PostTerminalError(t, 55, 0);
}

void ListenerEvent(Terminal* t, int nEvent, const char*, const char**) {
    if (nEvent == FD_ACCEPT) Accept(t);
}

void ClientEvent(Terminal* t, int nEvent, const char* szEventLabel, const char** pszErrorName) {
    switch (nEvent) {
    case FD_READ: ReadClient(t, szEventLabel, pszErrorName); break;
    case FD_CLOSE: ClientClosed(t); break;
    default: break;
    }
}

} // namespace

void ServerStart(Terminal* t, LPARAM lParam) {
    if (t->nKind == KIND_TELNET) return;
    NetSocket* l = &t->netListener;
    if (lParam != NET_SELF_POSTED) {
        const DialogTemplate* pTemplate = LoadDialogTemplate(t->hWnd, 129);
        if (!pTemplate ||
            DialogBoxParam(pTemplate, t->hWnd, ServerDlgProc, reinterpret_cast<LPARAM>(t)) != 1)
            return;
    }
    l->sinAddress.sin_family = NET_AF_INET;
    l->sinAddress.sin_port = t->wServerPort;
    if (!ListenAddress(t, &l->sinAddress.sin_addr)) return;
    if (!My_socket(t->hWnd, l, "Server", t->nAutoStart) ||
        !My_bind(t->hWnd, l, "Server", t->nAutoStart) ||
        !My_asyncselect(t->hWnd, l, "Server", t->nAutoStart, WM_LISTENER_SOCKET, FD_ACCEPT) ||
        !My_listen(t->hWnd, l, "Server", t->nAutoStart))
        return;
    t->bServerListening = true;
    l->bClosed = 0;
    UpdateTerminalMenus(t, MF_ENABLED);
    ShowServerText(t, "Listening...");
}

void ServerStop(Terminal* t) {
    if (t->bServerClient) {
        My_closesocket(t->hWnd, &t->netServer, "StopServer", t->nAutoStart);
        t->bServerClient = false;
        ShowServerText(t, "");
    }
    if (t->bServerListening) {
        My_closesocket(t->hWnd, &t->netListener, "StopListener", t->nAutoStart);
        t->bServerListening = false;
        ShowServerText(t, "");
    }
    UpdateTerminalMenus(t, MF_ENABLED);
}

void ServerListenerMessage(Terminal* t, LPARAM lParam) {
    NetDispatchSocketMessage(t, NET_ROLE_LISTENER, lParam, ListenerEvent);
}

void ServerClientMessage(Terminal* t, LPARAM lParam) {
    NetDispatchSocketMessage(t, NET_ROLE_SERVER, lParam, ClientEvent);
}

void ServerHostName(Terminal* t, LPARAM lParam) {
    if (!IsWindow(t->hWnd) || !NetSocketIsOpen(&t->netServer)) return;
    if (HIWORD(static_cast<std::uintptr_t>(lParam)) != 0 || t->szServerHostEnt[0] == 0) return;
    std::string sText = std::string("<- ") + t->szServerHostEnt;
    if (sText.size() > 254) sText.resize(254);
    for (char& c : sText)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ShowServerText(t, sText.c_str());
}

void ServerRelayToClient(Terminal* t, const char* pData, int nLen) {
    if (!t->bServerClient || nLen <= 0) return;
    int nError = 0;
    My_send(t->hWnd, &t->netServer, "Server", t->nAutoStart, pData, nLen, &nError);
}

void ServerDestroy(Terminal* t) {
    My_closesocket(t->hWnd, &t->netServer, "DestroyServer", t->nAutoStart);
    My_closesocket(t->hWnd, &t->netListener, "DestroyListener", t->nAutoStart);
}

std::intptr_t ServerDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* t = reinterpret_cast<Terminal*>(GetWindowWord0(hDlg));
    switch (uMsg) {
    case WM_INITDIALOG:
        t = reinterpret_cast<Terminal*>(lParam);
        SetWindowWord0(hDlg, lParam);
        if (t) {
            SetDlgItemInt(hDlg, ID_PORT, ListenerPort(t));
            CheckDlgButton(hDlg, ID_AUTOSTART, t->nAutostartServer != 0);
        }
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            if (t) SaveDialog(hDlg, t);
            return 1;
        case IDCANCEL: EndDialog(hDlg, 0); return 1;
        default: return 0;
        }
    default: return 0;
    }
}
