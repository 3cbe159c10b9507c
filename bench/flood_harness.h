// What the receive-path benchmarks share: a flood of plain lines into a terminal window
// whose procedure is watched (paints, posted-message and timer latency, keystrokes, the
// throttle's deferrals), the check of every chunk against what was sent and of the final
// screen against the stream's tail, and the figures printed of it.
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "emulation/emulation.h"
#include "platform/msgbox.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "serial/watcher.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<char>;
constexpr double MB = 1000.0 * 1000.0;
constexpr UINT WM_BENCH_PING = WM_APP + 900;
constexpr UINT BENCH_TIMER = 900;
constexpr UINT BENCH_QUIT_TIMER = 901;
constexpr int PING_MS = 10;
constexpr int KEY_EVERY = 10; // pings per keystroke

// The program's frame, its terminal windows run by pfnTerminal (the program's own procedure
// or the watched one), its boxes printed and answered with OK; with bWatcher the serial
// watcher runs too. Null when a step fails.
inline HWND CreateBenchFrame(WNDPROC pfnTerminal, bool bWatcher = false) {
    SetMessageBoxHook([](const MessageBoxCall& c) {
        std::printf("message box: %s\n", c.text.c_str());
        return IDOK;
    });
    bDynamicPortMenu = false;
    wLanguage = LANG_ENGLISH_ID;
    std::strcpy(szAppTitle, "KESTREL");
    std::strcpy(szVersion, "1.0");
    if (!RegisterWindowClass("KSFRAME32", KsFrameProc, 0, 0) ||
        !RegisterWindowClass("Kestrel32", pfnTerminal, CS_DBLCLKS, 8) ||
        (bWatcher && !StartWatcher()))
        return nullptr;
    hFrame =
        CreateFrameWindow("KSFRAME32", "KESTREL32 Bench", WS_OVERLAPPEDWINDOW, nullptr, nullptr);
    return hFrame;
}

inline double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}
inline double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// CPU time of the calling thread, in seconds.
inline double ThreadCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Lines of 0 to 79 printable characters, each ended by CR LF: no line wraps, so the
// screen after the flood is a function of the last lines alone.
inline Bytes PlainLines(std::size_t nSize) {
    std::mt19937 rng(20261218);
    Bytes out;
    out.reserve(nSize + 100);
    while (out.size() < nSize) {
        int nLen = static_cast<int>(rng() % 80);
        for (int i = 0; i < nLen; ++i)
            out.push_back(static_cast<char>(0x20 + rng() % 95));
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

struct Quantiles {
    double dMedian = 0, dP99 = 0, dMax = 0;
};
inline Quantiles QuantilesOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back()};
}

// Writes the whole buffer to a non-blocking descriptor as fast as it takes it; bytes that
// arrive on it meanwhile are handed to pfnRead.
template <typename F>
inline bool Flood(int fd, const Bytes& data, F&& pfnRead) {
    std::size_t nDone = 0;
    char buf[4096];
    while (nDone < data.size()) {
        pollfd p{fd, POLLOUT | POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return false;
        if (p.revents & POLLIN) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) pfnRead(buf, static_cast<std::size_t>(n));
        }
        if (p.revents & (POLLERR | POLLHUP)) return false;
        if (!(p.revents & POLLOUT)) continue;
        ssize_t n =
            write(fd, data.data() + nDone, std::min<std::size_t>(65536, data.size() - nDone));
        if (n > 0)
            nDone += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
    return true;
}

// What the flood measures; the receive tap and the window procedure below fill it.
struct FloodState {
    const Bytes* pData = nullptr;
    HWND hWnd = nullptr;
    std::size_t nReceived = 0;
    bool bMismatch = false;
    bool bRunning = false;
    Clock::time_point tStart, tEnd, tLastProgress;
    std::size_t nProgressMark = 0;
    std::vector<Clock::time_point> paints; // of more than one row
    std::size_t nRowPaints = 0;            // one row: the emulation's own at a chunk's end
    std::vector<double> pingMs;
    std::vector<Clock::time_point> timerTicks;
    std::vector<Clock::time_point> keysPosted;
    std::vector<Clock::time_point> keysArrived;  // writer thread, under g_keyLock
    std::vector<Clock::time_point> xKeysTyped;   // through the X server, when g_pfnXKey
    std::vector<Clock::time_point> xKeysArrived; // writer thread, under g_keyLock
    int nPings = 0;
    int nDeferred = 0;
    Clock::duration dPaint{}, dIo{};
    double dCpuStart = 0, dCpuEnd = 0; // main thread
    bool bTimedOut = false;
    UINT uIoMessage = 0; // the notification of the terminal's connection
};
inline FloodState g_flood;
inline std::mutex g_keyLock;
// Types digit n % 10 as real X input (the X server's test extension), where there is one.
inline void (*g_pfnXKey)(int n) = nullptr;

