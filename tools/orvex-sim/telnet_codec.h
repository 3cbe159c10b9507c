// Server side of the Telnet protocol (RFC 854, terminal type of RFC 1091) as the target's own
// Telnet server speaks it: it asks for the terminal type, offers echo and suppress-go-ahead,
// and announces itself with a banner once the client has answered.
#pragma once

#include <string>
#include <string_view>

namespace orvex {

class TelnetCodec {
  public:
    // IAC DO TERMINAL-TYPE, IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD.
    static std::string Greeting();
    // One chunk of 45 to 54 bytes holding "TELNET_SERVER" and "Orvex (c)Corax", which the
    // terminal program recognises as the target's server and answers with ^A.
    static std::string Banner();
    // Doubles every 255 so that data bytes never read as commands.
    static std::string Encode(std::string_view data);

    // Strips the protocol from received bytes and returns the data; answers go to reply.
    // Sequences split across calls are continued.
    std::string Decode(std::string_view in, std::string& reply);
    // No protocol sequence is under way: the next byte starts data or a command.
    bool BetweenSequences() const { return nState == TS_DATA; }
    // The client answered the terminal-type question (or refused the option).
    bool NegotiationDone() const { return bNegotiationDone; }
    const std::string& TerminalType() const { return terminalType; }

  private:
    enum State { TS_DATA, TS_IAC, TS_OPTION, TS_SB, TS_SB_IAC };
    void Option(unsigned char verb, unsigned char option, std::string& reply);
    void SubNegotiation();

    State nState = TS_DATA;
    unsigned char nVerb = 0;
    std::string sb;
    std::string terminalType;
    bool bNegotiationDone = false;
};

} // namespace orvex
