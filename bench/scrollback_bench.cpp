// Memory of a terminal's screen ring at the longest scrollback, and the time a find over the
// whole ring takes. The ring is filled through the emulation and the heap is read before the
// terminal is made and after it is full; the figure is set beside the bound of twice the
// cells (80 per row) times the bytes per cell (character and attribute), and beside the same
// figures for the default 780 rows. The find is timed against one frame at 60 Hz.
//   bench_scrollback [ROWS]   default 100000
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>

#include "emulation/emulation.h"
#include "platform/window.h"
#include "terminal/find.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"

namespace {

std::size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct Figures {
    double dMegabytes = 0;
    double dBoundMegabytes = 0;
    double dFindMilliseconds = 0;
};

Figures Measure(int nScrollback) {
    Figures f;
    std::size_t nBefore = HeapInUse();
    Terminal* t = AllocTerminal(nullptr);
    if (!t || !ResizeScrollback(t, nScrollback)) {
        std::fprintf(stderr, "bench_scrollback: no terminal of %d rows\n", nScrollback);
        std::exit(1);
    }
    KsResetEmulation(t);
    for (int i = 0; i < t->nRingLines; ++i) {
        std::string s = "row " + std::to_string(i) + " of the scrollback, filled to measure it\r\n";
        std::memcpy(t->pRxBuffer.get(), s.data(), s.size());
        KsEmulate(t, static_cast<int>(s.size()));
    }
    std::size_t nAfter = HeapInUse();
    double dCells = static_cast<double>(t->nRingLines) * SCREEN_COLUMNS;
    f.dMegabytes = static_cast<double>(nAfter - nBefore) / 1e6;
    f.dBoundMegabytes = 2 * dCells * 2 / 1e6;
    // A word only the oldest row holds: the search goes through every row once.
    auto t0 = std::chrono::steady_clock::now();
    KsFindQuery(t, "row 1 of", false, false);
    auto t1 = std::chrono::steady_clock::now();
    f.dFindMilliseconds = std::chrono::duration<double, std::milli>(t1 - t0).count();
    if (t->nFindTo == 0) {
        std::fprintf(stderr, "bench_scrollback: the find did not reach the oldest row\n");
        std::exit(1);
    }
    FreeTerminal(t);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    PlatformInit(argc, argv);
    int nRows = argc > 1 ? std::atoi(argv[1]) : SCROLLBACK_ROWS_MAX;
    Figures def = Measure(SCROLLBACK_ROWS);
    Figures big = Measure(nRows);
    std::printf("scrollback memory, %6d rows: %7.2f MB per terminal (bound 2 x cells x 2 bytes: "
                "%7.2f MB, %.2f of it)\n",
                SCROLLBACK_ROWS, def.dMegabytes, def.dBoundMegabytes,
                def.dMegabytes / def.dBoundMegabytes);
    std::printf("scrollback memory, %6d rows: %7.2f MB per terminal (bound 2 x cells x 2 bytes: "
                "%7.2f MB, %.2f of it)\n",
                nRows, big.dMegabytes, big.dBoundMegabytes, big.dMegabytes / big.dBoundMegabytes);
    std::printf("find over the ring, %6d rows: %7.2f ms (one frame at 60 Hz: 16.67 ms)\n",
                SCROLLBACK_ROWS, def.dFindMilliseconds);
    std::printf("find over the ring, %6d rows: %7.2f ms (one frame at 60 Hz: 16.67 ms)\n", nRows,
                big.dFindMilliseconds);
    PlatformShutdown();
    return big.dMegabytes <= big.dBoundMegabytes ? 0 : 1;
}
