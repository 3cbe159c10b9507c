/*
 * Separates Telnet protocol bytes from data with a state machine that compacts the caller's buffer
 * in place. The state, the option tables and the collected sub-negotiation live in the terminal,
 * so a sequence may break off at any byte and resume with the next chunk. Option requests are
 * answered while the chunk is being scanned, and serial-port sub-negotiations are handed on when
 * they are complete. ResetTelnetOptions clears just the option tables, not the parser state.
 */
#include "net/telnet_filter.h"

#include <cstring>
#include <string>
#include <string_view>

#include "net/remote_serial.h"
#include "serial/transmit.h"
#include "terminal/terminal.h"

namespace {

// The banner of the target's own Telnet server, searched in the chunk as a C string.
bool IsBanner(const char* pBuffer, int nCount) {
    if (nCount < 45 || nCount > 54) return false;
    std::string_view sChunk(pBuffer, static_cast<std::size_t>(nCount));
    // Cuts the view at the first NUL, so text behind it can't match; without a NUL, find returns
    // npos and the whole chunk stays.
    sChunk = sChunk.substr(0, sChunk.find('\0'));
    return sChunk.find("TELNET_SERVER") != std::string_view::npos &&
           sChunk.find("Orvex (c)Corax") != std::string_view::npos;
}

void Reply(Terminal* t, unsigned char cVerb, unsigned char cOption) {
    const char reply[3] = {static_cast<char>(TELNET_IAC), static_cast<char>(cVerb),
                           static_cast<char>(cOption)};
    KsSendTelnetCommand(t, reply, 3);
}

// Answers a request only when it changes the option's state: acknowledging a state already
// in force is how two peers loop.
void Answer(Terminal* t, unsigned char* pState, bool bAgree, unsigned char cYes, unsigned char cNo,
            unsigned char cOption) {
    unsigned char nNew = bAgree ? TELNET_OPTION_ON : TELNET_OPTION_OFF;
    // A first DO ECHO moves the state from unknown to on and sends WILL ECHO; a second finds it on
    // and sends nothing. A refusal is likewise sent once.
    if (*pState == nNew) return;
    *pState = nNew;
    Reply(t, bAgree ? cYes : cNo, cOption);
}

// IAC SB TERMINAL-TYPE IS "tvi925" IAC SE
constexpr char kTerminalType[12] = {'\xFF', '\xFA', 24,  0,   't',    'v',
                                    'i',    '9',    '2', '5', '\xFF', '\xF0'};

} // namespace

void ResetTelnetOptions(Terminal* t) {
    std::memset(t->telnetPeerOption, TELNET_OPTION_UNKNOWN, sizeof t->telnetPeerOption);
    std::memset(t->telnetOwnOption, TELNET_OPTION_UNKNOWN, sizeof t->telnetOwnOption);
}

