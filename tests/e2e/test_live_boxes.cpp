// Message boxes shown while I/O goes on: real boxes answered by a watchdog once it has seen
// them, with the terminal's port, socket, capture file and COM server client live meanwhile.
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/services.h"
#include "net/net_socket.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/pty_pair.h"
#include "platform/system.h"
#include "platform/window.h"
#include "serial/receive.h"
#include "serial/watcher.h"
#include "sim_process.h"
#include "support/child_process.h"
#include "support/test_frame.h"
#include "target/operating_command.h"
#include "terminal/capture.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

namespace fs = std::filesystem;

constexpr int IDC_PORT_NAME = 1077;
constexpr int IDC_SEND_DIR = 1037;
constexpr int CMD_STATISTICS = 150;
constexpr int CMD_FONT = 132;
constexpr int CMD_START_SERVER = 40002;

struct Box {
    std::string title;
    std::string text;
};

// Answers every message box (its default button) once it has been shown and fnMayAnswer
// allows; keeps what it answered and how many boxes were ever open at once.
class BoxWatchdog {
  public:
    BoxWatchdog() {
        QObject::connect(&timer, &QTimer::timeout, [this] { Look(); });
        timer.start(5);
    }
    int Count(const std::string& sTitle) const {
        int n = 0;
        for (const Box& b : answered)
            n += b.title == sTitle;
        return n;
    }
    std::string List() const {
        std::string s;
        for (const Box& b : answered)
            s += "[" + b.title + ": " + b.text + "]";
        return s;
    }
    std::function<bool()> fnMayAnswer = [] { return true; };
    std::vector<Box> answered;
    int nMaxOpen = 0;
    // Other dialogs seen (not answered), in order.
    std::vector<std::string> dialogTitles;

  private:
    std::vector<QPointer<QDialog>> dialogs;
    void Look() {
        int nOpen = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++nOpen;
        nMaxOpen = std::max(nMaxOpen, nOpen);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* pDialog = qobject_cast<QDialog*>(w);
            if (!pDialog || qobject_cast<QMessageBox*>(w) || !w->isVisible()) continue;
            if (std::find(dialogs.begin(), dialogs.end(), pDialog) == dialogs.end()) {
                dialogs.push_back(pDialog);
                dialogTitles.push_back(w->windowTitle().toStdString());
            }
        }
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox || !pBox->isVisible() || !fnMayAnswer()) return;
        answered.push_back({pBox->windowTitle().toStdString(), pBox->text().toStdString()});
        if (QPushButton* b = pBox->defaultButton())
            b->click();
        else
            pBox->reject();
    }
    QTimer timer;
};

std::string g_received;

void Collect(Terminal*, const char* pData, int nLen) {
    g_received.append(pData, static_cast<std::size_t>(nLen));
}

