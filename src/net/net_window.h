// The network's share of the terminal window: its socket and look-up messages, the
// connection step of a Telnet terminal, the Telnet and COM-server commands, the reconnect
// countdown of the tick and the closing of the three sockets at destruction.
#pragma once

#include "platform/wintypes.h"

struct Terminal;

// 1 when the message was the network's and is handled; WM_TIMER_TICK does its share and
// returns 0 so that the window's own tick work follows.
int NetWindowMessage(Terminal* t, UINT uMsg, WPARAM wParam, LPARAM lParam);
// WM_DESTROY: the three sockets go to their closing state first, so that late
// notifications are ignored, then the connection of the terminal's kind is closed.
void NetDestroy(Terminal* t);