// Returns the new length, which may be 0 for a chunk of pure protocol. nKept is the write position
// and never passes the read position i, because each step keeps at most what it has read.
int TelnetFilter(Terminal* t, char* pBuffer, int nCount) {
    // Must run before the loop, which overwrites the buffer while removing protocol bytes.
    bool bBanner = IsBanner(pBuffer, nCount);
    int nKept = 0;
    int& nState = t->nTelnetFilterState;
    for (int i = 0; i < nCount;) {
        if (nState == TELNET_STATE_DATA) {
            // Data runs to the next IAC in one block, moved only once something was dropped.
            const void* pIac =
                std::memchr(pBuffer + i, TELNET_IAC, static_cast<std::size_t>(nCount - i));
            int nEnd = pIac ? static_cast<int>(static_cast<const char*>(pIac) - pBuffer) : nCount;
            // For A B 255 253 1 C, the first block leaves nKept at 2, the three protocol bytes
            // advance i to 5, and C moves from index 5 to index 2. The ranges can overlap, hence
            // memmove.
            if (nKept != i)
                std::memmove(pBuffer + nKept, pBuffer + i, static_cast<std::size_t>(nEnd - i));
            nKept += nEnd - i;
            i = nEnd;
            if (i < nCount) {
                nState = TELNET_STATE_IAC;
                ++i;
            }
            continue;
        }
        auto x = static_cast<unsigned char>(pBuffer[i++]);
        switch (nState) {
        case TELNET_STATE_IAC:
            switch (x) {
            case TELNET_SB: nState = TELNET_STATE_SB; break;
            case TELNET_WILL: nState = TELNET_STATE_WILL; break;
            case TELNET_WONT: nState = TELNET_STATE_WONT; break;
            case TELNET_DO: nState = TELNET_STATE_DO; break;
            case TELNET_DONT: nState = TELNET_STATE_DONT; break;
            case TELNET_IAC:
                // A doubled 255 stands for one data byte of that value, so one is kept.
                pBuffer[nKept++] = static_cast<char>(x);
                nState = TELNET_STATE_DATA;
                break;
            case 0: break;                              // IAC NUL: still after IAC
            default: nState = TELNET_STATE_DATA; break; // a two-byte command, ignored
            }
            break;
        case TELNET_STATE_WILL:
            Answer(t, &t->telnetPeerOption[x],
                   x == TELOPT_SGA || x == TELOPT_ECHO || (t->bRemoteSerial && x == TELOPT_BINARY),
                   TELNET_DO, TELNET_DONT, x);
            nState = TELNET_STATE_DATA;
            break;
        case TELNET_STATE_WONT:
            // Back to unknown without a reply, so that a later WILL for this option is answered
            // again.
            t->telnetPeerOption[x] = TELNET_OPTION_UNKNOWN;
            nState = TELNET_STATE_DATA;
            break;
        case TELNET_STATE_DO:
            Answer(t, &t->telnetOwnOption[x],
                   x == TELOPT_SGA || x == TELOPT_ECHO || x == TELOPT_TTYPE ||
                       (t->bRemoteSerial && (x == TELOPT_BINARY || x == TELOPT_COM_PORT)),
                   TELNET_WILL, TELNET_WONT, x);
            // Runs for each such DO, even when Answer stays silent because the option is already
            // on.
            if (t->bRemoteSerial && x == TELOPT_COM_PORT) RemoteSerialAgreed(t, true);
            nState = TELNET_STATE_DATA;
            break;
        case TELNET_STATE_DONT:
            t->telnetOwnOption[x] = TELNET_OPTION_UNKNOWN;
            if (t->bRemoteSerial && x == TELOPT_COM_PORT) RemoteSerialAgreed(t, false);
            nState = TELNET_STATE_DATA;
            break;
        case TELNET_STATE_SB:
            // Drops what an earlier sub-negotiation collected before the first byte selects how
            // this one is read.
            t->nTelnetSubLen = 0;
            if (t->bRemoteSerial && x == TELOPT_COM_PORT)
                nState = TELNET_STATE_SB_COM;
            else if (x == TELOPT_TTYPE)
                nState = TELNET_STATE_SB_TTYPE;
            else if (x == TELNET_SE)
                nState = TELNET_STATE_DATA;
            else
                nState = TELNET_STATE_SB_BODY;
            break;
        case TELNET_STATE_SB_TTYPE:
            // The reply goes out on SEND itself, without waiting for the end of the
            // sub-negotiation; the remaining bytes are then skipped up to SE.
            if (x == TELQUAL_SEND) KsSendTelnetCommand(t, kTerminalType, sizeof kTerminalType);
            nState = TELNET_STATE_SB_BODY;
            break;
        case TELNET_STATE_SB_BODY:
            if (x == TELNET_SE) nState = TELNET_STATE_DATA;
            break;
        case TELNET_STATE_SB_COM:
            // Bytes beyond the size of telnetSub are dropped, but parsing goes on so that the
            // closing IAC SE is still found.
            if (x == TELNET_IAC)
                nState = TELNET_STATE_SB_COM_IAC;
            else if (t->nTelnetSubLen < static_cast<int>(sizeof t->telnetSub))
                t->telnetSub[t->nTelnetSubLen++] = static_cast<char>(x);
            break;
        // The option's values hold any byte, 240 and a doubled 255 included: only IAC SE
        // ends it.
        case TELNET_STATE_SB_COM_IAC:
            // The pair 255 255 inside a value is stored as a single 255, and collecting continues.
            if (x == TELNET_IAC) {
                if (t->nTelnetSubLen < static_cast<int>(sizeof t->telnetSub))
                    t->telnetSub[t->nTelnetSubLen++] = static_cast<char>(x);
                nState = TELNET_STATE_SB_COM;
                break;
            }
            // Any byte other than IAC ends the collection here, but the collected bytes are passed
            // on only for SE.
            nState = TELNET_STATE_DATA;
            if (x == TELNET_SE)
                RemoteSerialAnswer(
                    t, std::string(t->telnetSub, static_cast<std::size_t>(t->nTelnetSubLen)));
            break;
        }
    }
    // Sent after the loop, so it follows the negotiation replies this chunk caused.
    if (bBanner && t->bTelnetAutoCmd) KsSendData(t, "\x01", 1);
    return nKept;
}
