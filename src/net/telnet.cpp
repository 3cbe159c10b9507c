#include "net/telnet.h"

#include "net/net_socket.h"

int TelnetKeepAlive(NetSocket* s) {
    int rc = SockSetKeepAlive(s->hSocket, true);
    if (rc != 0) return rc;
    return SockSetKeepAliveTimes(s->hSocket, 120000, 120000);
}
