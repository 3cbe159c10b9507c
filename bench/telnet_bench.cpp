// The Telnet receive path end to end: a local server on 127.0.0.1 floods a Telnet terminal
// window (offscreen, Televideo emulation, painting) with plain text; beside it the raw
// loopback TCP throughput of the same machine in the same run. During the flood the window
// is asked for a posted message every 10 ms and a keystroke every 100 ms (the server
// watches for it), and its paints are counted.
//   bench_telnet [MEGABYTES]   default 100
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "emulation/emulation.h"
#include "platform/msgbox.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "serial/receive.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<char>;
constexpr double MB = 1000.0 * 1000.0;
constexpr UINT WM_BENCH_PING = WM_APP + 900;
constexpr UINT BENCH_TIMER = 900;
constexpr int PING_MS = 10;
constexpr int KEY_EVERY = 10; // pings per keystroke

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}
double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// CPU time of the calling thread, in seconds.
double ThreadCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Lines of 0 to 79 printable characters, each ended by CR LF: no line wraps, so the
// screen after the flood is a function of the last lines alone.
Bytes PlainLines(std::size_t nSize) {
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
Quantiles QuantilesOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)], v.back()};
}

// Writes the whole buffer to a non-blocking descriptor as fast as it takes it; bytes that
// arrive on it meanwhile are handed to pfnRead.
template <typename F>
bool Flood(int fd, const Bytes& data, F&& pfnRead) {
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

// A listening socket on 127.0.0.1 with a port of the system's choice; -1 on failure.
int Listen(int* pnPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof sin;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
        listen(fd, 1) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &n) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *pnPort = ntohs(sin.sin_port);
    return fd;
}

// Sender -> receiver over loopback TCP with nothing in between: reads of 64 KiB, compared
// with what was sent.
double RawTcpRate(const Bytes& data, bool* pbEqual) {
    *pbEqual = false;
    int nPort = 0;
    int fdListen = Listen(&nPort);
    if (fdListen < 0) return 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sin.sin_port = htons(static_cast<std::uint16_t>(nPort));
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
        close(fdListen);
        if (fd >= 0) close(fd);
        return 0;
    }
    int fdServer = accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    close(fdListen);
    if (fdServer < 0) {
        close(fd);
        return 0;
    }
    auto t0 = Clock::now();
    std::thread sender([&] { Flood(fdServer, data, [](const char*, std::size_t) {}); });
    std::vector<char> buf(65536);
    std::size_t nGot = 0;
    bool bEqual = true;
    while (nGot < data.size()) {
        ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        bEqual =
            bEqual && std::memcmp(buf.data(), data.data() + nGot, static_cast<std::size_t>(n)) == 0;
        nGot += static_cast<std::size_t>(n);
    }
    double s = Seconds(Clock::now() - t0);
    sender.join();
    close(fd);
    close(fdServer);
    *pbEqual = bEqual && nGot == data.size();
    return static_cast<double>(nGot) / MB / s;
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
    std::mutex keyLock;
    std::vector<Clock::time_point> keysArrived; // writer thread
    int nPings = 0;
    int nDeferred = 0;
    Clock::duration dPaint{}, dSerial{};
    double dCpuStart = 0, dCpuEnd = 0; // main thread
    bool bTimedOut = false;
};
FloodState g_flood;

void CompareChunk(Terminal*, const char* pData, int nLen) {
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

void OnBenchTimer(HWND hWnd) {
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
    }
}

// The terminal window procedure with the benchmark's eyes on it: its own messages never
// reach the terminal (they would feed the throttle's budget), everything else does.
LRESULT BenchTerminalProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    FloodState& f = g_flood;
    if (uMsg == WM_TIMER && wParam == BENCH_TIMER) {
        OnBenchTimer(hWnd);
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
    if (bMeasured && uMsg == WM_TELNET_SOCKET) f.dSerial += Clock::now() - t0;
    if (uMsg == WM_TELNET_SOCKET && bIoDeferred) {
        Terminal* t = TerminalOfWindow(hWnd);
        if (t && t->nDeferTicks == 2 && t->uDeferMsg == uMsg && t->lDeferParam == lParam)
            ++f.nDeferred;
    }
    return r;
}

