// The COM server of a serial terminal: it lends the terminal's port to one network client
// at a time and relays raw bytes both ways while the window keeps showing the traffic; with
// "ServerRfc2217" set it speaks the Telnet COM-PORT-OPTION instead, so that the client also
// sets the line and drives and reads its modem lines.
#pragma once

#include "platform/dialog.h"
#include "platform/wintypes.h"

struct Terminal;

constexpr int SERVER_PORT_MIN = 2048;
constexpr int SERVER_PORT_MAX = 65535;
constexpr int SERVER_RX_LEN = 1024;

// The port's settings "ServerPort", "AutostartServer" and "ServerRfc2217" are read by the
// connection step of the serial terminal, which also starts an automatic server. Command 40002:
// with lParam NET_SELF_POSTED without the dialog.
void ServerStart(Terminal* t, LPARAM lParam);
// Command 40003.
void ServerStop(Terminal* t);
void ServerListenerMessage(Terminal* t, LPARAM lParam);
void ServerClientMessage(Terminal* t, LPARAM lParam);
void ServerHostName(Terminal* t, LPARAM lParam);
// Hands a chunk read from the serial port to the client while one is served.
void ServerRelayToClient(Terminal* t, const char* pData, int nLen);
// The 100 ms tick of a serial terminal: a client of the COM-PORT-OPTION hears of changed
// modem lines and line state as its masks ask.
void ServerTick(Terminal* t);
// The serial branch of WM_DESTROY.
void ServerDestroy(Terminal* t);

// The dialog of resource 129; its parameter is the terminal.
std::intptr_t ServerDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
