/*
 * Lends a serial terminal's port to one network client at a time. ServerStart opens the listener;
 * its accept event runs Accept, which closes the listener again, so ClientClosed has to post a new
 * start command before the next client can connect. Client bytes land in serverRxBuffer, where
 * nServerPending counts those KsSendData has not yet taken, and port data leaves through
 * ServerRelayToClient. An entry in g_rfcClients marks a client served with the Telnet option: its
 * commands are split from the data, applied to the port and answered, and the line settings it
 * borrowed are put back when it leaves.
 */
#include "net/com_server.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/statusbar.h"
#include "net/net_dispatch.h"
#include "net/net_socket.h"
#include "net/rfc2217.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/net_names.h"
#include "platform/serial_port.h"
#include "platform/window.h"
#include "serial/com_dialog.h"
#include "serial/port_discovery.h"
#include "serial/port_state.h"
#include "serial/transmit.h"
#include "target/error_codes.h"
#include "terminal/terminal.h"

namespace {

constexpr int ID_AUTOSTART = 1000;
constexpr int ID_PORT = 1001;
constexpr int ID_DEFAULT = 1002;
constexpr int ID_ADDRESS = 1003;
constexpr int ID_RFC2217 = 1004;
constexpr const char* LOOPBACK = "127.0.0.1";
constexpr const char* ANY_ADDRESS = "0.0.0.0";

// A client served with the COM-PORT-OPTION: its session, and the local line settings it
// borrowed, which come back when it leaves.
struct RfcClient {
    Rfc2217Session session;
    DCB dcbLocal;
    char szComSettings[80] = {};
    DWORD dwDcbFlags = 0;
    bool bSuspended = false;
    std::string sHeld; // data to the client while it has suspended the flow
};
// The presence of an entry is the test for option mode; a raw client has none. The key is the
// terminal's address, so the entry must go before the terminal does, or a later terminal at the
// same address would inherit it.
std::map<const Terminal*, RfcClient> g_rfcClients;

// The pointer stays valid while other terminals are added or removed, but ends with the erase of
// its own entry.
RfcClient* RfcOf(const Terminal* t) {
    auto it = g_rfcClients.find(t);
    return it == g_rfcClients.end() ? nullptr : &it->second;
}

HPORT PortOf(const Terminal* t) {
    return static_cast<HPORT>(t->hPort);
}

// wServerPort is kept in network byte order, ready for the socket address, so it has to be
// converted before it is shown.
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
    GetPrivateProfileString(t->szName, "ServerAddress", LOOPBACK, szAddress, sizeof szAddress,
                            szIniFile);
    if (NetParseDottedAddress(szAddress, pdwAddress)) return true;
    // A manual start explains a bad address in a box; an automatic one just does not listen.
    if (!t->nAutoStart) ShowNetError(t->hWnd, WSAEINVAL, "ServerAddress");
    return false;
}

void InitDialog(HWND hDlg, Terminal* t) {
    SetDlgItemInt(hDlg, ID_PORT, ListenerPort(t));
    SetDlgItemText(hDlg, ID_DEFAULT,
                   FormatLocalized(65200, t->szName, DefaultServerPort(t->szName)).c_str());
    AddDlgItemString(hDlg, ID_ADDRESS, LocalizedString(65201).c_str());
    AddDlgItemString(hDlg, ID_ADDRESS, LocalizedString(65202).c_str());
    char szAddress[80];
    GetPrivateProfileString(t->szName, "ServerAddress", LOOPBACK, szAddress, sizeof szAddress,
                            szIniFile);
    // The indexes follow the order in which the two entries were added above, and DialogAddress
    // maps the same two texts back. Another address is shown as typed text, so confirming the
    // dialog leaves it unchanged.
    if (std::strcmp(szAddress, LOOPBACK) == 0)
        SetDlgItemSelection(hDlg, ID_ADDRESS, 0);
    else if (std::strcmp(szAddress, ANY_ADDRESS) == 0)
        SetDlgItemSelection(hDlg, ID_ADDRESS, 1);
    else
        SetDlgItemText(hDlg, ID_ADDRESS, szAddress);
    CheckDlgButton(hDlg, ID_RFC2217, t->nServerRfc2217 != 0);
    CheckDlgButton(hDlg, ID_AUTOSTART, t->nAutostartServer != 0);
}

