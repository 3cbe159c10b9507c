/*
 * Turns the byte stream of a Telnet client into port data and events, and applies the events to a
 * session and a line record. Rfc2217Parse keeps its position in the session between calls. Its
 * events go to Rfc2217Negotiate for option verbs, or to Rfc2217Serve and then Rfc2217Reply for
 * sub-negotiations. Serve changes the record or the masks and Reply reads them back, so Reply has
 * to come second, once the record holds what the port accepted. The two Notify functions report
 * state changes through the same masks, and replies are appended to the caller's string.
 */
#include "net/rfc2217.h"

namespace {

// PS_DATA must stay the first value: a fresh session starts with nState 0 and has to begin in
// plain data.
enum ParseState { PS_DATA, PS_IAC, PS_VERB, PS_SUB, PS_SUB_IAC };

// A sub-negotiation longer than any the option defines is cut (its tail is dropped).
constexpr std::size_t MAX_SUB = 512;

// One list serves both directions, so an option is accepted from the client exactly when it is
// also accepted for this side.
bool Agreeable(unsigned char cOption) {
    return cOption == TELOPT_BINARY || cOption == TELOPT_SGA || cOption == TELOPT_COM_PORT;
}

void AppendVerb(unsigned char cVerb, unsigned char cOption, std::string* pOut) {
    pOut->push_back(static_cast<char>(TELNET_IAC));
    pOut->push_back(static_cast<char>(cVerb));
    pOut->push_back(static_cast<char>(cOption));
}

// Values that set nothing, such as the queries 0, 4, 7, 10 and 13, reach the default and leave the
// record alone; ControlAnswer then reports the current setting of their group.
unsigned ServeControl(int nValue, Rfc2217Line* pLine) {
    switch (nValue) {
    case 1:
    case 2:
    case 3:
        // These are the outbound or both directions' setting: inbound follows.
        pLine->nOutFlow = nValue;
        // Outbound codes 1 to 3 map to inbound 14 to 16, so hardware flow 3 gives 16. A client
        // wanting a different inbound setting must send it afterwards.
        pLine->nInFlow = nValue + 13;
        return CPA_LINE;
    case 5:
    case 6: pLine->bBreak = nValue == 5; return CPA_OUTPUTS;
    case 8:
    case 9: pLine->bDtr = nValue == 8; return CPA_OUTPUTS;
    case 11:
    case 12: pLine->bRts = nValue == 11; return CPA_OUTPUTS;
    case 14:
    case 15:
    case 16: pLine->nInFlow = nValue; return CPA_LINE;
    default: return CPA_NONE;
    }
}

// The server's value of the SET-CONTROL group a client's value belongs to; -1 for values
// the option does not define.
int ControlAnswer(int nValue, const Rfc2217Line& line) {
    if (nValue <= 3) return line.nOutFlow;
    if (nValue <= 6) return line.bBreak ? 5 : 6;
    if (nValue <= 9) return line.bDtr ? 8 : 9;
    if (nValue <= 12) return line.bRts ? 11 : 12;
    if (nValue <= 19) return line.nInFlow;
    return -1;
}

} // namespace

