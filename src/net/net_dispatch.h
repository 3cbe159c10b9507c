// The common frame of a terminal's three socket messages: it records event and error,
// ignores sockets that are no longer open, picks the event's label, runs the role's
// action and shows the error the action left unreported.
#pragma once

#include "platform/wintypes.h"

struct Terminal;
struct NetSocket;

constexpr int NET_ROLE_TELNET = 0;   // WM_TELNET_SOCKET
constexpr int NET_ROLE_SERVER = 1;   // WM_SERVER_SOCKET: the COM server's client
constexpr int NET_ROLE_LISTENER = 2; // WM_LISTENER_SOCKET

// One role's handling of an event. It may consume the error name by showing it in its
// own message and setting *pszErrorName to null.
using NetEventAction = void (*)(Terminal* t, int nEvent, const char* szEventLabel,
                                const char** pszErrorName);

NetSocket* NetSocketOfRole(Terminal* t, int nRole);
void NetDispatchSocketMessage(Terminal* t, int nRole, LPARAM lParam, NetEventAction pfnAction);
