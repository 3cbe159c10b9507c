// The serial receive path end to end: a writer floods a pty as fast as it can while a
// terminal window (offscreen, Televideo emulation, painting) reads the slave; beside it
// the raw throughput of a pty pair of the same machine in the same run. During the flood
// the window is asked for a posted message every 10 ms and a keystroke every 100 ms, and
// its paints are counted. Then four idle terminals and, where xterm and Xvfb exist, four
// idle xterms with a blinking cursor are measured for CPU.
//   bench_receive [MEGABYTES [IDLE_SECONDS]]   defaults 100 and 10
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "emulation/emulation.h"
#include "platform/msgbox.h"
#include "platform/paint.h"
#include "platform/pty_pair.h"
#include "platform/window.h"
#include "serial/receive.h"
#include "serial/watcher.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<char>;
constexpr double MB = 1000.0 * 1000.0;
constexpr UINT WM_BENCH_PING = WM_APP + 900;
constexpr UINT BENCH_TIMER = 900;
constexpr UINT BENCH_QUIT_TIMER = 901;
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

// Writer -> reader through a pty pair with nothing in between: a raw slave read in 64 KiB
// requests, compared with what was written.
double RawPtyRate(const Bytes& data, bool* pbEqual) {
    *pbEqual = false;
    PtyPair pty;
    if (!OpenPtyPair(&pty)) return 0;
    int fdSlave = open(pty.szSlavePath, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (fdSlave < 0 || tcgetattr(fdSlave, &tio) != 0) {
        ClosePtyMaster(&pty);
        return 0;
    }
    cfmakeraw(&tio);
    tcsetattr(fdSlave, TCSANOW, &tio);
    auto t0 = Clock::now();
    std::thread writer([&] { Flood(pty.fdMaster, data, [](const char*, std::size_t) {}); });
    std::vector<char> buf(65536);
    std::size_t nGot = 0;
    bool bEqual = true;
    while (nGot < data.size()) {
        ssize_t n = read(fdSlave, buf.data(), buf.size());
        if (n <= 0) break;
        bEqual =
            bEqual && std::memcmp(buf.data(), data.data() + nGot, static_cast<std::size_t>(n)) == 0;
        nGot += static_cast<std::size_t>(n);
    }
    double s = Seconds(Clock::now() - t0);
    writer.join();
    close(fdSlave);
    ClosePtyMaster(&pty);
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
    if (bMeasured && uMsg == WM_SERIAL_EVENT) f.dSerial += Clock::now() - t0;
    if (uMsg == WM_SERIAL_EVENT && bIoDeferred) {
        Terminal* t = TerminalOfWindow(hWnd);
        if (t && t->nDeferTicks == 2 && t->uDeferMsg == uMsg && t->lDeferParam == lParam)
            ++f.nDeferred;
    }
    return r;
}

// Runs the message loop for a while (the quit timer rides on a terminal window).
void RunFor(HWND hWnd, int nMilliseconds) {
    SetTimer(hWnd, BENCH_QUIT_TIMER, static_cast<UINT>(nMilliseconds));
    RunMessageLoop();
}

HWND OpenTerminal(int nPort) {
    HWND h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal",
                            MAKELPARAM(static_cast<unsigned>(nPort), 0u));
    for (int i = 0; h && i < 2000; ++i) {
        Terminal* t = TerminalOfWindow(h);
        if (t && t->bPortOpen) return h;
        PumpMessages(5);
    }
    return nullptr;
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

void KestrelFlood(const Bytes& data, PtyPair* pPty, double dRaw) {
    FloodState& f = g_flood;
    f.pData = &data;
    HWND h = OpenTerminal(3);
    if (!h) {
        std::puts("Kestrel terminal: the port did not open");
        return;
    }
    f.hWnd = h;
    SetFocus(h);
    RunFor(h, 300);
    Terminal* t = TerminalOfWindow(h);
    SetReceiveTap(CompareChunk);
    f.bRunning = true;
    f.tStart = f.tLastProgress = Clock::now();
    f.dCpuStart = ThreadCpuSeconds();
    std::atomic<bool> bWriterDone{false};
    std::atomic<bool> bStop{false};
    std::thread writer([&] {
        auto onRead = [&](const char* p, std::size_t n) {
            std::lock_guard<std::mutex> lock(f.keyLock);
            for (std::size_t i = 0; i < n; ++i)
                if (p[i] >= 'a' && p[i] <= 'z') f.keysArrived.push_back(Clock::now());
        };
        Flood(pPty->fdMaster, data, onRead);
        bWriterDone = true;
        // Keystrokes typed until the flood has been read still come back.
        char buf[256];
        while (!bStop) {
            pollfd p{pPty->fdMaster, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                ssize_t n = read(pPty->fdMaster, buf, sizeof buf);
                if (n > 0) onRead(buf, static_cast<std::size_t>(n));
            }
        }
    });
    SetTimer(h, BENCH_TIMER, PING_MS);
    RunMessageLoop();
    KillTimer(h, BENCH_TIMER);
    // The last keystrokes get their chance to arrive.
    RunFor(h, 300);
    bStop = true;
    writer.join();
    SetReceiveTap(nullptr);

    double s = Seconds(f.tEnd - f.tStart);
    double dRate = static_cast<double>(f.nReceived) / MB / s;
    std::printf("%-44s %8.1f MB/s  (%.0f %% of raw; goal at least 50 %%)\n",
                "Kestrel terminal (emulation on, painting)", dRate, 100.0 * dRate / dRaw);
    std::printf("  bytes received      %zu of %zu in %.2f s%s; content %s; screen %s\n",
                f.nReceived, data.size(), s, f.bTimedOut ? " (stalled: no progress for 15 s)" : "",
                f.bMismatch ? "DIFFERS" : "equal",
                ScreenMatchesTail(t, data) ? "equals the stream's tail" : "DIFFERS from the tail");
    std::printf("  receive statistics  %ld bytes in %ld reads (%.0f bytes a read); %d "
                "notifications deferred by the throttle\n",
                t->nRxTotal, t->nRxReads,
                t->nRxReads ? static_cast<double>(t->nRxTotal) / t->nRxReads : 0.0, f.nDeferred);
    std::printf("  paints              %zu of the window, %.1f per s, longest gap %.0f ms; %zu of "
                "one row\n",
                f.paints.size(), static_cast<double>(f.paints.size()) / s,
                LongestGapMs(f.paints, f.tStart, f.tEnd), f.nRowPaints);
    std::printf("  main thread         %.0f %% in paint messages, %.0f %% in serial events (paints "
                "inside them counted twice)\n",
                100.0 * Seconds(f.dPaint) / s, 100.0 * Seconds(f.dSerial) / s);
    std::printf("  main thread CPU     %.0f %% of the time\n",
                100.0 * (f.dCpuEnd - f.dCpuStart) / s);
    Quantiles q = QuantilesOf(f.pingMs);
    std::printf(
        "  posted message      %zu answered, latency median %.2f ms, p99 %.2f ms, max %.1f ms\n",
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
    std::printf(
        "  keystroke to line   %zu typed, %zu arrived, latency median %.2f ms, max %.1f ms\n",
        f.keysPosted.size(), keyMs.size(), q.dMedian, q.dMax);
    SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    PumpMessages();
}

// CPU time of a process, in seconds: the sum over its threads of the scheduler's own
// nanosecond count (the tick counts of /proc/<pid>/stat are too coarse for idle programs).
double ProcessCpuSeconds(pid_t pid) {
    double d = 0;
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(e.path() / "schedstat");
        unsigned long long nNs = 0;
        if (in >> nNs) d += static_cast<double>(nNs) / 1e9;
    }
    return d;
}

double SelfCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double KestrelIdle(int nSeconds) {
    std::vector<HWND> windows;
    for (int nPort = 4; nPort <= 7; ++nPort) {
        HWND h = OpenTerminal(nPort);
        if (!h) {
            std::printf("idle terminal on COM%d did not open\n", nPort);
            return -1;
        }
        windows.push_back(h);
    }
    SetFocus(windows.back());
    RunFor(windows.back(), 2000);
    double c0 = SelfCpuSeconds();
    auto t0 = Clock::now();
    RunFor(windows.back(), nSeconds * 1000);
    double dCpu = SelfCpuSeconds() - c0;
    double s = Seconds(Clock::now() - t0);
    for (HWND h : windows)
        SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    PumpMessages();
    return 100.0 * dCpu / s;
}

std::string FindProgram(const char* szName) {
    const char* szPath = std::getenv("PATH");
    std::string sPath = szPath ? szPath : "/usr/bin:/bin";
    std::size_t i = 0;
    while (i <= sPath.size()) {
        std::size_t j = sPath.find(':', i);
        if (j == std::string::npos) j = sPath.size();
        std::string s = sPath.substr(i, j - i) + "/" + szName;
        if (access(s.c_str(), X_OK) == 0) return s;
        i = j + 1;
    }
    return "";
}

// Starts a program with its output thrown away; szDisplay, when given, becomes its DISPLAY.
pid_t Spawn(const std::vector<std::string>& args, const char* szDisplay = nullptr) {
    std::vector<char*> argv;
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    std::string sDisplay = std::string("DISPLAY=") + (szDisplay ? szDisplay : "");
    std::vector<char*> envp;
    for (char** p = environ; *p; ++p)
        if (!szDisplay || std::strncmp(*p, "DISPLAY=", 8) != 0) envp.push_back(*p);
    if (szDisplay) envp.push_back(sDisplay.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Four xterms with a blinking cursor on a virtual display; the first lies under the
// pointer (the middle of the screen), which gives it the focus and so the blinking.
void XtermIdle(int nSeconds) {
    std::string sXvfb = FindProgram("Xvfb");
    std::string sXterm = FindProgram("xterm");
    const char* szLabel = "four idle xterms, one focused and blinking, + Xvfb";
    if (sXvfb.empty() || sXterm.empty()) {
        std::printf("  %-42s not available\n", szLabel);
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    // Xvfb writes the display it took to the descriptor it is given, here its stdout.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> xargs = {sXvfb, "-displayfd",  "1",         "-screen",
                                      "0",   "1024x768x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& s : xargs)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pidX = -1;
    int rc = posix_spawn(&pidX, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string sDisplay;
    char c;
    while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        sDisplay += c;
    close(fds[0]);
    if (rc != 0 || sDisplay.empty()) {
        std::printf("  %-42s not available (Xvfb did not start)\n", szLabel);
        Stop(pidX);
        return;
    }
    sDisplay = ":" + sDisplay;
    const char* aszGeometry[] = {"80x25+0+0", "80x25+520+0", "80x25+0+420", "80x25+520+420"};
    std::vector<pid_t> xterms;
    for (int i = 0; i < 4; ++i)
        xterms.push_back(Spawn({sXterm, "-display", sDisplay, "-bc", "-geometry", aszGeometry[i],
                                "-title", "kestrel-bench-xterm-" + std::to_string(i)}));
    // Without a window manager nobody gives the focus; an xterm blinks only with it.
    std::string sXdotool = FindProgram("xdotool");
    bool bFocused = false;
    if (!sXdotool.empty()) {
        pid_t pid = Spawn({sXdotool, "search", "--sync", "--name", "kestrel-bench-xterm-0",
                           "windowfocus", "--sync"},
                          sDisplay.c_str());
        int nStatus = 0;
        pid_t r = 0;
        for (int i = 0; pid > 0 && r == 0 && i < 100; ++i) {
            r = waitpid(pid, &nStatus, WNOHANG);
            if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (pid > 0 && r == 0) Stop(pid);
        bFocused = r == pid && WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    double c0 = 0, x0 = ProcessCpuSeconds(pidX);
    for (pid_t p : xterms)
        c0 += ProcessCpuSeconds(p);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(nSeconds));
    double c1 = 0, x1 = ProcessCpuSeconds(pidX);
    for (pid_t p : xterms)
        c1 += ProcessCpuSeconds(p);
    double s = Seconds(Clock::now() - t0);
    bool bAlive = true;
    for (pid_t p : xterms)
        bAlive = bAlive && p > 0 && kill(p, 0) == 0;
    std::printf("  %-42s %6.2f %% + %.2f %%%s%s\n", szLabel, 100.0 * (c1 - c0) / s,
                100.0 * (x1 - x0) / s, bAlive ? "" : " (an xterm ended early)",
                bFocused ? "" : " (no focus given: xdotool missing or failed)");
    for (pid_t p : xterms)
        Stop(p);
    Stop(pidX);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    double dMegabytes = argc > 1 ? std::atof(argv[1]) : 100;
    if (dMegabytes <= 0) dMegabytes = 100;
    int nIdleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    if (!PlatformInit(argc, argv)) {
        std::fputs("no display\n", stderr);
        return 1;
    }
    Bytes data = PlainLines(static_cast<std::size_t>(dMegabytes * MB));
    std::printf("%.1f MB of plain text (1 MB = 10^6 bytes), lines of 0-79 characters\n",
                static_cast<double>(data.size()) / MB);

    bool bRawEqual = false;
    double dRaw = RawPtyRate(data, &bRawEqual);
    std::printf("%-44s %8.1f MB/s  (%s)\n", "raw pty (writer -> reader, no processing)", dRaw,
                bRawEqual ? "all bytes, equal" : "BYTES LOST OR CHANGED");

    auto dir = std::filesystem::temp_directory_path() /
               ("kestrel-bench-receive-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::snprintf(szIniFile, sizeof szIniFile, "%s", (dir / "kestrel.ini").c_str());
    PtyPair ptys[5];
    {
        std::ofstream ini(szIniFile);
        ini << "[Window]\nLastRunVersion=1.0\n[Ports]\n";
        for (int i = 0; i < 5; ++i) {
            if (!OpenPtyPair(&ptys[i])) {
                std::fputs("no pty\n", stderr);
                return 1;
            }
            ini << "COM" << i + 3 << "=" << ptys[i].szSlavePath << "\n";
        }
        // No software flow control: the keystrokes the writer watches for travel alone.
        for (int i = 0; i < 5; ++i)
            ini << "[COM" << i + 3 << "]\nTXXON=0\nRXXON=0\n";
    }
    SetMessageBoxHook([](const MessageBoxCall& c) {
        std::printf("message box: %s\n", c.text.c_str());
        return IDOK;
    });
    bDynamicPortMenu = false;
    wLanguage = LANG_ENGLISH_ID;
    std::strcpy(szAppTitle, "KESTREL");
    std::strcpy(szVersion, "1.0");
    if (!RegisterWindowClass("KSFRAME32", KsFrameProc, 0, 0) ||
        !RegisterWindowClass("Kestrel32", BenchTerminalProc, CS_DBLCLKS, 8) || !StartWatcher())
        return 1;
    hFrame =
        CreateFrameWindow("KSFRAME32", "KESTREL32 Bench", WS_OVERLAPPEDWINDOW, nullptr, nullptr);
    if (!hFrame) return 1;
    ShowWindow(hFrame, SW_SHOWNORMAL);

    KestrelFlood(data, &ptys[0], dRaw);

    std::printf("idle CPU over %d s, %% of one core:\n", nIdleSeconds);
    double dIdle = KestrelIdle(nIdleSeconds);
    if (dIdle >= 0)
        std::printf("  %-42s %6.2f %%\n", "Kestrel, four idle terminals (whole process)", dIdle);
    XtermIdle(nIdleSeconds);

    DestroyWindow(hFrame);
    PumpMessages();
    StopWatcher();
    for (PtyPair& p : ptys)
        ClosePtyMaster(&p);
    std::filesystem::remove_all(dir);
    PlatformShutdown();
    return 0;
}