// Each input byte yields at most one output byte, so nOut never passes i and writing in place
// cannot overwrite unread input.
int Rfc2217Parse(Rfc2217Session* s, const unsigned char* pIn, int nLen, unsigned char* pOut,
                 std::vector<Rfc2217Event>* pEvents) {
    int nOut = 0;
    for (int i = 0; i < nLen; ++i) {
        unsigned char c = pIn[i];
        switch (s->nState) {
        case PS_DATA:
            if (c == TELNET_IAC)
                s->nState = PS_IAC;
            else
                pOut[nOut++] = c;
            break;
        case PS_IAC:
            // IAC has to be tested before the range check, since 255 is also above TELNET_WILL;
            // what remains there is WILL, WONT, DO and DONT.
            if (c == TELNET_IAC) {
                pOut[nOut++] = c;
                s->nState = PS_DATA;
            } else if (c >= TELNET_WILL) {
                s->cVerb = c;
                s->nState = PS_VERB;
            } else if (c == TELNET_SB) {
                s->sSub.clear();
                s->nState = PS_SUB;
            } else {
                s->nState = PS_DATA; // NOP, GA and the other one-byte commands
            }
            break;
        case PS_VERB:
            pEvents->push_back({s->cVerb, c, {}});
            s->nState = PS_DATA;
            break;
        case PS_SUB:
            if (c == TELNET_IAC)
                s->nState = PS_SUB_IAC;
            else if (s->sSub.size() < MAX_SUB)
                s->sSub.push_back(static_cast<char>(c));
            break;
        case PS_SUB_IAC:
            if (c == TELNET_IAC) {
                // A doubled 255 counts as one byte towards the limit. Past the limit bytes are
                // still consumed, so the parser finds the end of the sub-negotiation and none of
                // its tail leaks into the port data.
                if (s->sSub.size() < MAX_SUB) s->sSub.push_back(static_cast<char>(c));
                s->nState = PS_SUB;
                break;
            }
            // SE ends it; any other command ends it too, as a peer that lost its SE.
            if (!s->sSub.empty())
                pEvents->push_back(
                    {TELNET_SB, static_cast<unsigned char>(s->sSub[0]), s->sSub.substr(1)});
            s->sSub.clear();
            s->nState = PS_DATA;
            break;
        default: s->nState = PS_DATA; break;
        }
    }
    return nOut;
}

// Both flags are set before the client has answered, so its agreeing DO and WILL find the state
// already reached and draw no further reply.
void Rfc2217Greeting(Rfc2217Session* s, std::string* pOut) {
    s->bLocal[TELOPT_BINARY] = true;
    s->bRemote[TELOPT_BINARY] = true;
    AppendVerb(TELNET_WILL, TELOPT_BINARY, pOut);
    AppendVerb(TELNET_DO, TELOPT_BINARY, pOut);
}

// Answering only when a flag changes keeps two peers from acknowledging each other forever. A
// refused option never sets its flag, so each repeated request is refused again, while a WONT or
// DONT for it is ignored.
bool Rfc2217Negotiate(Rfc2217Session* s, const Rfc2217Event& e, std::string* pOut) {
    unsigned char o = e.cOption;
    switch (e.cVerb) {
    case TELNET_WILL:
        if (!Agreeable(o)) {
            AppendVerb(TELNET_DONT, o, pOut);
            return false;
        }
        if (s->bRemote[o]) return false;
        s->bRemote[o] = true;
        AppendVerb(TELNET_DO, o, pOut);
        return o == TELOPT_COM_PORT;
    case TELNET_WONT:
        if (!s->bRemote[o]) return false;
        s->bRemote[o] = false;
        AppendVerb(TELNET_DONT, o, pOut);
        return false;
    case TELNET_DO:
        if (!Agreeable(o)) {
            AppendVerb(TELNET_WONT, o, pOut);
            return false;
        }
        if (s->bLocal[o]) return false;
        s->bLocal[o] = true;
        AppendVerb(TELNET_WILL, o, pOut);
        return false;
    case TELNET_DONT:
        if (!s->bLocal[o]) return false;
        s->bLocal[o] = false;
        AppendVerb(TELNET_WONT, o, pOut);
        return false;
    default: return false;
    }
}