// The address chosen in the dialog: one of the two entries, or one typed in.
std::string DialogAddress(HWND hDlg) {
    char szText[80];
    GetDlgItemText(hDlg, ID_ADDRESS, szText, sizeof szText);
    std::string sText = szText;
    while (!sText.empty() && sText.back() == ' ')
        sText.pop_back();
    while (!sText.empty() && sText.front() == ' ')
        sText.erase(0, 1);
    // The list shows localized words while the settings hold dotted addresses, so the two entries
    // are translated here. The trimmed text must equal an entry exactly; anything else is passed
    // on for SaveDialog to check.
    if (sText == LocalizedString(65201)) return LOOPBACK;
    if (sText == LocalizedString(65202)) return ANY_ADDRESS;
    return sText;
}

// Both inputs are checked before anything is stored, so a refused port or address leaves the
// terminal and the settings file as they were. Retry keeps the dialog open for a correction, while
// Cancel ends it with 0, which ServerStart takes as "do not listen".
bool SaveDialog(HWND hDlg, Terminal* t) {
    bool bOk = false;
    int nPort = GetDlgItemInt(hDlg, ID_PORT, &bOk);
    // A port that is not a number becomes 0, which lies below SERVER_PORT_MIN and so ends in the
    // same box as a number out of range.
    if (!bOk) nPort = 0;
    if (nPort < SERVER_PORT_MIN || nPort > SERVER_PORT_MAX) {
        if (StringBox(hDlg, 62027, nullptr, MB_RETRYCANCEL | MB_ICONEXCLAMATION, nPort) == IDCANCEL)
            EndDialog(hDlg, 0);
        return false;
    }
    std::string sAddress = DialogAddress(hDlg);
    std::uint32_t dwAddress = 0;
    if (!NetParseDottedAddress(sAddress.c_str(), &dwAddress)) {
        if (StringBox(hDlg, 65203, nullptr, MB_RETRYCANCEL | MB_ICONEXCLAMATION,
                      sAddress.c_str()) == IDCANCEL)
            EndDialog(hDlg, 0);
        return false;
    }
    // The terminal gets the port in network order, the settings file the plain number. On a
    // little-endian machine 2048, 0x0800, is held here as 0x0008.
    t->wServerPort = HostToNet16(static_cast<std::uint16_t>(nPort));
    t->nAutostartServer = IsDlgButtonChecked(hDlg, ID_AUTOSTART) ? 1 : 0;
    WriteProfileInt(t->szName, "ServerPort", nPort, szIniFile);
    WriteProfileInt(t->szName, "AutostartServer", t->nAutostartServer, szIniFile);
    WritePrivateProfileString(t->szName, "ServerAddress", sAddress.c_str(), szIniFile);
    t->nServerRfc2217 = IsDlgButtonChecked(hDlg, ID_RFC2217) ? 1 : 0;
    WriteProfileInt(t->szName, "ServerRfc2217", t->nServerRfc2217, szIniFile);
    EndDialog(hDlg, 1);
    return true;
}

void SendToClient(Terminal* t, const std::string& sData) {
    if (sData.empty() || !t->bServerClient) return;
    int nError = 0;
    My_send(t->hWnd, &t->netServer, "Server", t->nAutoStart, sData.data(),
            static_cast<int>(sData.size()), &nError);
}