class LiveBoxes : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        InstallTerminalServices();
        // A frame destroyed earlier in this process asked the main loop to quit, which
        // ends every nested loop at once until the main loop has run.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        wLanguage = LANG_ENGLISH_ID;
        dir = fs::temp_directory_path() /
              ("kestrel-boxes-" + std::to_string(GetProcessId()) + "-" + CurrentTestName());
        fs::remove_all(dir);
        fs::create_directories(dir / "target" / "H0" / "SRC");
        WriteTestSettings((dir / "kestrel.ini").string());
        bOwnWatcher = !hWatchThread && StartWatcher();
        g_received.clear();
        SetReceiveTap(Collect);
        ASSERT_NE(CreateTestFrame(), nullptr);
        ShowWindow(hFrame, SW_SHOWNORMAL);
    }
    void TearDown() override {
        DestroyTestFrame();
        SetReceiveTap(nullptr);
        SetFileDialogHook({});
        if (bOwnWatcher) StopWatcher();
        sim.Stop();
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir, ec);
    }
    static std::string CurrentTestName() {
        std::string s = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : s)
            if (c == '/') c = '-';
        return s;
    }
    // Terminal > More... with the device typed into the port dialog.
    void More(const std::string& sDevice) {
        SetDialogHook([sDevice](HWND hDlg, int nId) {
            ASSERT_EQ(nId, 122);
            TypeDlgItemText(hDlg, IDC_PORT_NAME, sDevice.c_str());
            PressDlgButton(hDlg, IDOK);
        });
        SendMessage(hFrame, WM_COMMAND, 40017, 0);
        SetDialogHook({});
    }
    std::size_t Terminals() const { return MdiChildren(hMdiClient).size(); }
    // COM3 of the port menu on the pty's slave; null unless its port opened.
    Terminal* OpenCom3(const PtyPair& pty, const std::string& sSettings) {
        WriteTestSettings((dir / "kestrel.ini").string(),
                          sSettings + "[Ports]\nCOM3=" + pty.szSlavePath + "\n");
        SendMessage(hFrame, WM_COMMAND, 103, 0);
        if (Terminals() != 1) return nullptr;
        HWND h = MdiChildren(hMdiClient).front();
        if (!PumpUntil([h] { return TerminalOfWindow(h) && TerminalOfWindow(h)->bPortOpen; }))
            return nullptr;
        return TerminalOfWindow(h);
    }
    // Opens a terminal on the device through More...; null unless its port opened.
    Terminal* OpenThroughMore(const std::string& sDevice) {
        std::size_t n = Terminals();
        More(sDevice);
        if (Terminals() != n + 1) return nullptr;
        HWND h = MdiChildren(hMdiClient).back();
        if (!PumpUntil([h] { return TerminalOfWindow(h) && TerminalOfWindow(h)->bPortOpen; }))
            return nullptr;
        return TerminalOfWindow(h);
    }
    // A failed open: one box whose text starts with sStart, the window gone, no other box.
    void ExpectOneOpenBox(const std::string& sStart, std::size_t nTerminalsBefore) {
        std::size_t nBoxes = watchdog.answered.size();
        ASSERT_TRUE(PumpUntil([&] {
            return watchdog.answered.size() > nBoxes && Terminals() == nTerminalsBefore;
        })) << watchdog.List();
        PumpMessages(20);
        ASSERT_EQ(watchdog.answered.size(), nBoxes + 1) << watchdog.List();
        const Box& b = watchdog.answered.back();
        EXPECT_EQ(b.text.rfind(sStart, 0), 0u) << b.text;
        EXPECT_EQ(watchdog.nMaxOpen, 1);
    }

    fs::path dir;
    SimProcess sim;
    bool bOwnWatcher = false;
    BoxWatchdog watchdog;
};

// The terminal record goes while its error box is open; the box stays until answered.
TEST_F(LiveBoxes, MissingDeviceTwentyTimesInOneFrame) {
    for (int i = 0; i < 20; ++i) {
        std::string sDevice = "/dev/ttyKS-none-" + std::to_string(i);
        More(sDevice);
        ExpectOneOpenBox("Kestrel: Error in CreateFile (" + sDevice + ")\nNo such file", 0);
        if (HasFatalFailure()) return;
    }
    PtyPair pty;
    ASSERT_TRUE(OpenPtyPair(&pty));
    EXPECT_NE(OpenThroughMore(pty.szSlavePath), nullptr);
    EXPECT_EQ(watchdog.answered.size(), 20u) << watchdog.List();
    DestroyTestFrame();
    ClosePtyMaster(&pty);
}

// A device the user may not open names its group; one already held by a terminal is busy;
// one that is no terminal line is refused. Each way the frame goes on and opens the next port.
TEST_F(LiveBoxes, RefusedDevicesShowTheirBoxAndTheFrameGoesOn) {
    PtyPair held, locked, next;
    ASSERT_TRUE(OpenPtyPair(&held) && OpenPtyPair(&locked) && OpenPtyPair(&next));
    ASSERT_NE(OpenThroughMore(held.szSlavePath), nullptr);

    ASSERT_EQ(chmod(locked.szSlavePath, 0), 0);
    struct stat st {};
    ASSERT_EQ(stat(locked.szSlavePath, &st), 0);
    const group* pGroup = getgrgid(st.st_gid);
    ASSERT_NE(pGroup, nullptr);
    std::string sGroupLine = "\nJoin the group \"" + std::string(pGroup->gr_name) + "\"";
    // The super-user may open any device: the open runs without that privilege, which
    // comes back before the box is answered (the settings are written then).
    bool bRoot = geteuid() == 0;
    fs::permissions(dir, fs::perms::all);
    fs::permissions(szIniFile, fs::perms::all);
    if (bRoot) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    watchdog.fnMayAnswer = [bRoot] { return !bRoot || seteuid(0) == 0; };
    More(locked.szSlavePath);
    ExpectOneOpenBox("Kestrel: Error in CreateFile (" + std::string(locked.szSlavePath) + ")", 1);
    EXPECT_EQ(geteuid() == 0, bRoot);
    EXPECT_NE(watchdog.answered.back().text.find(sGroupLine), std::string::npos)
        << watchdog.answered.back().text;
    watchdog.fnMayAnswer = [] { return true; };

    More(held.szSlavePath);
    ExpectOneOpenBox("Kestrel: Error in CreateFile (" + std::string(held.szSlavePath) + ")", 1);
    EXPECT_EQ(watchdog.answered.back().text.find("Join the group"), std::string::npos);

    // A device that opens but is no terminal line.
    More("/dev/null");
    ExpectOneOpenBox("Kestrel: Error in CreateFile (/dev/null)", 1);

    EXPECT_NE(OpenThroughMore(next.szSlavePath), nullptr);
    EXPECT_EQ(watchdog.answered.size(), 3u) << watchdog.List();
    DestroyTestFrame();
    for (PtyPair* p : {&held, &locked, &next})
        ClosePtyMaster(p);
}

