// The Telnet client of a terminal.
#pragma once

struct NetSocket;

// Switches TCP keep-alive on with 120 s idle time and 120 s between probes. Returns the
// failing call's result or 0; failures are not reported.
int TelnetKeepAlive(NetSocket* s);
