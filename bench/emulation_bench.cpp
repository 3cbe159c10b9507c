// Receive-path throughput: the same byte streams, in 8192-byte chunks, through KsEmulate
// with the screen ring, through libvterm (80x25 screen, 780-line scrollback callback), and
// through a reference loop that only stores printable bytes in an 80-column ring and handles
// CR, LF and the wrap, the practical limit of any receive path.
//   bench_emulation [SCALE [PASSES]]   SCALE divides the stream sizes (default 1); the
//   median of PASSES passes (default 5) counts, min and max beside it; the engines on a
//   stream alternate slice by slice, and the median ratio of slices run back to back is
//   given too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <vterm.h>

#include "emulation/emulation.h"
#include "emulation/emulation_state.h"
#include "screen_stream.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"

namespace {

using screen_stream::Append;
using screen_stream::Bytes;
using screen_stream::Dialect;
using screen_stream::kAnsi;
using screen_stream::kTeleray;
using screen_stream::kTelevideo;
using screen_stream::RandomBytes;
constexpr std::size_t MB = 1000 * 1000;
constexpr int CHUNK = RX_BUFFER_LEN;
int nPasses = 5;

Bytes PlainLines(std::size_t nSize, std::mt19937& rng) {
    Bytes out;
    out.reserve(nSize + 100);
    while (out.size() < nSize) {
        int nLen = static_cast<int>(rng() % 81);
        for (int i = 0; i < nLen; ++i)
            out.push_back(static_cast<unsigned char>(0x20 + rng() % 95));
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

// Screens of 25 addressed fields of short text with a reverse label, each cleared to the end
// of the line, then a clear screen.
Bytes FullScreens(std::size_t nSize, const Dialect& d, std::mt19937& rng) {
    Bytes out;
    out.reserve(nSize + 4096);
    while (out.size() < nSize) {
        for (int nRow = 0; nRow < 24; ++nRow) {
            Append(out, d.pfnAddress(nRow, static_cast<int>(rng() % 40)));
            Append(out, d.szReverseOn);
            Append(out, "ITEM");
            Append(out, d.szReverseOff);
            std::string text(8 + rng() % 24, ' ');
            for (char& c : text)
                c = static_cast<char>('a' + rng() % 26);
            Append(out, " " + text);
            Append(out, d.szClearToEnd);
        }
        Append(out, d.szClearScreen);
    }
    return out;
}

// Each engine keeps its state from pass to pass and feeds a whole stream per pass.
class Engine {
  public:
    virtual ~Engine() = default;
    virtual void Feed(const unsigned char* p, std::size_t n) = 0;
};

class KestrelEngine : public Engine {
  public:
    explicit KestrelEngine(int nKind) : t(AllocTerminal(nullptr)) {
        if (!t) {
            std::fputs("out of memory\n", stderr);
            std::exit(1);
        }
        t->nEmulationKind = nKind;
        KsResetEmulation(t);
        KsShowCursor(t, 0, 0);
    }
    ~KestrelEngine() override { FreeTerminal(t); }
    void Feed(const unsigned char* p, std::size_t n) override {
        std::memcpy(t->pRxBuffer.get(), p, n);
        KsEmulate(t, static_cast<int>(n));
    }

  private:
    Terminal* t;
};

struct Scrollback {
    std::vector<VTermScreenCell> cells = std::vector<VTermScreenCell>(780 * 80);
    int nNext = 0;
};

int PushLine(int nCols, const VTermScreenCell* pCells, void* pUser) {
    auto* sb = static_cast<Scrollback*>(pUser);
    int n = nCols < 80 ? nCols : 80;
    std::memcpy(&sb->cells[static_cast<std::size_t>(sb->nNext) * 80], pCells,
                sizeof(VTermScreenCell) * static_cast<std::size_t>(n));
    sb->nNext = (sb->nNext + 1) % 780;
    return 1;
}

class VtermEngine : public Engine {
  public:
    VtermEngine() : vt(vterm_new(25, 80)) {
        vterm_set_utf8(vt, 0);
        VTermScreen* screen = vterm_obtain_screen(vt);
        callbacks.sb_pushline = PushLine;
        vterm_screen_set_callbacks(screen, &callbacks, &sb);
        vterm_screen_reset(screen, 1);
    }
    ~VtermEngine() override { vterm_free(vt); }
    void Feed(const unsigned char* p, std::size_t n) override {
        vterm_input_write(vt, reinterpret_cast<const char*>(p), n);
    }

  private:
    VTerm* vt;
    VTermScreenCallbacks callbacks{};
    Scrollback sb;
};

class ReferenceEngine : public Engine {
  public:
    ReferenceEngine() { std::memset(aLines, ' ', sizeof aLines); }
    ~ReferenceEngine() override {
        // Keeps the stores observable.
        if (aLines[nRow][0] == 1) std::puts("");
    }
    void Feed(const unsigned char* p, std::size_t n) override {
        int nRowNow = nRow;
        int nColNow = nCol;
        char* pLine = aLines[nRowNow];
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char b = p[i];
            if (b >= 0x20) {
                if (nColNow >= SCREEN_COLUMNS) {
                    nColNow = 0;
                    nRowNow = nRowNow + 1 == RING_LINES ? 0 : nRowNow + 1;
                    pLine = aLines[nRowNow];
                    std::memset(pLine, ' ', SCREEN_COLUMNS);
                }
                pLine[nColNow++] = static_cast<char>(b);
            } else if (b == '\r') {
                nColNow = 0;
            } else if (b == '\n') {
                nRowNow = nRowNow + 1 == RING_LINES ? 0 : nRowNow + 1;
                pLine = aLines[nRowNow];
                std::memset(pLine, ' ', SCREEN_COLUMNS);
            }
        }
        nRow = nRowNow;
        nCol = nColNow;
    }

  private:
    char aLines[RING_LINES][SCREEN_COLUMNS];
    int nRow = 0;
    int nCol = 0;
};

// A stream and the engine that is fed it.
struct Run {
    const Bytes* pData;
    Engine* pEngine;
};

// MB/s of one run over the passes; aSlices of each slice of each pass, in the order they ran.
struct Rate {
    double dMedian = 0, dMin = 0, dMax = 0;
    std::vector<double> aSlices;
};

// Every stream is fed in this many slices, at chunk boundaries.
constexpr std::size_t SLICES = 32;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The runs alternate slice by slice, so that a shared machine's load and speed fall on all of
// them alike; a pass is every slice of the stream, and the median pass counts.
std::vector<Rate> MegabytesPerSecond(const std::vector<Run>& runs) {
    std::vector<std::vector<double>> passes(runs.size());
    std::vector<Rate> rates(runs.size());
    auto fnSliceStart = [](const Bytes& data, std::size_t k) {
        std::size_t nChunks = (data.size() + CHUNK - 1) / CHUNK;
        return std::min(nChunks * k / SLICES * CHUNK, data.size());
    };
    for (int nPass = 0; nPass < nPasses; ++nPass) {
        std::vector<double> aSeconds(runs.size());
        for (std::size_t k = 0; k < SLICES; ++k) {
            for (std::size_t r = 0; r < runs.size(); ++r) {
                const Bytes& data = *runs[r].pData;
                std::size_t nFrom = fnSliceStart(data, k), nTo = fnSliceStart(data, k + 1);
                auto t0 = std::chrono::steady_clock::now();
                for (std::size_t i = nFrom; i < nTo; i += CHUNK)
                    runs[r].pEngine->Feed(data.data() + i, std::min<std::size_t>(CHUNK, nTo - i));
                double s =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                aSeconds[r] += s;
                rates[r].aSlices.push_back(static_cast<double>(nTo - nFrom) / MB / s);
            }
        }
        for (std::size_t r = 0; r < runs.size(); ++r)
            passes[r].push_back(static_cast<double>(runs[r].pData->size()) / MB / aSeconds[r]);
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::vector<double>& v = passes[r];
        rates[r].dMedian = Median(v);
        rates[r].dMin = *std::min_element(v.begin(), v.end());
        rates[r].dMax = *std::max_element(v.begin(), v.end());
    }
    return rates;
}

// The medians side by side, the Kestrel pass spread after them. dOpsRatio turns the MB/s
// ratio into one of operations per second (operations per byte of Kestrel's stream over
// libvterm's). "paired" is the median of the ratios of slices that ran back to back: the
// host's speed changes during a pass, which moves both medians but hardly a slice's ratio.
void Report(const char* szName, const Rate& kestrel, const Rate& vterm, const Rate& reference,
            double dOpsRatio = 1.0) {
    std::vector<double> aRatios;
    for (std::size_t i = 0; i < kestrel.aSlices.size(); ++i)
        aRatios.push_back(dOpsRatio * kestrel.aSlices[i] / vterm.aSlices[i]);
    std::printf("%-30s %9.1f %9.1f %9.1f %10.1f %7.1f %9.2f   %7.1f-%.1f\n", szName,
                kestrel.dMedian, vterm.dMedian, reference.dMedian,
                dOpsRatio * kestrel.dMedian / vterm.dMedian, Median(aRatios),
                kestrel.dMedian / reference.dMedian, kestrel.dMin, kestrel.dMax);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t nScale = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1;
    if (nScale == 0) nScale = 1;
    if (argc > 2) nPasses = std::max(1, std::atoi(argv[2]));
    std::mt19937 rng(20261218);
    std::printf("MB/s (1 MB = 10^6 bytes), chunks of %d bytes\n", CHUNK);
    std::printf("%d passes each, the engines alternating in %zu slices of a pass; medians, and\n"
                "the spread of the Kestrel passes\n",
                nPasses, SLICES);
    std::printf("%-30s %9s %9s %9s %10s %7s %9s   %s\n", "stream", "Kestrel", "libvterm",
                "reference", "Kes/vterm", "paired", "Kes/ref", "Kestrel min-max");

    Bytes plain = PlainLines(100 * MB / nScale, rng);
    {
        KestrelEngine kestrel(EMUL_TELEVIDEO);
        VtermEngine vterm;
        ReferenceEngine reference;
        std::vector<Rate> r =
            MegabytesPerSecond({{&plain, &kestrel}, {&plain, &vterm}, {&plain, &reference}});
        Report("plain lines 100 MB", r[0], r[1], r[2]);
    }

    // The full screens: libvterm and the reference loop take the ANSI stream, each emulation
    // its own dialect, all in one set of alternating passes.
    Bytes ansi = FullScreens(50 * MB / nScale, kAnsi, rng);
    Bytes tvi = FullScreens(50 * MB / nScale, kTelevideo, rng);
    Bytes tlr = FullScreens(50 * MB / nScale, kTeleray, rng);
    {
        KestrelEngine kesTvi(EMUL_TELEVIDEO);
        KestrelEngine kesWsa(EMUL_WSA);
        KestrelEngine kesTlr(EMUL_TELERAY);
        VtermEngine vterm;
        ReferenceEngine reference;
        std::vector<Rate> r = MegabytesPerSecond({{&tvi, &kesTvi},
                                                  {&ansi, &kesWsa},
                                                  {&tlr, &kesTlr},
                                                  {&ansi, &vterm},
                                                  {&ansi, &reference}});
        Report("screens Televideo 50 MB", r[0], r[3], r[4]);
        Report("screens WSA (ANSI) 50 MB", r[1], r[3], r[4]);
        Report("screens Teleray 50 MB", r[2], r[3], r[4]);
    }

    // The neutral stream: the same operations from the same seed in each dialect; the ratio
    // of Televideo and Teleray to libvterm is per operation, WSA's is on identical bytes.
    std::size_t nOpsAnsi, nOpsTvi, nOpsTlr;
    Bytes nAnsi = screen_stream::NeutralScreens(30 * MB / nScale, kAnsi, 25, &nOpsAnsi);
    Bytes nTvi = screen_stream::NeutralScreens(30 * MB / nScale, kTelevideo, 25, &nOpsTvi);
    Bytes nTlr = screen_stream::NeutralScreens(30 * MB / nScale, kTeleray, 25, &nOpsTlr);
    {
        KestrelEngine kesTvi(EMUL_TELEVIDEO);
        KestrelEngine kesWsa(EMUL_WSA);
        KestrelEngine kesTlr(EMUL_TELERAY);
        VtermEngine vterm;
        ReferenceEngine reference;
        std::vector<Rate> r = MegabytesPerSecond({{&nTvi, &kesTvi},
                                                  {&nAnsi, &kesWsa},
                                                  {&nTlr, &kesTlr},
                                                  {&nAnsi, &vterm},
                                                  {&nAnsi, &reference}});
        auto fnOpsPerByte = [](std::size_t nOps, const Bytes& b) {
            return static_cast<double>(nOps) / static_cast<double>(b.size());
        };
        double dAnsi = fnOpsPerByte(nOpsAnsi, nAnsi);
        Report("neutral Televideo 30 MB (op)", r[0], r[3], r[4],
               fnOpsPerByte(nOpsTvi, nTvi) / dAnsi);
        Report("neutral WSA (ANSI) 30 MB", r[1], r[3], r[4]);
        Report("neutral Teleray 30 MB (op)", r[2], r[3], r[4], fnOpsPerByte(nOpsTlr, nTlr) / dAnsi);
        std::printf("%-30s %9.1f %9.1f %9.1f\n", "  Mops/s (neutral)",
                    r[0].dMedian * fnOpsPerByte(nOpsTvi, nTvi), r[3].dMedian * dAnsi,
                    r[4].dMedian * dAnsi);
    }

    Bytes random = RandomBytes(20 * MB / nScale, rng);
    {
        KestrelEngine kesTvi(EMUL_TELEVIDEO);
        KestrelEngine kesWsa(EMUL_WSA);
        KestrelEngine kesTlr(EMUL_TELERAY);
        VtermEngine vterm;
        ReferenceEngine reference;
        std::vector<Rate> r = MegabytesPerSecond({{&random, &kesTvi},
                                                  {&random, &kesWsa},
                                                  {&random, &kesTlr},
                                                  {&random, &vterm},
                                                  {&random, &reference}});
        Report("random Televideo 20 MB", r[0], r[3], r[4]);
        Report("random WSA 20 MB", r[1], r[3], r[4]);
        Report("random Teleray 20 MB", r[2], r[3], r[4]);
    }
    std::puts("screens and neutral: libvterm and the reference loop get the ANSI stream; the");
    std::puts("reference loop ignores its controls and so is no limit there. neutral: short runs,");
    std::puts("cursor addressing and attribute changes; (op): Kes/vterm per operation, each");
    std::puts("emulation in its own dialect. paired: the median of the Kes/vterm ratios of the");
    std::puts("slices run back to back.");
    return 0;
}
