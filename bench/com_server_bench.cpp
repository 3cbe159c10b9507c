// The COM server from the network to the serial line: pyserial writes a binary file (every
// byte value) to the server of a terminal on a pty, once as plain TCP to the plain relay
// and once as an RFC 2217 client to the server in RFC 2217 mode; the pty's other side
// reads it and compares. Both rates come from the same run, on a line of 10 Mbaud. The
// server paces its client with a 256-byte socket receive buffer, which holds both modes to
// tens of kB/s on loopback, so the default is 1 MB (50 MB take most of an hour per mode).
//   bench_com_server [MEGABYTES [PASSES]]   defaults 1 and 1
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "net/com_server.h"
#include "net/net_socket.h"
#include "net/rfc2217.h"
#include "platform/msgbox.h"
#include "platform/pty_pair.h"
#include "platform/window.h"
#include "support/child_process.h"
#include "support/pty_ports.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

#include "flood_harness.h"

extern char** environ;

namespace {

// The line's speed: the port reports its queue empty when the bytes would have left at it,
// which paces the server, so the line is made fast enough for the network to count.
constexpr int BENCH_BAUD = 10000000;

// pyserial's sender: reports "open" once connected, then writes the file and waits.
pid_t StartSender(int nPort, const char* szScheme, int* pfdIn, int* pfdOut) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string sPort = std::to_string(nPort);
    std::string sScheme = szScheme;
    std::string sBaud = std::to_string(BENCH_BAUD);
    std::string sPython = "/usr/bin/python3";
    std::string sScript = RFC2217_CLIENT_PATH;
    char* argv[] = {sPython.data(), sScript.data(), sPort.data(),
                    sScheme.data(), sBaud.data(),   nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    *pfdIn = in[1];
    *pfdOut = out[0];
    fcntl(*pfdOut, F_SETFL, O_NONBLOCK);
    return pid;
}

// Pumps the window until the sender printed a line.
bool WaitLine(int fd, std::string* psLine) {
    auto tEnd = Clock::now() + std::chrono::seconds(30);
    psLine->clear();
    while (Clock::now() < tEnd) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n == 1 && c == '\n') return true;
        if (n == 1) {
            *psLine += c;
            continue;
        }
        if (n == 0) return false;
        PumpMessages(1);
    }
    return false;
}

