// Byte streams for the emulation benchmarks, each in the dialect of one emulation.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace screen_stream {

using Bytes = std::vector<unsigned char>;

inline void Append(Bytes& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

// nSize bytes of any value.
inline Bytes RandomBytes(std::size_t nSize, std::mt19937& rng) {
    Bytes out(nSize);
    for (auto& b : out)
        b = static_cast<unsigned char>(rng());
    return out;
}

// The controls of one dialect for a full-screen stream.
struct Dialect {
    std::string (*pfnAddress)(int nRow, int nCol);
    const char* szClearToEnd;
    const char* szReverseOn;
    const char* szReverseOff;
    const char* szClearScreen;
};

inline std::string AnsiAddress(int nRow, int nCol) {
    return "\x1b[" + std::to_string(nRow + 1) + ";" + std::to_string(nCol + 1) + "H";
}
inline std::string TelevideoAddress(int nRow, int nCol) {
    return std::string("\x1b=") + static_cast<char>(0x20 + nRow) + static_cast<char>(0x20 + nCol);
}
inline std::string TelerayAddress(int nRow, int nCol) {
    return std::string("\x1bY") + static_cast<char>(0x20 + nRow) + static_cast<char>(0x20 + nCol);
}

inline const Dialect kAnsi = {AnsiAddress, "\x1b[K", "\x1b[7m", "\x1b[m", "\x1b[2J"};
inline const Dialect kTelevideo = {TelevideoAddress, "\x1bT", "\x1b)", "\x1b(", "\x1b*"};
inline const Dialect kTeleray = {TelerayAddress, "\x1bK", "\x1bRD", "\x1bR@", "\x0c"};

// What a full-screen program sends when it updates a screen in place: an address, a short
// run of text (1 to 12 characters), now and then in reverse, now and then cleared to the end
// of the line. Every dialect gets the same operations from the same seed, so the operations
// per second compare across dialects. Returns the stream; *pnOps counts its operations
// (address, attribute change, run, clear: one each).
inline Bytes NeutralScreens(std::size_t nSize, const Dialect& d, unsigned nSeed,
                            std::size_t* pnOps) {
    std::mt19937 rng(nSeed);
    Bytes out;
    out.reserve(nSize + 256);
    std::size_t nOps = 0;
    while (out.size() < nSize) {
        int nRow = static_cast<int>(rng() % 24);
        int nCol = static_cast<int>(rng() % 68);
        Append(out, d.pfnAddress(nRow, nCol));
        ++nOps;
        bool bReverse = rng() % 4 == 0;
        if (bReverse) {
            Append(out, d.szReverseOn);
            ++nOps;
        }
        int nLen = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < nLen; ++i)
            out.push_back(static_cast<unsigned char>('!' + rng() % 94));
        ++nOps;
        if (bReverse) {
            Append(out, d.szReverseOff);
            ++nOps;
        }
        if (rng() % 8 == 0) {
            Append(out, d.szClearToEnd);
            ++nOps;
        }
    }
    *pnOps = nOps;
    return out;
}

} // namespace screen_stream
