// Message boxes shown while I/O goes on: real boxes answered by a watchdog once it has seen
// them, with the terminal's port, socket, capture file and COM server client live meanwhile.
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QApplication>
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
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

namespace fs = std::filesystem;

constexpr int IDC_PORT_NAME = 1077;
constexpr int IDC_SEND_DIR = 1037;
constexpr int CMD_STATISTICS = 150;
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

  private:
    void Look() {
        int nOpen = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++nOpen;
        nMaxOpen = std::max(nMaxOpen, nOpen);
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
        fs::create_directories(dir / "target");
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

// A device the user may not open names its group; one already held by a terminal is busy.
// Either way the frame goes on and opens the next port.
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

    EXPECT_NE(OpenThroughMore(next.szSlavePath), nullptr);
    EXPECT_EQ(watchdog.answered.size(), 2u) << watchdog.List();
    DestroyTestFrame();
    for (PtyPair* p : {&held, &locked, &next})
        ClosePtyMaster(p);
}

} // namespace
