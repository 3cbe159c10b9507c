// The dispatcher's loop over one chunk, included by each emulation so that its byte handler
// is called directly and can be inlined. Runs of plain text in the ground state go to the
// screen in one step per row, and CR LF in one cursor move; both give exactly what the bytes
// give one by one.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "app/app.h"
#include "emulation/emulation_steps.h"
#include "terminal/screen_ring.h"

namespace emulation_loop {

// Byte-wise word arithmetic: a 1 and the high bit in every byte.
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;

// The bytes of a word that may be controls: those below 0x20, 0x7F and 0xFF; every other
// byte prints in the ground state of every emulation (emulation_steps.cpp checks that). The
// high bit of each such byte is set in the result. Borrows only run upwards, so the lowest
// set bit marks the first such byte exactly.
inline std::uint64_t MaybeControls(const BYTE* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    std::uint64_t nBelow = (w - kOnes * 0x20) & ~w & kHigh;
    // 0x7F and 0xFF are the bytes whose low seven bits are all set: zero bytes here.
    std::uint64_t nLow7Clear = ~w & ~kHigh;
    return nBelow | ((nLow7Clear - kOnes) & kHigh);
}

// Bit k set for each byte k of a word whose high bit is set, and no other bit; the products
// of the multiplication all fall on distinct bits.
inline unsigned ByteBits(std::uint64_t nHigh) {
    return static_cast<unsigned>(((nHigh >> 7) * 0x0102040810204080u) >> 56);
}

// The length of the run of printed bytes at p, at most nMax, reading no byte at or past
// p + nAvail, when the first n bytes print.
inline int PrintRunFrom(const BYTE* p, int n, int nMax, int nAvail, const PrintClass& prints) {
    while (n < nMax) {
        if (n + 8 <= nAvail) {
            std::uint64_t nStop = MaybeControls(p + n);
            if (!nStop) {
                n += 8;
                continue;
            }
            n += std::countr_zero(nStop) / 8;
            if (n >= nMax) break;
        }
        if (!prints[p[n]]) break;
        ++n;
    }
    return std::min(n, nMax);
}

// The same from the start. Most runs are short: the stops among the first sixteen bytes are
// found without a branch on where the run ends, and a stop that prints costs a step.
inline int PrintRunLength(const BYTE* p, int nMax, int nAvail, const PrintClass& prints) {
    if (nAvail < 16) return PrintRunFrom(p, 0, nMax, nAvail, prints);
    std::uint64_t nStop = MaybeControls(p);
    std::uint64_t nStop2 = MaybeControls(p + 8);
    if ((nStop | nStop2) == 0) return PrintRunFrom(p, 16, nMax, nAvail, prints);
    unsigned nStops = ByteBits(nStop) | ByteBits(nStop2) << 8;
    for (;;) {
        int n = std::countr_zero(nStops | 0x10000u);
        if (n >= nMax) return nMax;
        if (n == 16) return PrintRunFrom(p, 16, nMax, nAvail, prints);
        // Most runs end at ESC, which prints in no emulation: no table load on that path.
        BYTE b = p[n];
        if (b == 0x1B || !prints[b]) return n;
        nStops &= nStops - 1;
    }
}

// Before every byte: a cursor past the last column goes to the next row (scrolling at the
// bottom), or in Praxen mode back to column 79.
inline bool WrapCursor(Terminal* t) {
    if (t->nCursorCol < SCREEN_COLUMNS) return false;
    if (bPraxenMode)
        KsGotoXY(t, SCREEN_COLUMNS - 1, t->nCursorRow);
    else
        KsGotoXY(t, 0, t->nCursorRow + 1);
    return true;
}

// Feeds nCount bytes to Handler; returns whether the screen or the cursor changed. An ESC in
// the ground state goes to Sequence first, with the nAvail bytes from it on: it carries out a
// sequence that lies complete in the chunk in one step and returns its length, or returns 0
// and leaves the bytes to Handler. Inside a sequence the column is below 80 (only its last
// byte can print), so the wrap the bytes after ESC would each check never acts.
template <int (*Handler)(Terminal*, const BYTE*),
          int (*Sequence)(Terminal*, const BYTE*, int, bool*)>
bool EmulateBytes(Terminal* t, const BYTE* p, int nCount, const PrintClass& prints) {
    bool bChanged = false;
    for (int i = 0; i < nCount;) {
        bChanged |= WrapCursor(t);
        if (t->emulation.nEscState == 0) {
            BYTE b = p[i];
            if (prints[b]) {
                int nMax = std::min(nCount - i, SCREEN_COLUMNS - t->nCursorCol);
                int n = PrintRunLength(p + i, nMax, nCount - i, prints);
                EmulPrintRun(t, p + i, n, nCount - i);
                bChanged = true;
                i += n;
                // Most runs end at a sequence.
                if (i == nCount || p[i] != 0x1B || t->nCursorCol >= SCREEN_COLUMNS) continue;
                b = 0x1B;
            }
            if (b == 0x1B) {
                int n = Sequence(t, p + i, nCount - i, &bChanged);
                if (n > 0) {
                    i += n;
                    continue;
                }
            } else if (b == '\r' && i + 1 < nCount && p[i + 1] == '\n' && !t->bCaptureOn) {
                // CR and LF act alike in the ground state of every emulation; they end most
                // lines.
                KsReturnLineFeed(t);
                bChanged = true;
                i += 2;
                continue;
            } else if (b == '\r' || b == '\n') {
                if (b == '\r')
                    EmulCarriageReturn(t);
                else
                    EmulCursorDown(t);
                EmulCaptureText(t, b);
                bChanged = true;
                ++i;
                continue;
            }
        }
        bChanged |= Handler(t, p + i) != 0;
        ++i;
    }
    return bChanged;
}

} // namespace emulation_loop
