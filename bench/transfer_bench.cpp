// File-transfer throughput against orvex-sim: a Send of a binary file into the simulator's
// folder and its Receive back, over Telnet on 127.0.0.1 and over a pty, through terminal
// windows as the menu commands run them. Beside each figure the raw throughput of the same
// path in the same run: a plain TCP copy on loopback and a plain pty copy in each direction.
// The MB/s count the data phase, as the file grows at its destination; the whole operation,
// with the engine's waits for the quiet line and the prompts, is printed as well.
//   bench_transfer [MEGABYTES] [--hidden] [--text] [--repeat N]   file size (default 100);
//   --hidden leaves the frame unshown, so nothing is painted, and repeats each Receive with
//   the frame shown beside it; --text sends lines of printable text instead of every byte
//   value (a received file is shown as it arrives); --repeat runs each Receive N times and
//   gives the median, least and greatest rate beside the raw copy
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/frame.h"
#include "app/services.h"
#include "e2e/sim_process.h"
#include "net/net_socket.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window.h"
#include "serial/transmit.h"
#include "serial/watcher.h"
#include "target/operating_command.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double MB = 1000.0 * 1000.0;
constexpr std::size_t COPY_BLOCK = 65536;
constexpr int IDC_OPTION_A = 456;
constexpr int IDC_SEND_DIR = 1037;

// Lines of 0-79 printable characters ending in CR LF; the first byte is printable, as a
// Receive skips leading line ends.
std::string TextLines(std::size_t nLen) {
    std::string s;
    s.reserve(nLen);
    std::uint32_t x = 2024;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    while (s.size() < nLen) {
        std::size_t nLine = 1 + (next() >> 8) % 79;
        for (std::size_t i = 0; i < nLine && s.size() < nLen; ++i)
            s += static_cast<char>(' ' + 1 + (next() >> 8) % 94);
        s += "\r\n";
    }
    s.resize(nLen);
    return s;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Writes nBytes into fdOut on a thread of its own while this one reads them from fdIn.
double CopyRate(int fdOut, int fdIn, std::size_t nBytes) {
    auto t0 = Clock::now();
    std::thread writer([fdOut, nBytes] {
        std::vector<char> block(COPY_BLOCK, 'r');
        std::size_t nLeft = nBytes;
        while (nLeft > 0) {
            ssize_t n = write(fdOut, block.data(), std::min(nLeft, block.size()));
            if (n <= 0) return;
            nLeft -= static_cast<std::size_t>(n);
        }
    });
    std::vector<char> buf(COPY_BLOCK);
    std::size_t nGot = 0;
    while (nGot < nBytes) {
        ssize_t n = read(fdIn, buf.data(), buf.size());
        if (n <= 0) break;
        nGot += static_cast<std::size_t>(n);
    }
    writer.join();
    return static_cast<double>(nGot) / MB / Seconds(t0, Clock::now());
}

double RawTcpRate(std::size_t nBytes) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof sin;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&sin), &nLen) != 0)
        return 0;
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) return 0;
    int server = accept(listener, nullptr, nullptr);
    double r = server < 0 ? 0 : CopyRate(client, server, nBytes);
    close(server);
    close(client);
    close(listener);
    return r;
}

// A raw pty; bToSlave copies from the master to the slave (the receive direction of the
// terminal program, which holds the slave), else from the slave to the master.
double RawPtyRate(std::size_t nBytes, bool bToSlave) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 0;
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios tio{};
    if (slave < 0 || tcgetattr(slave, &tio) != 0) return 0;
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    double r = bToSlave ? CopyRate(master, slave, nBytes) : CopyRate(slave, master, nBytes);
    close(slave);
    close(master);
    return r;
}