// The port's line in the option's codes; the outputs as last driven.
Rfc2217Line LineOf(const Terminal* t) {
    const DCB& d = t->dcb;
    Rfc2217Line l;
    l.dwBaud = d.BaudRate;
    l.nDataSize = d.ByteSize;
    // The option counts parity from 1 where the DCB counts from 0: no parity 0 becomes 1, even 2
    // becomes 3, space 4 becomes 5. A value beyond space is reported as none. DcbOf subtracts the
    // 1 again.
    l.nParity = d.Parity <= SPACEPARITY ? d.Parity + 1 : 1;
    l.nStopSize = d.StopBits == TWOSTOPBITS ? 2 : d.StopBits == ONE5STOPBITS ? 3 : 1;
    // The option names one method per direction, so hardware flow control wins when the DCB has
    // both kinds set.
    l.nOutFlow = d.fOutxCtsFlow ? 3 : d.fOutX ? 2 : 1;
    l.nInFlow = d.fRtsControl == RTS_CONTROL_HANDSHAKE ? 16 : d.fInX ? 15 : 14;
    CommOutputState out;
    // Without an open port, or when the query fails, the three outputs keep the defaults of
    // Rfc2217Line.
    if (t->hPort && GetCommOutputState(PortOf(t), &out)) {
        l.bBreak = out.bBreak;
        l.bDtr = out.bDtr;
        l.bRts = out.bRts;
    }
    return l;
}

// The inverse of LineOf. It starts from the current DCB, so that fields the option has no code for
// keep their values.
DCB DcbOf(const Terminal* t, const Rfc2217Line& l) {
    DCB d = t->dcb;
    d.BaudRate = l.dwBaud;
    d.ByteSize = static_cast<BYTE>(l.nDataSize);
    d.Parity = static_cast<BYTE>(l.nParity - 1);
    d.StopBits = l.nStopSize == 2 ? TWOSTOPBITS : l.nStopSize == 3 ? ONE5STOPBITS : ONESTOPBIT;
    d.fOutxCtsFlow = l.nOutFlow == 3;
    d.fOutX = l.nOutFlow == 2;
    d.fInX = l.nInFlow == 15;
    // RTS leaves handshake mode only when the client asks for another inbound method, and is then
    // simply enabled. An RTS setting that was not handshake, such as disabled, is left alone.
    if (l.nInFlow == 16)
        d.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else if (d.fRtsControl == RTS_CONTROL_HANDSHAKE)
        d.fRtsControl = RTS_CONTROL_ENABLE;
    return d;
}

unsigned char ModemLines(const Terminal* t) {
    DWORD dwStatus = 0;
    if (!t->hPort || !GetCommModemStatus(PortOf(t), &dwStatus)) return 0;
    // The four masks are 0x10 to 0x80, the upper half of the byte, which is also where the option
    // carries the line levels. CTS and DSR on give 0x30; the lower half, meant for changes, stays
    // 0 here.
    return static_cast<unsigned char>(dwStatus & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON));
}

// A line without modem controls (a pty) keeps the request, as the port-state dialog does.
void DriveOutput(Terminal* t, bool bWanted, bool bNow, DWORD dwOn, DWORD dwOff, bool* pbState) {
    if (bWanted == bNow) return;
    if (EscapeCommFunction(PortOf(t), bWanted ? dwOn : dwOff) || errno == ERROR_INVALID_FUNCTION)
        *pbState = bWanted;
}

// What a served command asks of the port, done as the local dialogs would do it.
void ApplyToPort(Terminal* t, RfcClient* c, const Rfc2217Line& line, unsigned nActions,
                 std::string* pOut) {
    if (!t->hPort) return;
    if (nActions & CPA_LINE) {
        DCB dcb = DcbOf(t, line);
        // The terminal's own copy follows only after the port has accepted the line, so a refused
        // setting leaves t->dcb matching the port, and the reply built from it tells the client
        // the old values.
        if (SetCommState(PortOf(t), &dcb)) {
            t->dcb = dcb;
            StoreComSettings(t, false);
            PortStateShowLine(t);
        }
    }
    if (nActions & CPA_OUTPUTS) {
        // The outputs are read after the line step, so each wanted state is compared with what the
        // port drives now, and only a difference causes a call.
        Rfc2217Line now = LineOf(t);
        DriveOutput(t, line.bBreak, now.bBreak, SETBREAK, CLRBREAK, &t->bBreak);
        DriveOutput(t, line.bDtr, now.bDtr, SETDTR, CLRDTR, &t->bDtrOn);
        DriveOutput(t, line.bRts, now.bRts, SETRTS, CLRRTS, &t->bRtsOn);
        PortStateShowLine(t);
    }
    if (nActions & CPA_PURGE_RX) PurgeComm(PortOf(t), PURGE_RXCLEAR);
    if (nActions & CPA_PURGE_TX) {
        PurgeComm(PortOf(t), PURGE_TXCLEAR);
        t->nServerPending = 0;
    }
    if (nActions & CPA_SUSPEND) c->bSuspended = true;
    if (nActions & CPA_RESUME) {
        c->bSuspended = false;
        // Held data was escaped when it was put aside, so it can join the output as it is. It goes
        // in ahead of the reply to the resuming command.
        pOut->append(c->sHeld);
        c->sHeld.clear();
    }
    if (nActions & CPA_MODEMSTATE) Rfc2217NotifyModem(&c->session, ModemLines(t), true, pOut);
}