// A target that drops the connection during a transfer: one network box, no box inside
// another, and the terminal ends the way its failure says.
class TelnetDrop : public LiveBoxes, public ::testing::WithParamInterface<int> {
  protected:
    // Starts the target with the drop fault and opens a Telnet terminal on it; null
    // unless the shell has shown its prompt.
    Terminal* Open() {
        if (!sim.Start({"--root", (dir / "target").string(), "--telnet", "0", "--fault", "drop",
                        "--fault-after", "20000"},
                       (dir / "sim.log").string()))
            return nullptr;
        WriteTestSettings((dir / "kestrel.ini").string(), "[Telnet]\nArpCommand=true %s\n");
        std::string sPort = sim.FirstLine();
        SetDialogHook([sPort](HWND hDlg, int) {
            TypeDlgItemText(hDlg, 500, "127.0.0.1");
            TypeDlgItemText(hDlg, 510, sPort.c_str());
            PressDlgButton(hDlg, IDOK);
        });
        // The connect dialog comes from the terminal's first posted message.
        SendMessage(hFrame, WM_COMMAND, 200, 0);
        if (Terminals() != 1) return nullptr;
        HWND h = MdiChildren(hMdiClient).front();
        bool bPrompt = PumpUntil([h] {
            Terminal* t = TerminalOfWindow(h);
            return t && t->bTelnetOpen && g_received.find("/>") != std::string::npos;
        });
        SetDialogHook({});
        return bPrompt ? TerminalOfWindow(h) : nullptr;
    }
    static bool Connected(HWND h) {
        Terminal* t = TerminalOfWindow(h);
        return t && t->bTelnetOpen && t->netTelnet.nState == NET_STATE_CONNECTED;
    }
    // The file command through its dialog, the file chosen in folder.
    void Command(Terminal* t, int nCommand, const fs::path& folder, const std::string& sName) {
        SetFileDialogHook([=](HWND hPanel, const FileDialogRequest&) {
            if (nCommand == CMD_SEND) SetDlgItemText(hPanel, IDC_SEND_DIR, "/H0/SRC");
            FileDialogSetFolder(hPanel, folder.c_str());
            FileDialogSetFileName(hPanel, sName.c_str());
            FileDialogClose(hPanel, IDOK);
        });
        SendMessage(t->hWnd, WM_COMMAND, static_cast<WPARAM>(nCommand), 0);
        SetFileDialogHook({});
    }
};

// The sessions the target has seen.
int Sessions(const SimProcess& sim) {
    const std::string sStart = "orvex-sim: connection from";
    std::string sLog = sim.Log();
    int n = 0;
    for (std::size_t i = sLog.find(sStart); i != std::string::npos; i = sLog.find(sStart, i + 1))
        ++n;
    return n;
}

