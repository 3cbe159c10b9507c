/*
 * Separates Telnet commands from shell data and builds the server's side of the negotiation.
 * Decode is a byte-driven state machine whose state, verb and subnegotiation buffer live in the
 * object, so a sequence may end in a later call. It hands finished options to Option and finished
 * subnegotiations to SubNegotiation; Option's answers collect in the caller's reply string, apart
 * from the returned data.
 */
#include "telnet_codec.h"

namespace orvex {

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char OPT_ECHO = 1, OPT_SGA = 3, OPT_TTYPE = 24;
constexpr unsigned char TTYPE_IS = 0, TTYPE_SEND = 1;

std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

std::string TelnetCodec::Greeting() {
    return Bytes({IAC, DO, OPT_TTYPE, IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA});
}

std::string TelnetCodec::Banner() {
    return "\r\nTELNET_SERVER V2.4 - Orvex (c)Corax 1996-2026\r\n";
}

std::string TelnetCodec::Encode(std::string_view data) {
    std::string out;
    out.reserve(data.size() + data.size() / 64 + 16);
    for (size_t i = 0; i < data.size();) {
        size_t iac = data.find(static_cast<char>(IAC), i);
        if (iac == std::string_view::npos) {
            out.append(data.substr(i));
            break;
        }
        // Copies up to and including the 255, then adds its twin: 'a' 255 'b' becomes 'a' 255 255
        // 'b'.
        out.append(data.substr(i, iac + 1 - i));
        out += static_cast<char>(IAC);
        i = iac + 1;
    }
    return out;
}

void TelnetCodec::Option(unsigned char verb, unsigned char option, std::string& reply) {
    switch (verb) {
    case WILL:
        if (option == OPT_TTYPE) {
            // Agreeing to the option is only half the answer; negotiation counts as done once the
            // type itself arrives in SubNegotiation.
            reply += Bytes({IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC, SE});
        } else {
            reply += Bytes({IAC, DONT, option});
        }
        break;
    case WONT:
        // A refusal also completes the negotiation, with no terminal type stored.
        if (option == OPT_TTYPE) bNegotiationDone = true;
        break;
    case DO:
        // Echo and suppress-go-ahead were offered in the greeting; their DO needs no answer.
        if (option != OPT_ECHO && option != OPT_SGA) reply += Bytes({IAC, WONT, option});
        break;
    default: break;
    }
}

void TelnetCodec::SubNegotiation() {
    // For IAC SB 24 0 'v' 't' IAC SE the buffer holds 24 0 'v' 't', and the type becomes "vt".
    // Other contents are discarded without an answer.
    if (sb.size() >= 2 && static_cast<unsigned char>(sb[0]) == OPT_TTYPE &&
        static_cast<unsigned char>(sb[1]) == TTYPE_IS) {
        terminalType = sb.substr(2);
        bNegotiationDone = true;
    }
    sb.clear();
}

std::string TelnetCodec::Decode(std::string_view in, std::string& reply) {
    std::string data;
    data.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (nState == TS_DATA) {
            // Plain data runs up to the next IAC in one piece.
            size_t iac = in.find(static_cast<char>(IAC), i);
            // Without a further IAC the count is larger than what remains, and substr cuts it to
            // the rest of the input.
            data.append(in.substr(i, iac - i));
            if (iac == std::string_view::npos) break;
            // The loop's increment then steps over the IAC, so the next byte is judged in TS_IAC.
            i = iac;
            nState = TS_IAC;
            continue;
        }
        char ch = in[i];
        unsigned char c = static_cast<unsigned char>(ch);
        switch (nState) {
        case TS_DATA: break;
        case TS_IAC:
            if (c == IAC) {
                data += ch;
                nState = TS_DATA;
            } else if (c >= WILL && c <= DONT) {
                nVerb = c;
                nState = TS_OPTION;
            } else if (c == SB) {
                sb.clear();
                nState = TS_SB;
            } else {
                nState = TS_DATA; // NOP, GA, BRK and the like carry nothing for the shell
            }
            break;
        case TS_OPTION:
            Option(nVerb, c, reply);
            nState = TS_DATA;
            break;
        case TS_SB:
            if (c == IAC) {
                nState = TS_SB_IAC;
            } else if (sb.size() < 256) {
                // Bytes beyond 256 are dropped, but the state holds until IAC SE, so an overlong
                // subnegotiation never spills into the data.
                sb += ch;
            }
            break;
        case TS_SB_IAC:
            if (c == SE) {
                SubNegotiation();
                nState = TS_DATA;
            } else {
                // A doubled IAC stands for one 255 inside the subnegotiation; any other byte after
                // IAC is dropped and collecting goes on.
                if (c == IAC && sb.size() < 256) sb += ch;
                nState = TS_SB;
            }
            break;
        }
    }
    return data;
}

} // namespace orvex
