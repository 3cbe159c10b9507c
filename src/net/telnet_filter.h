// The Telnet protocol filter that every chunk received on a Telnet terminal passes before
// the emulation, the capture and the command engine see it.
#pragma once

struct Terminal;

// Telnet bytes.
constexpr unsigned char TELNET_IAC = 255;
constexpr unsigned char TELNET_DONT = 254;
constexpr unsigned char TELNET_DO = 253;
constexpr unsigned char TELNET_WONT = 252;
constexpr unsigned char TELNET_WILL = 251;
constexpr unsigned char TELNET_SB = 250;
constexpr unsigned char TELNET_SE = 240;
// Options and the sub-command of TERMINAL-TYPE.
constexpr unsigned char TELOPT_BINARY = 0;
constexpr unsigned char TELOPT_ECHO = 1;
constexpr unsigned char TELOPT_SGA = 3;
constexpr unsigned char TELOPT_TTYPE = 24;
constexpr unsigned char TELOPT_COM_PORT = 44;
constexpr unsigned char TELQUAL_SEND = 1;

// States of the filter, named after what was last seen.
constexpr int TELNET_STATE_DATA = 0;
constexpr int TELNET_STATE_IAC = 1;
constexpr int TELNET_STATE_WILL = 2;
constexpr int TELNET_STATE_WONT = 3;
constexpr int TELNET_STATE_DO = 4;
constexpr int TELNET_STATE_DONT = 5;
constexpr int TELNET_STATE_SB = 6;       // first byte of a sub-negotiation
constexpr int TELNET_STATE_SB_TTYPE = 7; // SB TERMINAL-TYPE
constexpr int TELNET_STATE_SB_BODY = 8;  // inside a sub-negotiation
constexpr int TELNET_STATE_SB_COM = 9;   // inside SB COM-PORT-OPTION of a remote serial port
constexpr int TELNET_STATE_SB_COM_IAC = 10;

// What the filter last answered for an option.
constexpr unsigned char TELNET_OPTION_UNKNOWN = 0; // never, or the peer said WONT / DONT
constexpr unsigned char TELNET_OPTION_OFF = 1;     // refused
constexpr unsigned char TELNET_OPTION_ON = 2;      // agreed

// Forgets every option state, for a new connection.
void ResetTelnetOptions(Terminal* t);

// Removes the protocol bytes of a chunk in place, answers the negotiation through
// KsSendTelnetCommand (a request for the state an option is already in is not answered
// again, so that two peers cannot loop; a terminal-type SEND is answered every time) and
// returns the number of data bytes left at the front of the buffer:
// the bytes the target sent as data, exactly, nothing in their place. A chunk of 45 to 54
// bytes carrying the target's Telnet banner sends ^A after it when autoCmd is set. A
// sequence split across two chunks goes on in the next one (binary data holds doubled 255s
// at any position of the stream); a new connection starts in the data state.
int TelnetFilter(Terminal* t, char* pBuffer, int nCount);