// The target drops the line under a transfer. Whichever the terminal meets first ends
// it: the lost socket (the connection-closed dialog once, no box, and its countdown
// connects again), or under a Send the failing send (its network box once, then error 33
// and the window closes). The engine's ticks and the socket's events go on meanwhile and
// must not send again from inside the box.
TEST_P(TelnetDrop, DuringATransfer) {
    fs::create_directories(dir / "pc");
    if (GetParam() == CMD_SEND)
        WriteWholeFile((dir / "pc" / "big.txt").string(), BinaryPattern(8000000, 7));
    else
        WriteWholeFile((dir / "target" / "big.txt").string(), std::string(200000, 'R'));
    Terminal* t = Open();
    ASSERT_NE(t, nullptr) << sim.Log();
    HWND h = t->hWnd;
    Command(t, GetParam(), dir / "pc", "big.txt");
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h) || (Sessions(sim) == 2 && Connected(h)); }))
        << sim.Log() << watchdog.List();
    PumpMessages(50);
    EXPECT_LE(watchdog.nMaxOpen, 1);
    if (IsWindow(h)) {
        EXPECT_EQ(watchdog.Count("Error"), 0) << watchdog.List();
        ASSERT_EQ(watchdog.dialogTitles.size(), 1u);
        EXPECT_EQ(watchdog.dialogTitles[0], "Telnet - Telnet - Connection closed");
        return;
    }
    ASSERT_EQ(GetParam(), CMD_SEND) << watchdog.List();
    ASSERT_EQ(watchdog.answered.size(), 2u) << watchdog.List();
    EXPECT_EQ(watchdog.answered[0].title, "Error");
    EXPECT_EQ(watchdog.answered[0].text.rfind("Network - KsDoOutput Sending Data\n", 0), 0u);
    // The terminal's own report of the failed line, from the send step or the transmit path.
    EXPECT_EQ(watchdog.answered[1].title.rfind("Error KESTREL ", 0), 0u) << watchdog.List();
}

// Capture writes fail (the file may grow no more) while the far end floods the line: one
// box, capture stops, and every byte still reaches the receive path while the box is up.
TEST_F(LiveBoxes, CaptureFailsWhileThePortFloods) {
    PtyPair pty;
    ASSERT_TRUE(OpenPtyPair(&pty));
    Terminal* t = OpenCom3(pty, "[COM3]\nTXXON=0\nRXXON=0\nNUL=0\n");
    ASSERT_NE(t, nullptr);
    HWND h = t->hWnd;
    SetFileDialogHook([this](HWND hPanel, const FileDialogRequest&) {
        FileDialogSetFolder(hPanel, dir.c_str());
        FileDialogSetFileName(hPanel, "capture.log");
        FileDialogClose(hPanel, IDOK);
    });
    SendMessage(h, WM_COMMAND, CMD_CAPTURE, 0);
    SetFileDialogHook({});
    ASSERT_TRUE(t->bCaptureOn);
    // A full file system without mounting one: files of this process may not grow past
    // 64 KiB, and the write fails with EFBIG instead of the signal.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string sFlood = BinaryPattern(1 << 20, 3);
    std::atomic<bool> bWritten = false;
    std::atomic<bool> bGiveUp = false;
    // The box stays open until the whole flood has gone through the line.
    watchdog.fnMayAnswer = [&bWritten] { return bWritten.load(); };
    std::thread writer([&] {
        std::size_t nDone = 0;
        while (nDone < sFlood.size() && !bGiveUp) {
            long n = PtyWrite(&pty, sFlood.data() + nDone,
                              std::min<std::size_t>(4096, sFlood.size() - nDone));
            if (n > 0) {
                nDone += static_cast<std::size_t>(n);
                continue;
            }
            pollfd p{pty.fdMaster, POLLOUT, 0};
            poll(&p, 1, 100);
        }
        bWritten = true;
    });
    bool bAll =
        PumpUntil([&] { return g_received.size() >= sFlood.size() && !watchdog.answered.empty(); });
    bGiveUp = true;
    writer.join();
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(bAll) << g_received.size() << " " << watchdog.List();
    PumpMessages(20);
    EXPECT_EQ(g_received, sFlood);
    ASSERT_EQ(watchdog.answered.size(), 1u) << watchdog.List();
    EXPECT_EQ(watchdog.answered[0].text, "fileAppendClosedFile\nCan't write to logfile");
    EXPECT_FALSE(t->bCaptureOn);
    EXPECT_TRUE(t->bPortOpen);
    DestroyTestFrame();
    ClosePtyMaster(&pty);
}