void ServeEvents(Terminal* t, RfcClient* c, const std::vector<Rfc2217Event>& events) {
    std::string sOut;
    std::string sSignature = std::string("Kestrel ") + szVersion;
    for (const Rfc2217Event& e : events) {
        if (e.cVerb != TELNET_SB) {
            // The client's lines are reported as soon as it speaks the option.
            if (Rfc2217Negotiate(&c->session, e, &sOut))
                Rfc2217NotifyModem(&c->session, ModemLines(t), true, &sOut);
            continue;
        }
        // Each command starts from the port's present line, so a command that changes one value
        // carries the others along unchanged. Rfc2217Serve edits this copy and returns the actions
        // to take. The reply then reads the line again with LineOf, so the client learns what the
        // port accepted and not merely what it asked for.
        Rfc2217Line line = LineOf(t);
        unsigned nActions = Rfc2217Serve(&c->session, e, &line);
        ApplyToPort(t, c, line, nActions, &sOut);
        Rfc2217Reply(c->session, e, LineOf(t), sSignature.c_str(), &sOut);
    }
    // The answers to all events of one read are gathered and sent together, in the order the
    // commands came.
    SendToClient(t, sOut);
}

// The client's bytes in the receive buffer become port data; its commands are served.
int DecodeClientBytes(Terminal* t, int nLen) {
    RfcClient* c = RfcOf(t);
    if (!c) return nLen;
    auto* pBuf = reinterpret_cast<unsigned char*>(t->serverRxBuffer);
    std::vector<Rfc2217Event> events;
    // Input and output are the same buffer, so the port data is packed to its front over the
    // removed commands. A read holding nothing but commands yields 0, and ReadClient then has
    // nothing to offer the port.
    int nData = Rfc2217Parse(&c->session, pBuf, nLen, pBuf, &events);
    if (!events.empty()) ServeEvents(t, c, events);
    return nData;
}

// The client leaves: the line it set goes back to the terminal's own settings.
void EndRfcClient(Terminal* t) {
    RfcClient* c = RfcOf(t);
    if (!c) return;
    // Everything needed from the entry is copied before the erase, because c points into it. The
    // settings are restored even when the port is already closed; only the calls to the port
    // itself depend on hPort.
    t->dcb = c->dcbLocal;
    std::memcpy(t->szComSettings, c->szComSettings, sizeof t->szComSettings);
    t->dwDcbFlags = c->dwDcbFlags;
    g_rfcClients.erase(t);
    if (t->hPort) {
        SetCommState(PortOf(t), &t->dcb);
        // A client can leave while its break is still on, which would otherwise keep the line held
        // for the local user.
        EscapeCommFunction(PortOf(t), CLRBREAK);
    }
    t->bBreak = false;
    if (t->nStatusConnection >= 0)
        SetStatusText(&t->statusBar, t->nStatusConnection, t->szComSettings, SBS_USED);
    PortStateShowLine(t);
}