// One transfer: MB/s from the sender's connection to the last byte on the pty, 0 when the
// bytes were not the file's.
double Transfer(Terminal* t, PtyPair* pPty, int nPort, const char* szScheme,
                const std::string& sFile, const std::vector<char>& data) {
    int fdIn = -1;
    int fdOut = -1;
    pid_t pid = StartSender(nPort, szScheme, &fdIn, &fdOut);
    std::string sLine;
    if (pid < 0 || !WaitLine(fdOut, &sLine) || sLine != "open") {
        std::printf("%s: the sender did not connect (%s)\n", szScheme, sLine.c_str());
        return 0;
    }
    std::vector<char> got;
    got.reserve(data.size());
    std::atomic<bool> bDone{false};
    std::thread reader([&] {
        char buf[65536];
        while (got.size() < data.size() && PtyWaitReadable(pPty, 20000)) {
            long n = PtyRead(pPty, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        bDone = true;
    });
    std::string sCommand = "send " + sFile + "\n";
    auto t0 = Clock::now();
    if (write(fdIn, sCommand.data(), sCommand.size()) != static_cast<ssize_t>(sCommand.size()))
        bDone = true;
    while (!bDone)
        PumpMessages(1);
    double dSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    reader.join();
    const char szQuit[] = "quit\n";
    if (write(fdIn, szQuit, sizeof szQuit - 1) < 0) std::perror("quit");
    close(fdIn);
    close(fdOut);
    waitpid(pid, nullptr, 0);
    // The server listens again once the client has gone.
    auto tEnd = Clock::now() + std::chrono::seconds(10);
    while (!t->bServerListening && Clock::now() < tEnd)
        PumpMessages(1);
    bool bEqual = got == data;
    std::printf("%-36s %8.4f MB/s  %s\n",
                std::strcmp(szScheme, "socket") == 0 ? "plain relay (TCP client)"
                                                     : "RFC 2217 mode (RFC 2217 client)",
                bEqual ? static_cast<double>(data.size()) / MB / dSeconds : 0.0,
                bEqual ? "byte-exact" : "DIFFERENT");
    return bEqual ? static_cast<double>(data.size()) / MB / dSeconds : 0;
}

// The server's own share of RFC 2217 mode: the escaped file decoded in the reads of the
// server's 1024-byte buffer, beside a plain copy of the same reads.
void DecodeRates(const std::vector<char>& data) {
    std::string sEscaped;
    Rfc2217EscapeData(data.data(), static_cast<int>(data.size()), &sEscaped);
    std::vector<unsigned char> buffer(SERVER_RX_LEN);
    auto Rate = [&](bool bDecode) {
        Rfc2217Session s;
        std::vector<Rfc2217Event> events;
        std::size_t nOut = 0;
        auto t0 = Clock::now();
        for (std::size_t i = 0; i < sEscaped.size(); i += SERVER_RX_LEN) {
            int n = static_cast<int>(std::min<std::size_t>(SERVER_RX_LEN, sEscaped.size() - i));
            std::memcpy(buffer.data(), sEscaped.data() + i, static_cast<std::size_t>(n));
            if (bDecode) n = Rfc2217Parse(&s, buffer.data(), n, buffer.data(), &events);
            nOut += static_cast<std::size_t>(n);
        }
        double dSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        return nOut == data.size() || !bDecode ? static_cast<double>(data.size()) / MB / dSeconds
                                               : 0.0;
    };
    double dCopy = Rate(false);
    double dDecode = Rate(true);
    std::printf("decoding in 1024-byte reads %9.1f MB/s  beside copying them %9.1f MB/s\n", dDecode,
                dCopy);
}

// Restarts the server of the terminal in the given mode without its dialog.
void Restart(Terminal* t, bool bRfc2217) {
    ServerStop(t);
    t->nServerRfc2217 = bRfc2217 ? 1 : 0;
    SendMessage(t->hWnd, WM_COMMAND, 40002, NET_SELF_POSTED);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    double dMegabytes = argc > 1 ? std::atof(argv[1]) : 1;
    if (dMegabytes <= 0) dMegabytes = 1;
    int nPasses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    if (!PlatformInit(argc, argv)) {
        std::fputs("no display\n", stderr);
        return 1;
    }
    std::vector<char> data(static_cast<std::size_t>(dMegabytes * MB));
    std::mt19937 rng(22);
    for (char& c : data)
        c = static_cast<char>(rng());
    auto dir = std::filesystem::temp_directory_path() /
               ("kestrel-bench-com-server-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string sFile = (dir / "data.bin").string();
    std::ofstream(sFile, std::ios::binary).write(data.data(), static_cast<long>(data.size()));
    std::printf("%.1f MB of random bytes (1 MB = 10^6 bytes), pyserial -> COM server -> pty\n",
                static_cast<double>(data.size()) / MB);

    PtyPorts ports;
    int nPort = FreePort();
    std::snprintf(szIniFile, sizeof szIniFile, "%s", (dir / "kestrel.ini").c_str());
    std::ofstream(szIniFile) << "[Window]\nLastRunVersion=1.0\n[COM3]\nNUL=0\nBaud=" << BENCH_BAUD
                             << ",n,8,1\nServerPort=" << nPort << "\n"
                             << ports.Section();
    if (!CreateBenchFrame(KestrelProc)) return 1;
    HWND h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(3, 0));
    Terminal* t = h ? TerminalOfWindow(h) : nullptr;
    auto tEnd = Clock::now() + std::chrono::seconds(10);
    while (t && !t->bPortOpen && Clock::now() < tEnd)
        PumpMessages(1);
    if (!t || !t->bPortOpen) {
        std::fputs("the terminal did not open its port\n", stderr);
        return 1;
    }
    double dPlain = 0;
    double dRfc = 0;
    for (int nPass = 0; nPass < nPasses; ++nPass) {
        Restart(t, false);
        dPlain = std::max(dPlain, Transfer(t, &ports.ptys[2], nPort, "socket", sFile, data));
        Restart(t, true);
        dRfc = std::max(dRfc, Transfer(t, &ports.ptys[2], nPort, "rfc2217", sFile, data));
    }
    DecodeRates(data);
    std::printf("RFC 2217 mode at %.0f %% of the plain relay (best of %d), goal at least 80 %%\n",
                dPlain > 0 ? 100 * dRfc / dPlain : 0.0, nPasses);

    DestroyWindow(hFrame);
    PumpMessages();
    std::filesystem::remove_all(dir);
    PlatformShutdown();
    return 0;
}