double LongestGapMs(const std::vector<Clock::time_point>& v, Clock::time_point tFrom,
                    Clock::time_point tTo) {
    double d = 0;
    Clock::time_point tPrev = tFrom;
    for (auto tp : v) {
        d = std::max(d, Ms(tp - tPrev));
        tPrev = tp;
    }
    return std::max(d, Ms(tTo - tPrev));
}

// The screen the emulation makes of the stream's last lines, row by row, against the
// terminal's: the flood must have left exactly that.
bool ScreenMatchesTail(Terminal* t, const Bytes& data) {
    std::size_t nFrom = data.size();
    for (int nLines = 0; nFrom > 0 && nLines < 4 * SCREEN_ROWS; --nFrom)
        if (data[nFrom - 1] == '\n' && nFrom != data.size()) ++nLines;
    Terminal* r = AllocTerminal(nullptr);
    if (!r) return false;
    std::memset(r->szLineBuf, ' ', LINE_BUF_LEN);
    r->szLineBuf[SCREEN_COLUMNS] = 0;
    r->nEmulationKind = t->nEmulationKind;
    KsResetEmulation(r);
    KsShowCursor(r, 0, 0);
    for (std::size_t i = nFrom; i < data.size(); i += RX_BUFFER_LEN) {
        std::size_t n = std::min<std::size_t>(RX_BUFFER_LEN, data.size() - i);
        std::memcpy(r->pRxBuffer.get(), data.data() + i, n);
        KsEmulate(r, static_cast<int>(n));
    }
    bool bSame = r->nCursorRow == t->nCursorRow && r->nCursorCol == t->nCursorCol;
    char a[LINE_BUF_LEN], b[LINE_BUF_LEN];
    for (int nRow = 0; bSame && nRow < SCREEN_ROWS; ++nRow) {
        int na = KsGetLine(t, nRow, a);
        int nb = KsGetLine(r, nRow, b);
        bSame = na == nb && std::memcmp(a, b, static_cast<std::size_t>(na)) == 0;
    }
    FreeTerminal(r);
    return bSame;
}

