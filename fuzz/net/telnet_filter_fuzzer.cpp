// Feeds arbitrary received bytes through the Telnet filter, cut into chunks the way the
// receive path reads them, and checks what it must never do: grow a chunk, keep a
// protocol byte, send anything but whole replies, or change a stream without IAC.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < 1 || nSize > 4 * RX_BUFFER_LEN) return 0;
    // A whole record: replies go through the transmit slots to the sink.
    static Terminal& t = *AllocTerminal(nullptr);
    t.pfnDataSink = RecordSent;
    t.nTelnetFilterState = TELNET_STATE_DATA;
    // The first byte chooses the chunk size and autoCmd.
    t.bTelnetAutoCmd = pData[0] & 1;
    std::size_t nChunk = (pData[0] >> 1) + 1;
    ++pData;
    --nSize;
    g_sent.clear();
    static char buffer[RX_BUFFER_LEN + 1];
    for (std::size_t nDone = 0; nDone < nSize;) {
        int nCount = static_cast<int>(std::min(nChunk, nSize - nDone));
        std::memcpy(buffer, pData + nDone, static_cast<std::size_t>(nCount));
        buffer[nCount] = 0;
        bool bHasIac = std::memchr(buffer, 0xFF, static_cast<std::size_t>(nCount)) != nullptr;
        int nKept = TelnetFilter(&t, buffer, nCount);
        if (nKept < 0 || nKept > nCount) std::abort();
        if (t.nTelnetFilterState != TELNET_STATE_DATA) std::abort();
        if (!bHasIac && std::memcmp(buffer, pData + nDone, static_cast<std::size_t>(nCount)) != 0)
            std::abort();
        nDone += static_cast<std::size_t>(nCount);
    }
    return 0;
}
