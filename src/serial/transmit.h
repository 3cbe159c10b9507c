// The transmit side shared by serial and Telnet terminals: the one way to send bytes.
// Two slots of TX_BUFFER_LEN bytes take turns: one is on the line while the other fills.
#pragma once

#include "terminal/terminal.h"

// Sends or queues the data; nLen 0 means up to the terminating 0. Returns 1 when the data
// was taken, 0 when it was not (the caller keeps it and offers it again later). On a Telnet
// connection every 255 goes out doubled.
int KsSendData(Terminal* t, const char* pData, int nLen);
// The same for the Telnet filter's own protocol replies, which go out as they are.
int KsSendTelnetCommand(Terminal* t, const char* pData, int nLen);
// The same for the data of a file that a copy or load task (or a raw Send) takes: the
// target reads it raw, so it goes out unchanged on every link but a remote serial port,
// whose server undoes the doubling of 255 before the target sees the bytes.
int KsSendFileData(Terminal* t, const char* pData, int nLen);
// Puts a block on the line: 1 written completely, 0 pending (serial: the write goes on,
// the data must stay as it is; Telnet: the socket would block), -1 failed.
int KsDoOutput(Terminal* t, const char* pData, int nLen);