void KestrelFlood(const Bytes& data, int fdListen, double dRaw) {
    FloodState& f = g_flood;
    f.pData = &data;
    SetReceiveTap(CompareChunk);
    // The terminal connects; the server floods it from its first byte on.
    std::atomic<bool> bStop{false};
    std::atomic<bool> bAccepted{false};
    std::thread server([&] {
        int fd = accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        f.tStart = f.tLastProgress = Clock::now();
        bAccepted = true;
        auto onRead = [&](const char* p, std::size_t n) {
            std::lock_guard<std::mutex> lock(f.keyLock);
            for (std::size_t i = 0; i < n; ++i)
                if (p[i] >= 'a' && p[i] <= 'z') f.keysArrived.push_back(Clock::now());
        };
        Flood(fd, data, onRead);
        char buf[256];
        while (!bStop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                ssize_t n = read(fd, buf, sizeof buf);
                if (n > 0) onRead(buf, static_cast<std::size_t>(n));
                if (n == 0) break;
            }
        }
        close(fd);
    });
    f.bRunning = true;
    f.dCpuStart = ThreadCpuSeconds();
    HWND h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(100u, 1u));
    for (int i = 0; h && !bAccepted && i < 4000; ++i)
        PumpMessages(5);
    if (!h || !bAccepted) {
        std::puts("Kestrel terminal: no connection");
        bStop = true;
        shutdown(fdListen, SHUT_RDWR);
        server.join();
        return;
    }
    f.hWnd = h;
    SetFocus(h);
    SetTimer(h, BENCH_TIMER, PING_MS);
    RunMessageLoop();
    KillTimer(h, BENCH_TIMER);
    SetReceiveTap(nullptr);
    // The last keystrokes get their chance to arrive.
    for (int i = 0; i < 60; ++i)
        PumpMessages(5);
    bStop = true;
    server.join();
    Terminal* t = TerminalOfWindow(h);

    double s = Seconds(f.tEnd - f.tStart);
    double dRate = static_cast<double>(f.nReceived) / MB / s;
    std::printf("%-44s %8.1f MB/s  (goal at least 100 MB/s)\n",
                "Kestrel Telnet terminal (emulation on, painting)", dRate);
    std::printf("  share of raw        %.0f %%\n", 100.0 * dRate / dRaw);
    std::printf("  bytes shown         %zu of %zu in %.2f s%s; content %s; screen %s\n",
                f.nReceived, data.size(), s, f.bTimedOut ? " (stalled: no progress for 15 s)" : "",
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
    std::printf("  main thread         %.0f %% in paint messages, %.0f %% in socket events (paints "
                "inside them counted twice)\n",
                100.0 * Seconds(f.dPaint) / s, 100.0 * Seconds(f.dSerial) / s);
    std::printf("  main thread CPU     %.0f %% of the time\n",
                100.0 * (f.dCpuEnd - f.dCpuStart) / s);
    Quantiles q = QuantilesOf(f.pingMs);
    std::printf("  posted message      %zu answered, latency median %.2f ms, p99 %.2f ms, max "
                "%.1f ms\n",
                f.pingMs.size(), q.dMedian, q.dP99, q.dMax);
    std::printf("  10 ms timer         longest gap %.1f ms\n",
                LongestGapMs(f.timerTicks, f.tStart, f.tEnd));
    std::vector<double> keyMs;
    {
        std::lock_guard<std::mutex> lock(f.keyLock);
        for (std::size_t i = 0; i < f.keysPosted.size() && i < f.keysArrived.size(); ++i)
            keyMs.push_back(Ms(f.keysArrived[i] - f.keysPosted[i]));
    }
    q = QuantilesOf(keyMs);
    std::printf("  keystroke to server %zu typed, %zu arrived, latency median %.2f ms, max %.1f "
                "ms\n",
                f.keysPosted.size(), keyMs.size(), q.dMedian, q.dMax);
    if (IsWindow(h)) SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    PumpMessages();
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    double dMegabytes = argc > 1 ? std::atof(argv[1]) : 100;
    if (dMegabytes <= 0) dMegabytes = 100;
    if (!PlatformInit(argc, argv)) {
        std::fputs("no display\n", stderr);
        return 1;
    }
    Bytes data = PlainLines(static_cast<std::size_t>(dMegabytes * MB));
    std::printf("%.1f MB of plain text (1 MB = 10^6 bytes), lines of 0-79 characters\n",
                static_cast<double>(data.size()) / MB);

    bool bRawEqual = false;
    double dRaw = RawTcpRate(data, &bRawEqual);
    std::printf("%-44s %8.1f MB/s  (%s)\n", "raw loopback TCP (sender -> receiver)", dRaw,
                bRawEqual ? "all bytes, equal" : "BYTES LOST OR CHANGED");

    int nPort = 0;
    int fdListen = Listen(&nPort);
    if (fdListen < 0) {
        std::fputs("no listening socket\n", stderr);
        return 1;
    }
    auto dir = std::filesystem::temp_directory_path() /
               ("kestrel-bench-telnet-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::snprintf(szIniFile, sizeof szIniFile, "%s", (dir / "kestrel.ini").c_str());
    // The terminal opens by itself on the first host of the list; no address cache to clear.
    std::ofstream(szIniFile) << "[Window]\nLastRunVersion=1.0\n[Telnet]\nArpCommand=true "
                                "%s\nHost00=127.0.0.1\n[127.0.0.1]\nTelnetPort="
                             << nPort << "\n";
    SetMessageBoxHook([](const MessageBoxCall& c) {
        std::printf("message box: %s\n", c.text.c_str());
        return IDOK;
    });
    bDynamicPortMenu = false;
    wLanguage = LANG_ENGLISH_ID;
    std::strcpy(szAppTitle, "KESTREL");
    std::strcpy(szVersion, "1.0");
    if (!RegisterWindowClass("KSFRAME32", KsFrameProc, 0, 0) ||
        !RegisterWindowClass("Kestrel32", BenchTerminalProc, CS_DBLCLKS, 8))
        return 1;
    hFrame =
        CreateFrameWindow("KSFRAME32", "KESTREL32 Bench", WS_OVERLAPPEDWINDOW, nullptr, nullptr);
    if (!hFrame) return 1;
    ShowWindow(hFrame, SW_SHOWNORMAL);

    KestrelFlood(data, fdListen, dRaw);

    close(fdListen);
    DestroyWindow(hFrame);
    PumpMessages();
    std::filesystem::remove_all(dir);
    PlatformShutdown();
    return 0;
}
