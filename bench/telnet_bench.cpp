// The Telnet receive path end to end: a local server on 127.0.0.1 floods a Telnet terminal
// window (offscreen, Televideo emulation, painting) with plain text; beside it the raw
// loopback TCP throughput of the same machine in the same run. During the flood the window
// is asked for a posted message every 10 ms and a keystroke every 100 ms (the server
// watches for it), and its paints are counted.
//   bench_telnet [MEGABYTES [PASSES]]   defaults 100 and 3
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

#include "flood_harness.h"

namespace {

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

double KestrelFlood(const Bytes& data, int fdListen, double dRaw) {
    ResetFlood();
    FloodState& f = g_flood;
    f.pData = &data;
    f.uIoMessage = WM_TELNET_SOCKET;
    SetReceiveTap(CompareChunk);
    // The terminal connects; the server floods it from its first byte on.
    std::atomic<bool> bStop{false};
    std::atomic<bool> bAccepted{false};
    std::thread server([&] {
        int fd = accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        f.tStart = f.tLastProgress = Clock::now();
        bAccepted = true;
        auto onRead = [](const char* p, std::size_t n) { NoteKeysArrived(p, n); };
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
        return 0;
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

    double dRate = FloodRate();
    std::printf("%-44s %8.1f MB/s  (goal at least 100 MB/s)\n",
                "Kestrel Telnet terminal (emulation on, painting)", dRate);
    std::printf("  share of raw        %.0f %%\n", 100.0 * dRate / dRaw);
    PrintFloodDetails(t, data, "bytes shown", "socket events", "keystroke to server");
    if (IsWindow(h)) SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    PumpMessages();
    return f.bMismatch || f.bTimedOut ? 0 : dRate;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    double dMegabytes = argc > 1 ? std::atof(argv[1]) : 100;
    if (dMegabytes <= 0) dMegabytes = 100;
    int nPasses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!PlatformInit(argc, argv)) {
        std::fputs("no display\n", stderr);
        return 1;
    }
    Bytes data = PlainLines(static_cast<std::size_t>(dMegabytes * MB));
    std::printf("%.1f MB of plain text (1 MB = 10^6 bytes), lines of 0-79 characters\n",
                static_cast<double>(data.size()) / MB);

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
    if (!CreateBenchFrame(BenchTerminalProc)) return 1;
    ShowWindow(hFrame, SW_SHOWNORMAL);

    RunPasses(
        nPasses, "raw loopback TCP (sender -> receiver)",
        [&](bool* pbEqual) { return RawTcpRate(data, pbEqual); },
        [&](double dRaw) { return KestrelFlood(data, fdListen, dRaw); }, "goal at least 100 MB/s");

    close(fdListen);
    DestroyWindow(hFrame);
    PumpMessages();
    std::filesystem::remove_all(dir);
    PlatformShutdown();
    return 0;
}