// What the writer reads back: posted keystrokes are letters, X input digits.
inline void NoteKeysArrived(const char* p, std::size_t n) {
    std::lock_guard<std::mutex> lock(g_keyLock);
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] >= 'a' && p[i] <= 'z') g_flood.keysArrived.push_back(Clock::now());
        if (p[i] >= '0' && p[i] <= '9') g_flood.xKeysArrived.push_back(Clock::now());
    }
}

// Forgets what an earlier pass measured.
inline void ResetFlood() {
    std::lock_guard<std::mutex> lock(g_keyLock);
    g_flood = FloodState{};
}

// A shared machine slows single passes at random: the passes alternate with the raw
// measurement, and every pass is reported, each beside the raw rate of its own pass. fnRaw(&bEqual)
// measures the raw path, fnFlood(dRaw) Kestrel's.
template <typename Raw, typename Flood>
inline void RunPasses(int nPasses, const char* szRaw, Raw&& fnRaw, Flood&& fnFlood,
                      const char* szGoal) {
    std::vector<double> rates, raws;
    for (int i = 0; i < nPasses; ++i) {
        std::printf("pass %d\n", i + 1);
        bool bRawEqual = false;
        double dRaw = fnRaw(&bRawEqual);
        std::printf("%-44s %8.1f MB/s  (%s)\n", szRaw, dRaw,
                    bRawEqual ? "all bytes, equal" : "BYTES LOST OR CHANGED");
        raws.push_back(dRaw);
        rates.push_back(fnFlood(dRaw));
    }
    std::vector<double> shares;
    for (std::size_t i = 0; i < rates.size(); ++i)
        shares.push_back(raws[i] > 0 ? 100.0 * rates[i] / raws[i] : 0);
    std::printf("over %zu passes:", rates.size());
    for (double d : shares)
        std::printf(" %.0f %%", d);
    std::printf(" of the raw rate of each pass\n");
    std::vector<double> r = rates, w = raws, h = shares;
    std::sort(r.begin(), r.end());
    std::sort(w.begin(), w.end());
    std::sort(h.begin(), h.end());
    std::printf("  Kestrel   median %.1f MB/s, min %.1f, max %.1f\n", r[r.size() / 2], r.front(),
                r.back());
    std::printf("  raw       median %.1f MB/s, min %.1f, max %.1f\n", w[w.size() / 2], w.front(),
                w.back());
    std::printf("  share     median %.0f %%, min %.0f %%, max %.0f %%; %s in every pass\n",
                h[h.size() / 2], h.front(), h.back(), szGoal);
}

inline void CompareChunk(Terminal*, const char* pData, int nLen) {
    FloodState& f = g_flood;
    auto n = static_cast<std::size_t>(nLen);
    if (f.nReceived + n > f.pData->size() ||
        std::memcmp(pData, f.pData->data() + f.nReceived, n) != 0)
        f.bMismatch = true;
    f.nReceived += n;
    if (f.nReceived >= f.pData->size() && f.bRunning) {
        f.tEnd = Clock::now();
        f.dCpuEnd = ThreadCpuSeconds();
        f.bRunning = false;
    }
}