void BeginRfcClient(Terminal* t) {
    RfcClient& c = g_rfcClients[t];
    // The entry is reset before the snapshot is taken, so no session state or held data carries
    // over from an earlier client. The snapshot has to come before the first command is served,
    // since ApplyToPort overwrites the terminal's settings.
    c = RfcClient{};
    c.dcbLocal = t->dcb;
    std::memcpy(c.szComSettings, t->szComSettings, sizeof c.szComSettings);
    c.dwDcbFlags = t->dwDcbFlags;
    std::string sGreeting;
    Rfc2217Greeting(&c.session, &sGreeting);
    SendToClient(t, sGreeting);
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
    // Lingering with a time of zero makes a close return at once, dropping unsent data and
    // resetting the connection.
    SockSetLinger(c->hSocket, true, 0);
    char szPeer[80] = {};
    if (!NetAddrToText(szPeer, sizeof szPeer, c->sinAddress.sin_addr)) szPeer[0] = 0;
    std::string sText = "Serving...";
    if (szPeer[0]) sText += std::string("<- ") + szPeer;
    ShowServerText(t, sText.c_str());
    if (szPeer[0]) {
        // The lookup finishes later and reports through WM_SERVER_HOSTNAME, so its buffer lives in
        // the terminal. It is cleared first because ServerHostName takes an empty buffer as "no
        // name"; until a name arrives the numeric address stays on show.
        std::memset(t->szServerHostEnt, 0, sizeof t->szServerHostEnt);
        My_gethostbyaddr(t->hWnd, "WSAGetHostByAddr", t->nAutoStart, WM_SERVER_HOSTNAME,
                         &c->sinAddress.sin_addr, 4, NET_AF_INET, t->szServerHostEnt,
                         sizeof t->szServerHostEnt);
    }
    // This must follow the setting of bServerClient above, since SendToClient drops the greeting
    // while that flag is false.
    if (t->nServerRfc2217) BeginRfcClient(t);
    UpdateTerminalMenus(t, MF_ENABLED);
}

// A block is taken whole or not at all: when KsSendData refuses it, the bytes and their count stay
// for a later attempt.
void OfferPending(Terminal* t) {
    if (t->nServerPending > 0 && KsSendData(t, t->serverRxBuffer, t->nServerPending))
        t->nServerPending = 0;
}

void ReadClient(Terminal* t, const char* szEventLabel, const char** pszErrorName) {
    // While a refused block waits, nothing more is received. That keeps the buffer from being
    // overwritten and leaves further bytes in the socket, so TCP itself slows the client down.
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
            // A failed receive is turned into a close event posted to the own window, so the
            // cleanup in ClientClosed runs by the same path as for a client that hangs up. The low
            // word carries the event and the high word the mark of a self-posted message.
            PostMessage(t->hWnd, WM_SERVER_SOCKET, 0,
                        static_cast<LPARAM>((NET_SELF_POSTED << 16) | FD_CLOSE));
            // A receive step shows no box of its own: the box's loop would deliver the next
            // socket event into this step again.
            PostMessageBox(t->hWnd, sText.c_str(), nullptr, MB_ICONEXCLAMATION);
            t->nServerPending = 0;
            return;
        }
        // Would-block and a count of zero change nothing here; the end of a connection is handled
        // by its own FD_CLOSE event.
        if (n <= 0) return;
        t->nServerPending = DecodeClientBytes(t, n);
    }
    OfferPending(t);
}

