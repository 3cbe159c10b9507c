// Feeds arbitrary received bytes through the Telnet filter, cut into chunks the way the
// receive path reads them, and checks what it must never do: grow a chunk, send anything
// but whole replies, change a stream without IAC, or let the cut decide what data is kept.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/telnet_filter.h"
#include "terminal/terminal.h"

namespace {

std::vector<char> g_sent;

void RecordSent(Terminal*, const char* pData, int nLen) {
    // Replies are 3 bytes, the terminal type 12, the banner's ^A one.
    if (nLen != 1 && nLen != 3 && nLen != 12) std::abort();
    g_sent.insert(g_sent.end(), pData, pData + nLen);
}

// The data bytes the filter keeps of the stream cut into chunks of nChunk.
std::vector<char> Filter(Terminal& t, const std::uint8_t* pData, std::size_t nSize,
                         std::size_t nChunk) {
    t.nTelnetFilterState = TELNET_STATE_DATA;
    std::vector<char> kept;
    static char buffer[RX_BUFFER_LEN + 1];
    for (std::size_t nDone = 0; nDone < nSize;) {
        int nCount = static_cast<int>(std::min(nChunk, nSize - nDone));
        std::memcpy(buffer, pData + nDone, static_cast<std::size_t>(nCount));
        buffer[nCount] = 0;
        bool bPlain = t.nTelnetFilterState == TELNET_STATE_DATA &&
                      !std::memchr(buffer, 0xFF, static_cast<std::size_t>(nCount));
        int nKept = TelnetFilter(&t, buffer, nCount);
        if (nKept < 0 || nKept > nCount) std::abort();
        if (t.nTelnetFilterState < TELNET_STATE_DATA || t.nTelnetFilterState > TELNET_STATE_SB_BODY)
            std::abort();
        if (bPlain && (nKept != nCount ||
                       std::memcmp(buffer, pData + nDone, static_cast<std::size_t>(nCount)) != 0))
            std::abort();
        kept.insert(kept.end(), buffer, buffer + nKept);
        nDone += static_cast<std::size_t>(nCount);
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 1 || nSize > 4 * RX_BUFFER_LEN) return 0;
    // A whole record: replies go through the transmit slots to the sink.
    static Terminal& t = *AllocTerminal(nullptr);
    t.pfnDataSink = RecordSent;
    // The first byte chooses the chunk size and autoCmd.
    t.bTelnetAutoCmd = pData[0] & 1;
    std::size_t nChunk = (pData[0] >> 1) + 1;
    ++pData;
    --nSize;
    g_sent.clear();
    std::vector<char> cut = Filter(t, pData, nSize, nChunk);
    if (Filter(t, pData, nSize, RX_BUFFER_LEN) != cut) std::abort();
    return 0;
}
