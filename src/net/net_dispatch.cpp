/*
 * Routes a socket message to the record of its role, runs the role's action while the socket is
 * open, and then shows any error name still set. The error name is the link between the steps: it
 * is chosen first, lent to the action, and tested again before the box.
 */
#include "net/net_dispatch.h"

#include <cstdio>

#include "app/resources.h"
#include "net/net_socket.h"
#include "platform/msgbox.h"
#include "terminal/terminal.h"

NetSocket* NetSocketOfRole(Terminal* t, int nRole) {
    switch (nRole) {
    case NET_ROLE_SERVER: return &t->netServer;
    case NET_ROLE_LISTENER: return &t->netListener;
    default: return &t->netTelnet;
    }
}

static const char* EventLabel(int nRole, int nEvent) {
    switch (nEvent) {
    case FD_READ: return "FD_READ";
    case FD_WRITE: return nRole == NET_ROLE_SERVER ? " FD_WRITE" : "FD_WRITE";
    case FD_OOB: return "FD_OOB";
    case FD_ACCEPT: return "FD_ACCEPT";
    case FD_CONNECT: return "FD_CONNECT";
    case FD_CLOSE: return "FD_CLOSE";
    default: return "FD_unknown";
    }
}

void NetDispatchSocketMessage(Terminal* t, int nRole, LPARAM lParam, NetEventAction pfnAction) {
    NetSocket* s = NetSocketOfRole(t, nRole);
    s->nLastEvent = LOWORD(static_cast<std::uintptr_t>(lParam));
    s->nLastError = HIWORD(static_cast<std::uintptr_t>(lParam));
    const char* szErrorName = nullptr;
    // The name stays null for an autostarted terminal, a self-posted message or a code missing
    // from the name table, and then no box appears here.
    if (s->nLastError != 0 && s->nLastError != NET_SELF_POSTED && !t->nAutoStart)
        szErrorName = WsaErrorName(s->nLastError);
    const char* szEventLabel = "";
    if (NetSocketIsOpen(s)) {
        szEventLabel = EventLabel(nRole, s->nLastEvent);
        pfnAction(t, s->nLastEvent, szEventLabel, &szErrorName);
    } else if (nRole != NET_ROLE_TELNET) {
        // A late message for a closed server or listener socket ends here. The Telnet role goes on
        // without running its action, so an error is still shown, with an empty label.
        return;
    }
    if (!szErrorName) return;
    char szFormat[256];
    char szText[512];
    switch (nRole) {
    case NET_ROLE_TELNET:
        std::snprintf(szText, sizeof szText, "Telnet (%s): %s", szEventLabel, szErrorName);
        MessageBox(nullptr, szText, nullptr, MB_ICONEXCLAMATION);
        break;
    case NET_ROLE_SERVER:
    case NET_ROLE_LISTENER:
        LoadLocalizedString(nRole == NET_ROLE_SERVER ? 61892 : 61889, szFormat, sizeof szFormat);
        std::snprintf(szText, sizeof szText, szFormat, szEventLabel, szErrorName);
        MessageBox(t->hWnd, szText, nullptr, MB_ICONEXCLAMATION);
        break;
    }
}
