// The receive path shared by serial and Telnet terminals. It sits above the transmit side,
// the emulations and the command engine: a chunk read from the line goes from here to the
// COM server's client, the emulation and the engine, and transmit progress moves the two
// slots on.
#pragma once

#include "terminal/terminal.h"

// The serial event bits of a mask; the Telnet client passes 0 (read) or 4 (write progress).
// Returns 1 when the port's pending write was aborted by the system (the port vanished),
// else 0.
int KsHandleCom(Terminal* t, DWORD dwMask);
// Everything the receive path does with a chunk once it has been read (and, for Telnet,
// filtered): statistics, the COM server's client, the emulation, the command engine. The
// chunk ends up in the receive buffer, where the engine reads it.
void KsProcessReceivedChunk(Terminal* t, const char* pData, int nLen);
// WM_SERIAL_EVENT once the throttle has let it through: collects the completed wait,
// repairs its mask from the queue counts, handles it and arms the next wait.
void KsSerialEvent(Terminal* t);

// Sees every chunk the receive path hands on (tests and the benchmark count and compare
// what arrived); null for none.
using ReceiveTap = void (*)(Terminal* t, const char* pData, int nLen);
void SetReceiveTap(ReceiveTap pfnTap);