inline void OnBenchTimer(HWND hWnd) {
    FloodState& f = g_flood;
    auto now = Clock::now();
    if (!f.bRunning) {
        PostQuitMessage(0);
        return;
    }
    f.timerTicks.push_back(now);
    if (f.nReceived != f.nProgressMark) {
        f.nProgressMark = f.nReceived;
        f.tLastProgress = now;
    } else if (now - f.tLastProgress > std::chrono::seconds(15)) {
        f.bTimedOut = true;
        f.bRunning = false;
        f.tEnd = now;
        f.dCpuEnd = ThreadCpuSeconds();
        return;
    }
    PostMessage(hWnd, WM_BENCH_PING, 0, static_cast<LPARAM>(now.time_since_epoch().count()));
    if (++f.nPings % KEY_EVERY == 0) {
        f.keysPosted.push_back(now);
        PostMessage(hWnd, WM_CHAR, 'a' + f.keysPosted.size() % 26, 0);
    } else if (g_pfnXKey && f.nPings % KEY_EVERY == KEY_EVERY / 2) {
        f.xKeysTyped.push_back(now);
        g_pfnXKey(static_cast<int>(f.xKeysTyped.size()));
    }
}

// The terminal window procedure with the benchmark's eyes on it: its own messages never
// reach the terminal (they would feed the throttle's budget), everything else does.
inline LRESULT BenchTerminalProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    FloodState& f = g_flood;
    if (uMsg == WM_TIMER && wParam == BENCH_TIMER) {
        OnBenchTimer(hWnd);
        return 0;
    }
    if (uMsg == WM_TIMER && wParam == BENCH_QUIT_TIMER) {
        KillTimer(hWnd, BENCH_QUIT_TIMER);
        PostQuitMessage(0);
        return 0;
    }
    if (uMsg == WM_BENCH_PING) {
        auto sent = Clock::time_point(Clock::duration(static_cast<Clock::rep>(lParam)));
        if (f.bRunning) f.pingMs.push_back(Ms(Clock::now() - sent));
        return 0;
    }
    bool bMeasured = f.bRunning && hWnd == f.hWnd;
    auto t0 = Clock::now();
    if (uMsg == WM_PAINT && bMeasured) {
        PAINTSTRUCT ps;
        Terminal* t = TerminalOfWindow(hWnd);
        if (BeginPaint(hWnd, &ps) && t && ps.rcPaint.bottom - ps.rcPaint.top <= t->nCharHeight)
            ++f.nRowPaints;
        else
            f.paints.push_back(t0);
    }
    LRESULT r = KestrelProc(hWnd, uMsg, wParam, lParam);
    if (bMeasured && uMsg == WM_PAINT) f.dPaint += Clock::now() - t0;
    if (bMeasured && uMsg == f.uIoMessage) f.dIo += Clock::now() - t0;
    if (uMsg == f.uIoMessage && bIoDeferred) {
        Terminal* t = TerminalOfWindow(hWnd);
        if (t && t->nDeferTicks == 2 && t->uDeferMsg == uMsg && t->lDeferParam == lParam)
            ++f.nDeferred;
    }
    return r;
}

// Runs the message loop for a while (the quit timer rides on a terminal window).
inline void RunFor(HWND hWnd, int nMilliseconds) {
    SetTimer(hWnd, BENCH_QUIT_TIMER, static_cast<UINT>(nMilliseconds));
    RunMessageLoop();
}

// The screen the emulation makes of the stream's last lines, row by row, against the
// terminal's: the flood must have left exactly that.
inline bool ScreenMatchesTail(Terminal* t, const Bytes& data) {
    std::size_t nFrom = data.size();
    for (int nLines = 0; nFrom > 0 && nLines < 4 * SCREEN_ROWS; --nFrom)
        if (data[nFrom - 1] == '\n' && nFrom != data.size()) ++nLines;
    Terminal* r = AllocTerminal(nullptr);
    if (!r) return false;
    r->nEmulationKind = t->nEmulationKind;
    KsResetEmulation(r);
    KsShowCursor(r, 0, 0);
    for (std::size_t i = nFrom; i < data.size(); i += RX_BUFFER_LEN) {
        std::size_t n = std::min<std::size_t>(RX_BUFFER_LEN, data.size() - i);
        std::memcpy(r->pRxBuffer.get(), data.data() + i, n);
        KsEmulate(r, static_cast<int>(n));
    }
    bool bSame = r->nCursorRow == t->nCursorRow && r->nCursorCol == t->nCursorCol;
    char a[LINE_LEN], b[LINE_LEN];
    for (int nRow = 0; bSame && nRow < SCREEN_ROWS; ++nRow) {
        int na = KsGetLine(t, nRow, a);
        int nb = KsGetLine(r, nRow, b);
        bSame = na == nb && std::memcmp(a, b, static_cast<std::size_t>(na)) == 0;
    }
    FreeTerminal(r);
    return bSame;
}