unsigned Rfc2217Serve(Rfc2217Session* s, const Rfc2217Event& e, Rfc2217Line* pLine) {
    if (e.cVerb != TELNET_SB || e.cOption != TELOPT_COM_PORT || e.sData.empty()) return CPA_NONE;
    const std::string& d = e.sData;
    // The -1 marks a payload that is not exactly one byte; the range checks below then reject it
    // without separate length tests.
    int nValue = d.size() == 2 ? static_cast<unsigned char>(d[1]) : -1;
    switch (static_cast<unsigned char>(d[0])) {
    case CPO_SET_BAUDRATE: {
        if (d.size() != 5) return CPA_NONE;
        std::uint32_t dwBaud = Rfc2217BaudOf(d.substr(1));
        // Zero is the client's query for the current rate: the record stays as it is and
        // Rfc2217Reply sends the rate back.
        if (dwBaud == 0) return CPA_NONE;
        pLine->dwBaud = dwBaud;
        return CPA_LINE;
    }
    case CPO_SET_DATASIZE:
        if (nValue < 5 || nValue > 8) return CPA_NONE;
        pLine->nDataSize = nValue;
        return CPA_LINE;
    case CPO_SET_PARITY:
        if (nValue < 1 || nValue > 5) return CPA_NONE;
        pLine->nParity = nValue;
        return CPA_LINE;
    case CPO_SET_STOPSIZE:
        if (nValue < 1 || nValue > 3) return CPA_NONE;
        pLine->nStopSize = nValue;
        return CPA_LINE;
    case CPO_SET_CONTROL: return nValue < 0 ? CPA_NONE : ServeControl(nValue, pLine);
    // Rfc2217Reply has no answer for this command or the two flow-control ones, so the caller must
    // act on the returned action.
    case CPO_NOTIFY_MODEMSTATE: return CPA_MODEMSTATE;
    case CPO_FLOWCONTROL_SUSPEND: return CPA_SUSPEND;
    case CPO_FLOWCONTROL_RESUME: return CPA_RESUME;
    case CPO_SET_LINESTATE_MASK:
        if (nValue >= 0) s->cLineMask = static_cast<unsigned char>(nValue);
        return CPA_NONE;
    case CPO_SET_MODEMSTATE_MASK:
        if (nValue >= 0) s->cModemMask = static_cast<unsigned char>(nValue);
        return CPA_NONE;
    case CPO_PURGE_DATA:
        if (nValue < 1 || nValue > 3) return CPA_NONE;
        // The value works as two bits: 1 purges received data, 2 data waiting to go out, and 3
        // both.
        return (nValue & 1 ? CPA_PURGE_RX : 0u) | (nValue & 2 ? CPA_PURGE_TX : 0u);
    default: return CPA_NONE;
    }
}

// Settings are answered from the record, not the request, so a rejected value also gets a reply: a
// client asking for 9 data bits on an 8-bit line is told 8.
void Rfc2217Reply(const Rfc2217Session& s, const Rfc2217Event& e, const Rfc2217Line& line,
                  const char* szSignature, std::string* pOut) {
    if (e.cVerb != TELNET_SB || e.cOption != TELOPT_COM_PORT || e.sData.empty()) return;
    const std::string& d = e.sData;
    auto cCommand = static_cast<unsigned char>(d[0]);
    auto cAnswer = static_cast<unsigned char>(cCommand + CPO_SERVER);
    bool bOneByte = d.size() == 2;
    auto Byte = [](int n) { return std::string(1, static_cast<char>(n)); };
    switch (cCommand) {
    case CPO_SIGNATURE:
        // A client's own signature is taken as it is; an empty one asks for ours.
        if (d.size() == 1) Rfc2217AppendSub(cAnswer, szSignature, pOut);
        return;
    case CPO_SET_BAUDRATE: {
        if (d.size() != 5) return;
        Rfc2217AppendSub(cAnswer, Rfc2217BaudBytes(line.dwBaud), pOut);
        return;
    }
    case CPO_SET_DATASIZE:
        if (bOneByte) Rfc2217AppendSub(cAnswer, Byte(line.nDataSize), pOut);
        return;
    case CPO_SET_PARITY:
        if (bOneByte) Rfc2217AppendSub(cAnswer, Byte(line.nParity), pOut);
        return;
    case CPO_SET_STOPSIZE:
        if (bOneByte) Rfc2217AppendSub(cAnswer, Byte(line.nStopSize), pOut);
        return;
    case CPO_SET_CONTROL: {
        int nAnswer = bOneByte ? ControlAnswer(static_cast<unsigned char>(d[1]), line) : -1;
        if (nAnswer >= 0) Rfc2217AppendSub(cAnswer, Byte(nAnswer), pOut);
        return;
    }
    case CPO_NOTIFY_LINESTATE: Rfc2217AppendSub(cAnswer, Byte(s.cLineState), pOut); return;
    case CPO_SET_LINESTATE_MASK:
        if (bOneByte) Rfc2217AppendSub(cAnswer, Byte(s.cLineMask), pOut);
        return;
    case CPO_SET_MODEMSTATE_MASK:
        if (bOneByte) Rfc2217AppendSub(cAnswer, Byte(s.cModemMask), pOut);
        return;
    case CPO_PURGE_DATA:
        if (bOneByte && d[1] >= 1 && d[1] <= 3) Rfc2217AppendSub(cAnswer, d.substr(1), pOut);
        return;
    default: return;
    }
}