// While the statistics box of a serial terminal is open, its COM server's client leaves
// and the port vanishes: each report once, none inside another, and the window survives
// the box that opened first.
TEST_F(LiveBoxes, ClientAndPortGoWhileTheStatisticsBoxIsOpen) {
    PtyPair pty;
    ASSERT_TRUE(OpenPtyPair(&pty));
    Terminal* t = OpenCom3(pty, "");
    ASSERT_NE(t, nullptr);
    HWND h = t->hWnd;
    int nPort = FreePort();
    SetDialogHook([nPort](HWND hDlg, int nId) {
        EXPECT_EQ(nId, 129);
        TypeDlgItemText(hDlg, 1001, std::to_string(nPort).c_str());
        PressDlgButton(hDlg, IDOK);
    });
    SendMessage(h, WM_COMMAND, CMD_START_SERVER, 0);
    SetDialogHook({});
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(nPort));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
    ASSERT_TRUE(PumpUntil([t] { return t->bServerClient; }));
    // The first box (the statistics) is held open while both go and their events run.
    int nLooks = 0;
    watchdog.fnMayAnswer = [&] {
        if (nLooks++ == 0) {
            close(fd);
            ClosePtyMaster(&pty);
        }
        return !watchdog.answered.empty() || nLooks > 100;
    };
    SendMessage(h, WM_COMMAND, CMD_STATISTICS, 0);
    ASSERT_FALSE(watchdog.answered.empty());
    EXPECT_EQ(watchdog.answered[0].title, "Information");
    ASSERT_TRUE(IsWindow(h));
    PumpUntil([] { return false; }, 1);
    EXPECT_EQ(watchdog.nMaxOpen, 1);
    for (std::size_t i = 0; i < watchdog.answered.size(); ++i)
        for (std::size_t j = i + 1; j < watchdog.answered.size(); ++j)
            EXPECT_NE(watchdog.answered[i].text, watchdog.answered[j].text) << watchdog.List();
    DestroyTestFrame();
}

// The port vanishes while its port-state dialog is open, and the window closes with it.
TEST_F(LiveBoxes, PortGoesWhileThePortStateDialogIsOpen) {
    PtyPair pty;
    ASSERT_TRUE(OpenPtyPair(&pty));
    Terminal* t = OpenCom3(pty, "");
    ASSERT_NE(t, nullptr);
    HWND h = t->hWnd;
    SendMessage(h, WM_COMMAND, 40008, 0);
    ASSERT_NE(t->hPortStateDlg, nullptr);
    ClosePtyMaster(&pty);
    PumpUntil([] { return false; }, 1);
    ASSERT_TRUE(IsWindow(h));
    PostMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    ASSERT_TRUE(PumpUntil([h] { return !IsWindow(h); }));
    EXPECT_LE(watchdog.nMaxOpen, 1);
    for (std::size_t i = 0; i < watchdog.answered.size(); ++i)
        for (std::size_t j = i + 1; j < watchdog.answered.size(); ++j)
            EXPECT_NE(watchdog.answered[i].text, watchdog.answered[j].text) << watchdog.List();
}

// The terminal goes while its file or font dialog is open, as when its port or connection
// fails: the dialog ends with it as if cancelled, the code that opened it finds its window
// until it has returned, and the frame goes on.
TEST_F(LiveBoxes, TerminalClosedWhileItsFileOrFontDialogIsOpen) {
    SetFileDialogHook({});
    for (int nCommand : {CMD_SEND, CMD_FONT}) {
        SCOPED_TRACE(nCommand);
        PtyPair pty;
        ASSERT_TRUE(OpenPtyPair(&pty));
        Terminal* t = OpenCom3(pty, "");
        ASSERT_NE(t, nullptr);
        HWND h = t->hWnd;
        bool bSeen = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* p = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (bSeen || !p || !p->isVisible() ||
                !(qobject_cast<QFileDialog*>(p) || qobject_cast<QFontDialog*>(p)))
                return;
            bSeen = true;
            PostMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
        });
        look.start(5);
        // Nobody answers the dialog: it ends with its owner.
        SendMessage(h, WM_COMMAND, nCommand, 0);
        look.stop();
        EXPECT_TRUE(bSeen) << "no dialog";
        ASSERT_TRUE(PumpUntil([h] { return !IsWindow(h); }));
        EXPECT_EQ(watchdog.answered.size(), 0u) << watchdog.List();
        ClosePtyMaster(&pty);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, TelnetDrop, ::testing::Values(CMD_SEND, CMD_RECEIVE),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == CMD_SEND ? "Send" : "Receive";
                         });

} // namespace
