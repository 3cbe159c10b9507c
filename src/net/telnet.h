// The Telnet client of a terminal: the open sequence, the connect with its options, the
// socket events, the reverse-lookup title, reconnection after a loss, the Telnet
// commands and the destruction branch.
#pragma once

#include "platform/dialog.h"
#include "platform/wintypes.h"

struct NetSocket;
struct Terminal;

// TelnetConnect results.
constexpr int TELNET_CONNECT_STARTED = 0;
constexpr int TELNET_CONNECT_NO_LINGER = 1; // started, but the linger option was refused
constexpr int TELNET_CONNECT_FAILED = 2;    // nothing is pending

// Ticks of 100 ms between two reconnect attempts.
constexpr int TELNET_RECONNECT_TICKS = 7;

// Switches TCP keep-alive on with 120 s idle time and 120 s between probes. Returns the
// failing call's result or 0; failures are not reported.
int TelnetKeepAlive(NetSocket* s);

// WM_OPEN_CONNECTION of a Telnet terminal: asks for the host (or takes the terminal's
// host-list entry) and starts the connect; a terminal that does not connect closes.
void TelnetOpenConnection(Terminal* t);
int TelnetConnect(Terminal* t);
void TelnetSocketMessage(Terminal* t, WPARAM wParam, LPARAM lParam);
void TelnetHostName(Terminal* t, LPARAM lParam);
// The reconnect countdown's share of the 100 ms tick.
void TelnetTick(Terminal* t);
// Commands 210, 211 and the Telnet branch of 130; 1 when the command was one of them.
int TelnetCommand(Terminal* t, int nId);
// The Telnet branch of WM_DESTROY; the sockets are already in their closing state.
void TelnetDestroy(Terminal* t);
// Reads what the socket holds, strips the protocol and hands the data to the shared
// receive path. A failed read counts as the peer's close.
void TelnetReceive(Terminal* t);

// The modeless dialog (resource 121) shown while a lost connection is being retried.
std::intptr_t ReconnectDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
