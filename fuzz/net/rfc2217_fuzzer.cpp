// Feeds arbitrary client bytes through the COM-PORT-OPTION's parser, cut where the first
// byte says, and serves every command found against a line record. It checks what must
// never happen: more data out than in, a cut that changes the data or the commands, a
// served line outside the option's codes, or a reply that is no whole sub-negotiation.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/rfc2217.h"

namespace {

struct Result {
    std::string sData;
    std::vector<Rfc2217Event> events;
};

Result Parse(const std::uint8_t* pData, std::size_t nSize, std::size_t nChunk) {
    Rfc2217Session s;
    Result r;
    std::vector<unsigned char> buffer;
    for (std::size_t nDone = 0; nDone < nSize; nDone += nChunk) {
        std::size_t nCount = nSize - nDone < nChunk ? nSize - nDone : nChunk;
        buffer.assign(pData + nDone, pData + nDone + nCount);
        int n = Rfc2217Parse(&s, buffer.data(), static_cast<int>(nCount), buffer.data(), &r.events);
        if (n < 0 || static_cast<std::size_t>(n) > nCount) std::abort();
        r.sData.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
    }
    return r;
}

bool SameEvents(const std::vector<Rfc2217Event>& a, const std::vector<Rfc2217Event>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].cVerb != b[i].cVerb || a[i].cOption != b[i].cOption || a[i].sData != b[i].sData)
            return false;
    return true;
}

// A reply is IAC SB 44 ... IAC SE with every other IAC doubled, or a three-byte verb.
void CheckReplies(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (i + 3 > s.size() || static_cast<unsigned char>(s[i]) != TELNET_IAC) std::abort();
        auto cVerb = static_cast<unsigned char>(s[i + 1]);
        if (cVerb >= TELNET_WILL) {
            i += 3;
            continue;
        }
        if (cVerb != TELNET_SB || static_cast<unsigned char>(s[i + 2]) != TELOPT_COM_PORT)
            std::abort();
        for (i += 3;; ++i) {
            if (i + 1 >= s.size()) std::abort();
            if (static_cast<unsigned char>(s[i]) != TELNET_IAC) continue;
            auto cNext = static_cast<unsigned char>(s[++i]);
            if (cNext == TELNET_SE) break;
            if (cNext != TELNET_IAC) std::abort();
        }
        ++i;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize == 0) return 0;
    std::size_t nChunk = pData[0] % 16 + 1;
    Result whole = Parse(pData + 1, nSize - 1, nSize);
    Result cut = Parse(pData + 1, nSize - 1, nChunk);
    if (whole.sData != cut.sData || !SameEvents(whole.events, cut.events)) std::abort();

    Rfc2217Session s;
    Rfc2217Line line;
    std::string sOut;
    for (const Rfc2217Event& e : whole.events) {
        if (e.cVerb != TELNET_SB) {
            Rfc2217Negotiate(&s, e, &sOut);
            continue;
        }
        Rfc2217Serve(&s, e, &line);
        if (line.nDataSize < 5 || line.nDataSize > 8 || line.nParity < 1 || line.nParity > 5 ||
            line.nStopSize < 1 || line.nStopSize > 3 || line.nOutFlow < 1 || line.nOutFlow > 3 ||
            line.nInFlow < 14 || line.nInFlow > 16 || line.dwBaud == 0)
            std::abort();
        Rfc2217Reply(s, e, line, "Kestrel", &sOut);
        Rfc2217NotifyModem(&s, static_cast<unsigned char>(e.sData.size()), false, &sOut);
        Rfc2217NotifyLine(&s, static_cast<unsigned char>(e.sData.size()), &sOut);
    }
    CheckReplies(sOut);
    return 0;
}
