// The access server's side of the Telnet COM-PORT-OPTION (option 44): the client's stream
// split into port data and Telnet commands, the option's commands served against a plain
// record of the line, and the bytes of the replies. Nothing here touches a port or socket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/telnet_filter.h"

// The option's commands as a client sends them; a server answers with the command + 100.
enum Rfc2217Command : unsigned char {
    CPO_SIGNATURE = 0,
    CPO_SET_BAUDRATE = 1,
    CPO_SET_DATASIZE = 2,
    CPO_SET_PARITY = 3,
    CPO_SET_STOPSIZE = 4,
    CPO_SET_CONTROL = 5,
    CPO_NOTIFY_LINESTATE = 6,
    CPO_NOTIFY_MODEMSTATE = 7,
    CPO_FLOWCONTROL_SUSPEND = 8,
    CPO_FLOWCONTROL_RESUME = 9,
    CPO_SET_LINESTATE_MASK = 10,
    CPO_SET_MODEMSTATE_MASK = 11,
    CPO_PURGE_DATA = 12,
};
constexpr unsigned char CPO_SERVER = 100;

// The line as the option describes it, in the option's own codes: parity 1 none, 2 odd,
// 3 even, 4 mark, 5 space; stop size 1 one, 2 two, 3 one and a half; outbound flow 1 none,
// 2 XON/XOFF, 3 hardware; inbound flow 14 none, 15 XON/XOFF, 16 hardware.
struct Rfc2217Line {
    std::uint32_t dwBaud = 9600;
    int nDataSize = 8;
    int nParity = 1;
    int nStopSize = 1;
    int nOutFlow = 1;
    int nInFlow = 14;
    bool bBreak = false;
    bool bDtr = true;
    bool bRts = true;
};

// What a served command asks of the port, beyond the line record.
enum Rfc2217Action : unsigned {
    CPA_NONE = 0,
    CPA_LINE = 1,        // the line settings changed
    CPA_OUTPUTS = 2,     // break, DTR or RTS changed
    CPA_PURGE_RX = 4,    // drop what the port has received
    CPA_PURGE_TX = 8,    // drop what waits to go out
    CPA_SUSPEND = 16,    // hold data to the client
    CPA_RESUME = 32,     // send data to the client again
    CPA_MODEMSTATE = 64, // report the modem lines now
};

struct Rfc2217Session {
    // Stream state of the parser.
    int nState = 0;
    unsigned char cVerb = 0;
    std::string sSub;
    // Options agreed on: ours (WILL) and the client's (DO).
    bool bLocal[256] = {};
    bool bRemote[256] = {};
    // The client's masks; the option's defaults.
    unsigned char cLineMask = 0;
    unsigned char cModemMask = 255;
    // The last states reported.
    unsigned char cLineState = 0;
    unsigned char cModemState = 0;
};

// One Telnet command of the client's stream.
struct Rfc2217Event {
    unsigned char cVerb = 0;   // TELNET_WILL ... TELNET_DONT, or TELNET_SB
    unsigned char cOption = 0; // the option negotiated or sub-negotiated
    std::string sData;         // a sub-negotiation's bytes after the option, undoubled
};

// Splits the client's bytes: port data (255 undoubled) goes to pOut, which may be pIn and
// never receives more than nLen bytes; commands are appended to pEvents. Returns the number
// of data bytes. A command split across calls is completed by the next call.
int Rfc2217Parse(Rfc2217Session* s, const unsigned char* pIn, int nLen, unsigned char* pOut,
                 std::vector<Rfc2217Event>* pEvents);

// The server's opening: it offers and asks for BINARY in both directions.
void Rfc2217Greeting(Rfc2217Session* s, std::string* pOut);
// Answers a negotiation: BINARY, SGA and COM-PORT-OPTION are agreed to, everything else is
// refused; an option already in the asked state gets no answer. Returns true when the
// client has just enabled COM-PORT-OPTION.
bool Rfc2217Negotiate(Rfc2217Session* s, const Rfc2217Event& e, std::string* pOut);

// Serves one COM-PORT-OPTION command: *pLine becomes what the client asks for; the
// result tells what to do to the port. Unknown or malformed commands ask nothing.
unsigned Rfc2217Serve(Rfc2217Session* s, const Rfc2217Event& e, Rfc2217Line* pLine);
// The answer to a served command, from the line as the port took it. szSignature answers
// a SIGNATURE query. Nothing for a command that gets no answer.
void Rfc2217Reply(const Rfc2217Session& s, const Rfc2217Event& e, const Rfc2217Line& line,
                  const char* szSignature, std::string* pOut);

// Modem lines in the option's bits (CTS 0x10, DSR 0x20, RI 0x40, DCD 0x80) with the
// change bits against the last report added; appends a NOTIFY-MODEMSTATE when a change
// falls into the client's mask, or always when bForce.
void Rfc2217NotifyModem(Rfc2217Session* s, unsigned char cLines, bool bForce, std::string* pOut);
// Line state bits (overrun 0x02, parity 0x04, framing 0x08, break 0x10, ...): appends a
// NOTIFY-LINESTATE when a bit in the client's mask is set or has changed.
void Rfc2217NotifyLine(Rfc2217Session* s, unsigned char cState, std::string* pOut);

// Appends data with every 255 doubled.
void Rfc2217EscapeData(const char* pData, int nLen, std::string* pOut);
// Appends IAC SB 44 command payload IAC SE, 255 doubled in the payload.
void Rfc2217AppendSub(unsigned char cCommand, const std::string& sPayload, std::string* pOut);
// A baud rate's four bytes, most significant first, and the value of the first four.
std::string Rfc2217BaudBytes(std::uint32_t dwBaud);
std::uint32_t Rfc2217BaudOf(const std::string& s);
