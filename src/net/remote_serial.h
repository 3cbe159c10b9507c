// A remote serial port: a Telnet terminal that is the COM-PORT-OPTION client of an access
// server. The line settings and the outputs go out as the option's commands, the server's
// answers are checked against what was asked, and the modem lines come from its
// notifications. The Telnet client does the connection and its reconnection.
#pragma once

#include <string>

#include "platform/dialog.h"
#include "platform/serial_port.h"

struct Terminal;

constexpr int CMD_REMOTE_SERIAL = 41200;         // Terminal > Remote serial...
constexpr int CMD_REMOTE_SERIAL_REFUSED = 41201; // posted: shows what the server refused
constexpr int IDD_REMOTE_SERIAL = 41200;

// Dialog 41200: host, port and the line settings; 1 when the address was resolved.
int RunRemoteSerialDialog(Terminal* t);
// The connection is up: offers BINARY both ways and COM-PORT-OPTION.
void RemoteSerialConnected(Terminal* t);
// The server's DO (bAgreed) or DONT COM-PORT-OPTION; once agreed the line is sent.
void RemoteSerialAgreed(Terminal* t, bool bAgreed);
// A sub-negotiation of the option from the server: its bytes after the option, undoubled.
void RemoteSerialAnswer(Terminal* t, const std::string& sSub);
// Sends the line settings once the option is agreed; before that they are sent on
// agreement. The answers are checked as they come.
bool RemoteSerialSetLine(Terminal* t, const DCB& dcb);
// SETRTS/CLRRTS, SETDTR/CLRDTR, SETBREAK/CLRBREAK as SET-CONTROL.
bool RemoteSerialEscape(Terminal* t, DWORD dwFunction);
// The modem lines of the server's last NOTIFY-MODEMSTATE, as MS_* bits.
bool RemoteSerialModemStatus(const Terminal* t, DWORD* pdwStatus);
// Command 41201: the box naming what the server refused.
void RemoteSerialShowRefusal(Terminal* t);
void RemoteSerialForget(Terminal* t);