// With CTS already reported, DSR coming on changes cLines from 0x10 to 0x30; the delta is 0x02 and
// the byte sent is 0x32.
void Rfc2217NotifyModem(Rfc2217Session* s, unsigned char cLines, bool bForce, std::string* pOut) {
    cLines &= 0xF0;
    unsigned char cChanged = cLines ^ s->cModemState;
    unsigned char cDelta = 0;
    if (cChanged & 0x10) cDelta |= 0x01;
    if (cChanged & 0x20) cDelta |= 0x02;
    // Ring sets its change bit only when it ends; the start of a ring still shows in cChanged
    // through 0x40.
    if ((cChanged & 0x40) && !(cLines & 0x40)) cDelta |= 0x04;
    if (cChanged & 0x80) cDelta |= 0x08;
    // Stored even if the mask suppresses the report, so the next change bits are relative to this
    // call.
    s->cModemState = cLines;
    // The mask may select a line by its state bit or by its change bit, hence the union.
    if (!bForce && !((cDelta | cChanged) & s->cModemMask)) return;
    Rfc2217AppendSub(CPO_NOTIFY_MODEMSTATE + CPO_SERVER,
                     std::string(1, static_cast<char>(cLines | cDelta)), pOut);
}

void Rfc2217NotifyLine(Rfc2217Session* s, unsigned char cState, std::string* pOut) {
    unsigned char cChanged = cState ^ s->cLineState;
    // Kept even when nothing is sent, because Rfc2217Reply answers a NOTIFY-LINESTATE query from
    // it.
    s->cLineState = cState;
    // Errors and break are events: each one reported counts, not only a change.
    if (!((cChanged | (cState & 0x1E)) & s->cLineMask)) return;
    Rfc2217AppendSub(CPO_NOTIFY_LINESTATE + CPO_SERVER, std::string(1, static_cast<char>(cState)),
                     pOut);
}

void Rfc2217EscapeData(const char* pData, int nLen, std::string* pOut) {
    for (int i = 0; i < nLen; ++i) {
        pOut->push_back(pData[i]);
        if (static_cast<unsigned char>(pData[i]) == TELNET_IAC) pOut->push_back(pData[i]);
    }
}

// The framing bytes go in raw and only the payload is escaped; doubling the framing IACs would
// turn them into data. A data size answer of 8 becomes FF FA 2C 66 08 FF F0.
void Rfc2217AppendSub(unsigned char cCommand, const std::string& sPayload, std::string* pOut) {
    pOut->push_back(static_cast<char>(TELNET_IAC));
    pOut->push_back(static_cast<char>(TELNET_SB));
    pOut->push_back(static_cast<char>(TELOPT_COM_PORT));
    pOut->push_back(static_cast<char>(cCommand));
    Rfc2217EscapeData(sPayload.data(), static_cast<int>(sPayload.size()), pOut);
    pOut->push_back(static_cast<char>(TELNET_IAC));
    pOut->push_back(static_cast<char>(TELNET_SE));
}

// Shifting makes the order independent of the host's: 115200 is 0x0001C200 and gives 00 01 C2 00.
std::string Rfc2217BaudBytes(std::uint32_t dwBaud) {
    std::string s;
    for (int nShift = 24; nShift >= 0; nShift -= 8)
        s.push_back(static_cast<char>((dwBaud >> nShift) & 0xFF));
    return s;
}

// The string must hold at least four bytes; Rfc2217Serve ensures this by checking for a length of
// 5 before removing the command. The unsigned cast stops a byte such as 0x80 from sign-extending
// over the higher ones, so 00 00 25 80 gives 9600.
std::uint32_t Rfc2217BaudOf(const std::string& s) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
    return v;
}
