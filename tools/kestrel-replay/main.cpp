// kestrel-replay: shows what a target showed, from the raw bytes it sent.
//   kestrel-replay [--emulation televideo|wsa|teleray] [--tarvik9] [--praxen] [--chunk N]
//                  [--scrollback] [--attributes] FILE|-
// The bytes go in chunks of N (default 8192) through the real emulation and screen ring;
// the 25 screen rows follow on standard output, answers of the emulation go to standard
// error. Exit codes: 0 done, 1 bad command line, 2 unreadable input.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/app.h"
#include "emulation/emulation_state.h"
#include "replay.h"

namespace {

constexpr int EXIT_USAGE = 1;
constexpr int EXIT_UNREADABLE = 2;

void Usage() {
    std::fputs("usage: kestrel-replay [--emulation televideo|wsa|teleray] [--tarvik9] "
               "[--praxen] [--chunk N] [--scrollback] [--attributes] FILE|-\n",
               stderr);
}

void AnswerToStderr(Terminal*, const char* pData, int nLen) {
    std::fwrite(pData, 1, static_cast<std::size_t>(nLen), stderr);
    std::fflush(stderr);
}

// A file's bytes are read straight into one buffer of its size; a pipe's (or a file that
// grows meanwhile) in doubling steps.
bool ReadAll(std::FILE* pIn, std::unique_ptr<char[]>& data, std::size_t* pnLen) {
    // Starting size for a pipe, where fseek fails, and for a file that reports no size.
    std::size_t nCap = 65536;
    if (std::fseek(pIn, 0, SEEK_END) == 0) {
        long nSize = std::ftell(pIn);
        // The spare byte lets the first read come back short at the end of the file. A file of 100
        // bytes gets room for 101, fread gives 100, and the loop ends without doubling the buffer.
        if (nSize > 0) nCap = static_cast<std::size_t>(nSize) + 1;
        std::rewind(pIn);
    }
    // Plain new leaves the bytes unset; std::make_unique would first fill the whole buffer with
    // zeros.
    data.reset(new char[nCap]);
    *pnLen = 0;
    for (;;) {
        *pnLen += std::fread(data.get() + *pnLen, 1, nCap - *pnLen, pIn);
        // A short count means end of input or an error, and ferror at the end tells which. A full
        // buffer may have more behind it, so it doubles, from 65536 to 131072 and so on.
        if (*pnLen < nCap) break;
        std::unique_ptr<char[]> bigger(new char[2 * nCap]);
        std::memcpy(bigger.get(), data.get(), nCap);
        data = std::move(bigger);
        nCap *= 2;
    }
    return !std::ferror(pIn);
}

struct Options {
    int nKind = EMUL_TELEVIDEO;
    // The default is also the largest value --chunk accepts.
    int nChunk = RX_BUFFER_LEN;
    bool bScrollback = false;
    bool bAttributes = false;
    // Points into argv and is not owned; null means no file was named.
    const char* szFile = nullptr;
};

// Names must match exactly, including case. An unknown name leaves *pnKind as it was.
bool ParseKind(const char* sz, int* pnKind) {
    static const struct {
        const char* szName;
        int nKind;
    } kKinds[] = {{"televideo", EMUL_TELEVIDEO}, {"wsa", EMUL_WSA}, {"teleray", EMUL_TELERAY}};
    for (const auto& k : kKinds) {
        if (std::strcmp(sz, k.szName) == 0) {
            *pnKind = k.nKind;
            return true;
        }
    }
    return false;
}

// An option that needs a value but comes last fails its i + 1 test and ends in the final else, as
// do unknown options and a second file. The emulation modes go straight into the program's
// globals, not into Options.
bool ParseArgs(int argc, char** argv, Options* pOpt) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--emulation") == 0 && i + 1 < argc) {
            if (!ParseKind(argv[++i], &pOpt->nKind)) return false;
        } else if (std::strcmp(a, "--chunk") == 0 && i + 1 < argc) {
            char* pEnd;
            long n = std::strtol(argv[++i], &pEnd, 10);
            // Trailing characters as in "12x" leave *pEnd set, an empty value gives 0, and a
            // number too large for long is clamped to its limit, so the range test catches the
            // latter two.
            if (*pEnd || n < 1 || n > RX_BUFFER_LEN) {
                std::fprintf(stderr, "kestrel-replay: --chunk takes 1 to %d\n", RX_BUFFER_LEN);
                return false;
            }
            pOpt->nChunk = static_cast<int>(n);
        } else if (std::strcmp(a, "--tarvik9") == 0) {
            bTarvik9Mode = true;
        } else if (std::strcmp(a, "--praxen") == 0) {
            bPraxenMode = true;
        } else if (std::strcmp(a, "--scrollback") == 0) {
            pOpt->bScrollback = true;
        } else if (std::strcmp(a, "--attributes") == 0) {
            pOpt->bAttributes = true;
        } else if ((a[0] != '-' || std::strcmp(a, "-") == 0) && !pOpt->szFile) {
            pOpt->szFile = a;
        } else {
            return false;
        }
    }
    return pOpt->szFile != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (!ParseArgs(argc, argv, &opt)) {
        Usage();
        return EXIT_USAGE;
    }
    std::unique_ptr<char[]> data;
    std::size_t nLen = 0;
    bool bStdin = std::strcmp(opt.szFile, "-") == 0;
    std::FILE* pIn = bStdin ? stdin : std::fopen(opt.szFile, "rb");
    if (!pIn) {
        std::fprintf(stderr, "kestrel-replay: cannot open %s: %s\n", opt.szFile,
                     std::strerror(errno));
        return EXIT_UNREADABLE;
    }
    bool bRead = ReadAll(pIn, data, &nLen);
    // Kept before fclose, which may change errno.
    int nReadError = errno;
    if (!bStdin) std::fclose(pIn);
    if (!bRead) {
        std::fprintf(stderr, "kestrel-replay: cannot read %s: %s\n", opt.szFile,
                     std::strerror(nReadError));
        return EXIT_UNREADABLE;
    }
    Terminal* t = NewReplayTerminal(opt.nKind);
    if (!t) {
        std::fputs("kestrel-replay: out of memory\n", stderr);
        return EXIT_FAILURE;
    }
    // Must be set before the replay, because KsSendData drops answers while there is no sink.
    t->pfnDataSink = AnswerToStderr;
    ReplayBytes(t, data.get(), nLen, opt.nChunk);
    if (opt.bScrollback) {
        // Rows above the screen have negative numbers, with -1 just above row 0. If the oldest is
        // -40, rows -40 to -1 are printed; 0 means nothing is stored.
        int nOldest = OldestStoredRow(t);
        if (nOldest < 0) PrintRows(t, nOldest, -1, opt.bAttributes, stdout);
        // Printed even when no row was stored, so with --scrollback the screen follows a line of
        // equals signs.
        std::printf("%s\n", std::string(SCREEN_COLUMNS, '=').c_str());
    }
    PrintRows(t, 0, SCREEN_ROWS - 1, opt.bAttributes, stdout);
    FreeTerminal(t);
    // Output may still sit in the buffer, so a full disk can show up only here; flushing now lets
    // the exit code report it.
    return std::fflush(stdout) == 0 ? 0 : EXIT_FAILURE;
}