// The frame with one terminal on the simulator; the reports it would show are collected.
class Bench {
  public:
    explicit Bench(bool bShowFrame) {
        RegisterWindowClass("KSFRAME32", KsFrameProc, 0, 0);
        RegisterWindowClass("Kestrel32", KestrelProc, CS_DBLCLKS, 8);
        InstallTerminalServices();
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        bDynamicPortMenu = false;
        wLanguage = LANG_ENGLISH_ID;
        std::strcpy(szAppTitle, "KESTREL");
        std::strcpy(szVersion, "1.0");
        dir = fs::temp_directory_path() / ("kestrel-bench-" + std::to_string(GetProcessId()));
        fs::remove_all(dir);
        fs::create_directories(dir / "target");
        fs::create_directories(dir / "pc" / "in");
        std::snprintf(szIniFile, sizeof szIniFile, "%s", (dir / "kestrel.ini").c_str());
        StartWatcher();
        hFrame = CreateFrameWindow("KSFRAME32", "KESTREL32 Bench", WS_OVERLAPPEDWINDOW, nullptr,
                                   nullptr);
        // Shown as the program shows it: painting is part of the receive path's pace (and
        // the only refill of the receive throttle's budget).
        if (hFrame && bShowFrame) ShowWindow(hFrame, SW_SHOWNORMAL);
    }
    ~Bench() {
        if (hFrame) DestroyWindow(hFrame);
        PumpMessages();
        StopWatcher();
        sim.Stop();
        SetMessageBoxHook({});
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    Terminal* Open(bool bTelnet) {
        std::vector<std::string> args = {"--root", (dir / "target").string()};
        if (bTelnet) args.insert(args.end(), {"--telnet", "0"});
        if (!sim.Start(args, (dir / "sim.log").string())) return nullptr;
        std::ofstream(szIniFile) << "[Window]\nLastRunVersion=1.0\n[Telnet]\nArpCommand=true "
                                    "%s\n[Ports]\nCOM3="
                                 << sim.FirstLine() << "\n[COM3]\nTXXON=0\nRXXON=0\nNUL=0\n";
        HWND h;
        if (bTelnet) {
            std::string sPort = sim.FirstLine();
            SetDialogHook([sPort](HWND hDlg, int) {
                TypeDlgItemText(hDlg, 500, "127.0.0.1");
                TypeDlgItemText(hDlg, 510, sPort.c_str());
                PressDlgButton(hDlg, IDOK);
            });
            h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(100, 0));
            if (!PumpUntil([h] {
                    Terminal* t = TerminalOfWindow(h);
                    return t && t->bTelnetOpen && t->netTelnet.nState == NET_STATE_CONNECTED;
                }))
                return nullptr;
            SetDialogHook({});
        } else {
            h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(3, 0));
            if (!PumpUntil([h] { return TerminalOfWindow(h) && TerminalOfWindow(h)->bPortOpen; }))
                return nullptr;
        }
        return TerminalOfWindow(h);
    }
    void Close(Terminal* t) {
        SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
        PumpMessages(50);
        sim.Stop();
    }

    static bool PumpUntil(const std::function<bool()>& fnDone) {
        auto tEnd = Clock::now() + std::chrono::minutes(10);
        while (!fnDone()) {
            if (Clock::now() > tEnd) return false;
            PumpMessagesWaiting();
        }
        return true;
    }

    struct Timing {
        bool bOk = false;
        double dRate = 0;    // MB/s while the data arrived at its destination
        double dWhole = 0;   // seconds of the whole operation
        double dMainCpu = 0; // share of one core the main thread used while the data arrived
    };
    // Runs the file command. fnArrived tells how many bytes of the file its destination
    // holds; the rate counts from the first bytes there to all but the last block, so the
    // engine's waits before and after the data stay out of it.
    Timing Run(Terminal* t, int nCommand, std::uintmax_t nSize,
               const std::function<std::uintmax_t()>& fnArrived,
               const std::function<void(HWND)>& fnPanel) {
        Timing r;
        SetFileDialogHook([fnPanel](HWND hPanel, const FileDialogRequest&) {
            fnPanel(hPanel);
            FileDialogClose(hPanel, IDOK);
        });
        auto t0 = Clock::now();
        SendMessage(t->hWnd, WM_COMMAND, static_cast<WPARAM>(nCommand), 0);
        SetFileDialogHook({});
        const std::uintmax_t nNearlyAll = nSize > COPY_BLOCK ? nSize - COPY_BLOCK : nSize;
        Clock::time_point tFirst{}, tLast{};
        std::uintmax_t nFirst = 0, nLast = 0;
        // The destination is watched from a thread of its own: a burst of sends can keep
        // the message loop busy for the whole transfer.
        std::atomic<bool> bDone{false};
        clockid_t cidMain;
        pthread_getcpuclockid(pthread_self(), &cidMain);
        double dCpuFirst = 0, dCpuLast = 0;
        auto MainCpu = [cidMain] {
            timespec ts{};
            clock_gettime(cidMain, &ts);
            return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
        };
        std::thread sampler([&] {
            while (!bDone && nLast < nNearlyAll) {
                std::uintmax_t n = fnArrived();
                if (nFirst == 0 && n > 0) {
                    dCpuFirst = MainCpu();
                    tFirst = Clock::now();
                    nFirst = n;
                }
                if (n >= nNearlyAll) {
                    dCpuLast = MainCpu();
                    tLast = Clock::now();
                    nLast = n;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        r.bOk = PumpUntil([t] { return !KsOperationRunning(t); });
        bDone = true;
        sampler.join();
        r.dWhole = Seconds(t0, Clock::now());
        r.bOk = r.bOk && boxes.empty() && nLast > nFirst && tLast > tFirst;
        if (r.bOk) {
            r.dRate = static_cast<double>(nLast - nFirst) / MB / Seconds(tFirst, tLast);
            r.dMainCpu = (dCpuLast - dCpuFirst) / Seconds(tFirst, tLast);
        }
        return r;
    }

    fs::path dir;
    SimProcess sim;
    HWND hFrame = nullptr;
    std::vector<std::string> boxes;
};

std::uintmax_t SizeOf(const fs::path& path) {
    std::error_code ec;
    std::uintmax_t n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// The median, least and greatest of the repeated Receives' rates.
void ReportSpread(std::vector<double> rates, double dRaw, const char* szRaw) {
    std::sort(rates.begin(), rates.end());
    std::size_t n = rates.size();
    double dMedian = n % 2 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
    std::printf("  Receive median %.1f MB/s, least %.1f, greatest %.1f over %zu runs   raw %s "
                "%.1f MB/s   median %.1f %%\n",
                dMedian, rates.front(), rates.back(), n, szRaw, dRaw, 100.0 * dMedian / dRaw);
}

void Report(const char* szWhat, const Bench::Timing& r, double dRaw, const char* szRaw) {
    double dRate = r.dRate;
    std::printf("  %-8s %8.1f MB/s  (operation %6.2f s, main thread %3.0f %% busy)   raw %-18s "
                "%8.1f MB/s   %5.1f %%%s\n",
                szWhat, dRate, r.dWhole, 100.0 * r.dMainCpu, szRaw, dRaw, 100.0 * dRate / dRaw,
                r.bOk ? "" : "   FAILED");
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::size_t nMegabytes = 100;
    bool bShowFrame = true;
    bool bText = false;
    int nRepeat = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hidden") == 0)
            bShowFrame = false;
        else if (std::strcmp(argv[i], "--text") == 0)
            bText = true;
        else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
            nRepeat = std::max(1, std::atoi(argv[++i]));
        else if (std::size_t n = std::strtoul(argv[i], nullptr, 10))
            nMegabytes = n;
    }
    std::size_t nBytes = nMegabytes * 1000 * 1000;
    PlatformInit(argc, argv);
    int rc = 0;
    {
        Bench b(bShowFrame);
        std::string sData = bText ? TextLines(nBytes) : BinaryPattern(nBytes, 2024);
        fs::path src = b.dir / "pc" / "big.bin";
        WriteWholeFile(src.string(), sData);
        std::printf("%zu MB of %s, Send and Receive through orvex-sim, frame %s\n", nMegabytes,
                    bText ? "text lines" : "binary data (every byte value)",
                    bShowFrame ? "shown" : "hidden");
        for (bool bTelnet : {true, false}) {
            double dRawOut = bTelnet ? RawTcpRate(nBytes) : RawPtyRate(nBytes, false);
            double dRawIn = bTelnet ? dRawOut : RawPtyRate(nBytes, true);
            std::printf("%s\n", bTelnet ? "Telnet on 127.0.0.1" : "pty");
            Terminal* t = b.Open(bTelnet);
            if (!t) {
                std::printf("  the terminal did not open\n");
                rc = 1;
                continue;
            }
            fs::remove(b.dir / "target" / "big.bin");
            fs::path target = b.dir / "target" / "big.bin";
            fs::path part = b.dir / "target" / "big.bin.orvex-part";
            auto fnAtTarget = [&] { return std::max(SizeOf(part), SizeOf(target)); };
            Bench::Timing send = b.Run(t, CMD_SEND, nBytes, fnAtTarget, [&](HWND hPanel) {
                CheckDlgButton(hPanel, IDC_OPTION_A, false);
                SetDlgItemText(hPanel, IDC_SEND_DIR, "");
                FileDialogSetFolder(hPanel, (b.dir / "pc").c_str());
                FileDialogSetFileName(hPanel, "big.bin");
            });
            send.bOk =
                send.bOk && FirstDifference(ReadWholeFile((b.dir / "target" / "big.bin").string()),
                                            sData) == std::string::npos;
            Report("Send", send, dRawOut, bTelnet ? "TCP copy" : "pty copy to master");
            fs::path back = b.dir / "pc" / "in" / "big.bin";
            auto fnReceive = [&] {
                fs::remove(back);
                Bench::Timing r = b.Run(
                    t, CMD_RECEIVE, nBytes, [&] { return SizeOf(back); },
                    [&](HWND hPanel) {
                        FileDialogSetFolder(hPanel, (b.dir / "pc" / "in").c_str());
                        FileDialogSetFileName(hPanel, "big.bin");
                    });
                r.bOk = r.bOk &&
                        FirstDifference(ReadWholeFile(back.string()), sData) == std::string::npos;
                return r;
            };
            const char* szRawIn = bTelnet ? "TCP copy" : "pty copy to slave";
            Bench::Timing receive = fnReceive();
            Report("Receive", receive, dRawIn, szRawIn);
            if (nRepeat > 1) {
                std::vector<double> rates = {receive.dRate};
                for (int i = 1; i < nRepeat; ++i) {
                    Bench::Timing again = fnReceive();
                    Report("Receive", again, dRawIn, szRawIn);
                    rates.push_back(again.dRate);
                    receive.bOk = receive.bOk && again.bOk;
                }
                ReportSpread(rates, dRawIn, szRawIn);
            }
            if (!bShowFrame) {
                // The peer of a hidden window's Receive: the same Receive with the frame shown.
                ShowWindow(hFrame, SW_SHOWNORMAL);
                Bench::Timing shown = fnReceive();
                ShowWindow(hFrame, SW_HIDE);
                Report("shown", shown, dRawIn, szRawIn);
                std::printf("  hidden Receive at %.0f %% of the shown one\n",
                            100.0 * receive.dRate / shown.dRate);
                receive.bOk = receive.bOk && shown.bOk;
            }
            std::printf("  reads %ld, bytes %lld, largest %d\n", static_cast<long>(t->nRxReads),
                        static_cast<long long>(t->nRxTotal), t->nRxMaxChunk);
            for (const std::string& s : b.boxes)
                std::printf("  report: %s\n", s.c_str());
            b.boxes.clear();
            if (!send.bOk || !receive.bOk) rc = 1;
            b.Close(t);
        }
    }
    PlatformShutdown();
    return rc;
}