inline double LongestGapMs(const std::vector<Clock::time_point>& v, Clock::time_point tFrom,
                           Clock::time_point tTo) {
    double d = 0;
    Clock::time_point tPrev = tFrom;
    for (auto tp : v) {
        d = std::max(d, Ms(tp - tPrev));
        tPrev = tp;
    }
    return std::max(d, Ms(tTo - tPrev));
}

// The flood's rate in MB/s.
inline double FloodRate() {
    const FloodState& f = g_flood;
    return static_cast<double>(f.nReceived) / MB / Seconds(f.tEnd - f.tStart);
}

// The figures of a flood into terminal t beyond its rate; the labels name what the bytes
// did, the connection's notifications and where keystrokes go.
inline void PrintFloodDetails(Terminal* t, const Bytes& data, const char* szBytes,
                              const char* szEvents, const char* szKeys) {
    FloodState& f = g_flood;
    double s = Seconds(f.tEnd - f.tStart);
    std::printf("  %-19s %zu of %zu in %.2f s%s; content %s; screen %s\n", szBytes, f.nReceived,
                data.size(), s, f.bTimedOut ? " (stalled: no progress for 15 s)" : "",
                f.bMismatch ? "DIFFERS" : "equal",
                t && ScreenMatchesTail(t, data) ? "equals the stream's tail"
                                                : "DIFFERS from the tail");
    if (t)
        std::printf("  receive statistics  %ld bytes in %ld reads (%.0f bytes a read); %d "
                    "notifications deferred by the throttle\n",
                    t->nRxTotal, t->nRxReads,
                    t->nRxReads ? static_cast<double>(t->nRxTotal) / t->nRxReads : 0.0,
                    f.nDeferred);
    std::printf("  paints              %zu of the window, %.1f per s, longest gap %.0f ms; %zu of "
                "one row\n",
                f.paints.size(), static_cast<double>(f.paints.size()) / s,
                LongestGapMs(f.paints, f.tStart, f.tEnd), f.nRowPaints);
    std::printf("  main thread         %.0f %% in paint messages, %.0f %% in %s (paints inside "
                "them counted twice)\n",
                100.0 * Seconds(f.dPaint) / s, 100.0 * Seconds(f.dIo) / s, szEvents);
    std::printf("  main thread CPU     %.0f %% of the time\n",
                100.0 * (f.dCpuEnd - f.dCpuStart) / s);
    Quantiles q = QuantilesOf(f.pingMs);
    std::printf("  posted message      %zu answered, latency median %.2f ms, p99 %.2f ms, max "
                "%.1f ms\n",
                f.pingMs.size(), q.dMedian, q.dP99, q.dMax);
    std::printf("  10 ms timer         longest gap %.1f ms\n",
                LongestGapMs(f.timerTicks, f.tStart, f.tEnd));
    std::vector<double> keyMs, xKeyMs;
    {
        std::lock_guard<std::mutex> lock(g_keyLock);
        for (std::size_t i = 0; i < f.keysPosted.size() && i < f.keysArrived.size(); ++i)
            keyMs.push_back(Ms(f.keysArrived[i] - f.keysPosted[i]));
        for (std::size_t i = 0; i < f.xKeysTyped.size() && i < f.xKeysArrived.size(); ++i)
            xKeyMs.push_back(Ms(f.xKeysArrived[i] - f.xKeysTyped[i]));
    }
    q = QuantilesOf(keyMs);
    std::printf("  %-19s %zu typed (posted WM_CHAR), %zu arrived, latency median %.2f ms, max "
                "%.1f ms\n",
                szKeys, f.keysPosted.size(), keyMs.size(), q.dMedian, q.dMax);
    if (g_pfnXKey) {
        q = QuantilesOf(xKeyMs);
        std::printf("  %-19s %zu typed (X input), %zu arrived, latency median %.2f ms, max "
                    "%.1f ms\n",
                    szKeys, f.xKeysTyped.size(), xKeyMs.size(), q.dMedian, q.dMax);
    }
}
