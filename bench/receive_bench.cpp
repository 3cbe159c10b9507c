// The serial receive path end to end: a writer floods a pty as fast as it can while a
// terminal window (offscreen unless QT_QPA_PLATFORM says otherwise, Televideo emulation,
// painting) reads the slave; beside it the raw throughput of a pty pair of the same machine
// in the same run. During the flood the window is asked for a posted message every 10 ms and
// a keystroke every 100 ms, and its paints are counted; under an X server
// (QT_QPA_PLATFORM=xcb) a digit is typed through the server's test extension every 100 ms as
// well. Then four idle terminals and, where xterm and Xvfb exist, four idle xterms, default
// ones (steady cursor) and ones with a blinking cursor, are measured for CPU.
//   bench_receive [MEGABYTES [IDLE_SECONDS [PASSES]]]   defaults 100, 10 and 3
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

#include "flood_harness.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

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

// Real X input, under an X server: a connection of its own whose key events go where the
// server's focus is, the terminal window the benchmark focused.
Display* pXDisplay = nullptr;

void TypeXKey(int n) {
    KeyCode k = XKeysymToKeycode(pXDisplay, static_cast<KeySym>(XK_0 + n % 10));
    XTestFakeKeyEvent(pXDisplay, k, True, 0);
    XTestFakeKeyEvent(pXDisplay, k, False, 0);
    XFlush(pXDisplay);
}

void OpenXInput() {
    const char* szPlatform = std::getenv("QT_QPA_PLATFORM");
    if (!szPlatform || std::strcmp(szPlatform, "xcb") != 0) return;
    pXDisplay = XOpenDisplay(nullptr);
    int nEvent, nError, nMajor, nMinor;
    if (pXDisplay && XTestQueryExtension(pXDisplay, &nEvent, &nError, &nMajor, &nMinor))
        g_pfnXKey = TypeXKey;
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

double KestrelFlood(const Bytes& data, PtyPair* pPty, double dRaw) {
    ResetFlood();
    FloodState& f = g_flood;
    f.pData = &data;
    f.uIoMessage = WM_SERIAL_EVENT;
    HWND h = OpenTerminal(3);
    if (!h) {
        std::puts("Kestrel terminal: the port did not open");
        return 0;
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
        auto onRead = [](const char* p, std::size_t n) { NoteKeysArrived(p, n); };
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

    double dRate = FloodRate();
    std::printf("%-44s %8.1f MB/s  (%.0f %% of raw; goal at least 50 %%)\n",
                "Kestrel terminal (emulation on, painting)", dRate, 100.0 * dRate / dRaw);
    PrintFloodDetails(t, data, "bytes received", "serial events", "keystroke to line");
    SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    PumpMessages();
    return f.bMismatch || f.bTimedOut ? 0 : dRate;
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

// Four xterms on a virtual display, the first given the focus: with bBlink its cursor
// blinks (-bc), else they are default xterms with a steady cursor.
void XtermIdle(int nSeconds, bool bBlink) {
    std::string sXvfb = FindProgram("Xvfb");
    std::string sXterm = FindProgram("xterm");
    const char* szLabel = bBlink ? "four idle xterms, one focused and blinking, + Xvfb"
                                 : "four idle xterms, default steady cursor, + Xvfb";
    if (sXvfb.empty() || sXterm.empty()) {
        std::printf("  %-50s not available\n", szLabel);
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
        std::printf("  %-50s not available (Xvfb did not start)\n", szLabel);
        Stop(pidX);
        return;
    }
    sDisplay = ":" + sDisplay;
    const char* aszGeometry[] = {"80x25+0+0", "80x25+520+0", "80x25+0+420", "80x25+520+420"};
    std::vector<pid_t> xterms;
    for (int i = 0; i < 4; ++i) {
        std::vector<std::string> args = {sXterm,
                                         "-display",
                                         sDisplay,
                                         "-geometry",
                                         aszGeometry[i],
                                         "-title",
                                         "kestrel-bench-xterm-" + std::to_string(i)};
        if (bBlink) args.push_back("-bc");
        xterms.push_back(Spawn(args));
    }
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
    std::printf("  %-50s %6.2f %% + %.2f %%%s%s\n", szLabel, 100.0 * (c1 - c0) / s,
                100.0 * (x1 - x0) / s, bAlive ? "" : " (an xterm ended early)",
                bFocused ? "" : " (no focus given: xdotool missing or failed)");
    for (pid_t p : xterms)
        Stop(p);
    Stop(pidX);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    double dMegabytes = argc > 1 ? std::atof(argv[1]) : 100;
    if (dMegabytes <= 0) dMegabytes = 100;
    int nIdleSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    int nPasses = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    if (!PlatformInit(argc, argv)) {
        std::fputs("no display\n", stderr);
        return 1;
    }
    Bytes data = PlainLines(static_cast<std::size_t>(dMegabytes * MB));
    std::printf("%.1f MB of plain text (1 MB = 10^6 bytes), lines of 0-79 characters\n",
                static_cast<double>(data.size()) / MB);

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
    if (!CreateBenchFrame(BenchTerminalProc, true)) return 1;
    ShowWindow(hFrame, SW_SHOWNORMAL);
    OpenXInput();

    // The first pty flood of a process runs at a fraction of the later ones: warm up first.
    bool bWarmEqual = false;
    RawPtyRate(data, &bWarmEqual);
    RunPasses(
        nPasses, "raw pty (writer -> reader, no processing)",
        [&](bool* pbEqual) { return RawPtyRate(data, pbEqual); },
        [&](double dRaw) { return KestrelFlood(data, &ptys[0], dRaw); },
        "goal at least 50 % of raw");

    std::printf("idle CPU over %d s, %% of one core:\n", nIdleSeconds);
    double dIdle = KestrelIdle(nIdleSeconds);
    if (dIdle >= 0)
        std::printf("  %-50s %6.2f %%\n", "Kestrel, four idle terminals (whole process)", dIdle);
    XtermIdle(nIdleSeconds, false);
    XtermIdle(nIdleSeconds, true);

    DestroyWindow(hFrame);
    PumpMessages();
    StopWatcher();
    for (PtyPair& p : ptys)
        ClosePtyMaster(&p);
    std::filesystem::remove_all(dir);
    if (pXDisplay) XCloseDisplay(pXDisplay);
    PlatformShutdown();
    return 0;
}
