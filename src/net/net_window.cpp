/*
 * Hands the window's network messages and commands to the Telnet, COM server and remote serial
 * code, and shuts that code down with the window. The return value tells the window procedure
 * whether to go on with the message itself.
 */
#include "net/net_window.h"

#include "app/timers.h"
#include "net/com_server.h"
#include "net/net_socket.h"
#include "net/remote_serial.h"
#include "net/telnet.h"
#include "terminal/terminal.h"

int NetWindowMessage(Terminal* t, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_OPEN_CONNECTION:
        if (wParam != 1) return 0;
        TelnetOpenConnection(t);
        return 1;
    case WM_TELNET_SOCKET: TelnetSocketMessage(t, wParam, lParam); return 1;
    case WM_TELNET_HOSTNAME: TelnetHostName(t, lParam); return 1;
    case WM_TIMER_TICK:
        // wParam is a set of flags, so the tick is tested by bit and not by equality.
        if (wParam & TICK_100MS) TelnetTick(t);
        return 0;
    case WM_LISTENER_SOCKET: ServerListenerMessage(t, lParam); return 1;
    case WM_SERVER_SOCKET: ServerClientMessage(t, lParam); return 1;
    case WM_SERVER_HOSTNAME: ServerHostName(t, lParam); return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 40002:
            // For a Telnet terminal the command does nothing, yet it still counts as handled.
            if (t->nKind != KIND_TELNET) ServerStart(t, lParam);
            return 1;
        case 40003:
            if (t->nKind != KIND_TELNET) ServerStop(t);
            return 1;
        case CMD_REMOTE_SERIAL_REFUSED: RemoteSerialShowRefusal(t); return 1;
        default: return TelnetCommand(t, LOWORD(wParam));
        }
    default: return 0;
    }
}

void NetDestroy(Terminal* t) {
    // Must precede the closing calls below: My_closesocket keeps this state, and NetSocketIsOpen
    // then rejects events still in the queue.
    for (NetSocket* s : {&t->netTelnet, &t->netListener, &t->netServer})
        s->nState = NET_STATE_CLOSING;
    RemoteSerialForget(t);
    if (t->nKind == KIND_TELNET)
        TelnetDestroy(t);
    else
        ServerDestroy(t);
}
