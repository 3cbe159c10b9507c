// The transmit side shared by serial and Telnet terminals: the one way to send bytes.
#pragma once

#include "terminal/terminal.h"

// Sends or queues the data; nLen 0 means up to the terminating 0. Returns 1 when the data
// was taken, 0 when it was not.
int KsSendData(Terminal* t, const char* pData, int nLen);