void ClientClosed(Terminal* t) {
    NetSocket* c = &t->netServer;
    c->bClosed = 1;
    // Cleared before the line is restored, so that nothing is sent to the closed socket from here
    // on.
    t->bServerClient = false;
    My_closesocket(t->hWnd, c, "wg.: Connection closed", t->nAutoStart);
    EndRfcClient(t);
    UpdateTerminalMenus(t, MF_ENABLED);
    SendMessage(t->hWnd, WM_COMMAND, 130, 0);
    ShowServerText(t, "");
    // Accept closed the listener, so this posted command is what lets the next client in.
    // ServerStop posts none, which is why a stopped server stays stopped.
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
    // The dialog has to run first: on OK it stores the port in wServerPort and the address in the
    // settings file, and both are read below.
    if (lParam != NET_SELF_POSTED) {
        const DialogTemplate* pTemplate = LoadDialogTemplate(t->hWnd, 129);
        if (!pTemplate ||
            DialogBoxParam(pTemplate, t->hWnd, ServerDlgProc, reinterpret_cast<LPARAM>(t)) != 1)
            return;
    }
    l->sinAddress.sin_family = NET_AF_INET;
    l->sinAddress.sin_port = t->wServerPort;
    if (!ListenAddress(t, &l->sinAddress.sin_addr)) return;
    // The chain ends at the first step that fails, and the flag, menus and status text change only
    // when all four succeed. Accept events are requested before listening begins, so that an early
    // client is noticed.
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
    // Accept trades the listening flag for the client flag, so both are tested and whichever side
    // is open gets closed. A client's borrowed line settings are put back here as well.
    if (t->bServerClient) {
        My_closesocket(t->hWnd, &t->netServer, "StopServer", t->nAutoStart);
        t->bServerClient = false;
        EndRfcClient(t);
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
    // The client may have left while the lookup was running; its late answer must not bring the
    // status text back.
    if (!IsWindow(t->hWnd) || !NetSocketIsOpen(&t->netServer)) return;
    // The high word carries the lookup's error code. On failure the numeric address shown by
    // Accept simply remains.
    if (HIWORD(static_cast<std::uintptr_t>(lParam)) != 0 || t->szServerHostEnt[0] == 0) return;
    std::string sText = std::string("<- ") + t->szServerHostEnt;
    if (sText.size() > 254) sText.resize(254);
    for (char& c : sText)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ShowServerText(t, sText.c_str());
}

void ServerRelayToClient(Terminal* t, const char* pData, int nLen) {
    if (!t->bServerClient || nLen <= 0) return;
    if (RfcClient* c = RfcOf(t)) {
        std::string sData;
        // Telnet takes the byte 0xFF as the start of a command, so port data has to be escaped
        // before it enters the stream. A raw client gets its bytes unchanged further down.
        Rfc2217EscapeData(pData, nLen, &sData);
        if (c->bSuspended)
            c->sHeld += sData;
        else
            SendToClient(t, sData);
        return;
    }
    int nError = 0;
    My_send(t->hWnd, &t->netServer, "Server", t->nAutoStart, pData, nLen, &nError);
}

void ServerTick(Terminal* t) {
    RfcClient* c = RfcOf(t);
    if (!c || !t->bServerClient) return;
    std::string sOut;
    Rfc2217NotifyModem(&c->session, ModemLines(t), false, &sOut);
    unsigned char cLine = 0;
    // The bits follow the option's line state: data waiting is 0x01, the errors 0x02 to 0x10, and
    // 0x60 says that both transmitter stages are empty. An idle port with a framing error and an
    // empty input queue thus gives 0x68.
    if (t->dwCommErrors & CE_OVERRUN) cLine |= 0x02;
    if (t->dwCommErrors & CE_RXPARITY) cLine |= 0x04;
    if (t->dwCommErrors & CE_FRAME) cLine |= 0x08;
    if (t->dwCommErrors & CE_BREAK) cLine |= 0x10;
    if (t->comStat.cbInQue) cLine |= 0x01;
    // The transmitter counts as empty only when the terminal has no transmission under way and the
    // driver's output queue has drained.
    if (t->nTxState == 0 && t->comStat.cbOutQue == 0) cLine |= 0x60;
    Rfc2217NotifyLine(&c->session, cLine, &sOut);
    SendToClient(t, sOut);
}

// The entry is dropped without restoring the line or the status bar, unlike in EndRfcClient,
// because the terminal is going away. Both sockets are passed to the close call whatever the flags
// say.
void ServerDestroy(Terminal* t) {
    g_rfcClients.erase(t);
    My_closesocket(t->hWnd, &t->netServer, "DestroyServer", t->nAutoStart);
    My_closesocket(t->hWnd, &t->netListener, "DestroyListener", t->nAutoStart);
}

std::intptr_t ServerDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The window word holds the terminal only once WM_INITDIALOG has stored it, hence the null
    // tests before t is used.
    auto* t = reinterpret_cast<Terminal*>(GetWindowWord0(hDlg));
    switch (uMsg) {
    case WM_INITDIALOG:
        t = reinterpret_cast<Terminal*>(lParam);
        SetWindowWord0(hDlg, lParam);
        if (t) InitDialog(hDlg, t);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // SaveDialog decides whether the dialog ends. The message counts as handled either
            // way, so a refused input just leaves the dialog open.
            if (t) SaveDialog(hDlg, t);
            return 1;
        case IDCANCEL: EndDialog(hDlg, 0); return 1;
        default: return 0;
        }
    default: return 0;
    }
}
