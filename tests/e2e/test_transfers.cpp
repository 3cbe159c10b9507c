// Terminal windows on the real orvex-sim process: on its pty, on its Telnet server, and as a
// remote serial port on its pty behind Debian's ser2net (RFC 2217). The file commands go through
// the same file selection as the menu (its dialog answered by the hook) and the engine runs on the
// frame's own ticks.
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/resources.h"
#include "app/services.h"
#include "app/statusbar.h"
#include "net/net_socket.h"
#include "net/remote_serial.h"
#include "platform/clipboard.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window.h"
#include "serial/receive.h"
#include "serial/transmit.h"
#include "serial/watcher.h"
#include "sim_process.h"
#include "support/child_process.h"
#include "support/test_frame.h"
#include "target/command_executor.h"
#include "target/error_codes.h"
#include "target/file_dialogs.h"
#include "target/file_transfer.h"
#include "target/operating_command.h"
#include "terminal/clipboard.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

namespace fs = std::filesystem;

enum class Link { Pty, Telnet, Ser2net, OwnServer };

// Controls of the file dialogs' option panels.
constexpr int IDC_OPTION_A = 456; // raw send, LOADX
constexpr int IDC_SEND_EOF = 1076;
constexpr int IDC_SEND_DIR = 1037;
constexpr int IDC_LOAD_ADDRESS = 1027;
constexpr int IDC_LOAD_PARAS = 1028;

// Only a guard against a hang; nothing depends on how fast a transfer is.
constexpr int GUARD_SECONDS = 240;

std::string g_received;

// The file holds exactly the data; a failure names the first differing byte, not the data.
::testing::AssertionResult Holds(const fs::path& path, const std::string& sData) {
    std::string sFile = ReadWholeFile(path.string());
    std::size_t n = FirstDifference(sFile, sData);
    if (n == std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << ": " << sFile.size() << " bytes of "
                                         << sData.size() << ", first difference at " << n;
} // what the terminal received, after the Telnet filter

// With a remote serial terminal on Kestrel's own COM server, only the remote one's data.
const Terminal* g_pCollected = nullptr;

void Collect(Terminal* t, const char* pData, int nLen) {
    if (!g_pCollected || t == g_pCollected)
        g_received.append(pData, static_cast<std::size_t>(nLen));
}

class Transfers : public ::testing::TestWithParam<Link> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        InstallTerminalServices();
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        wLanguage = LANG_ENGLISH_ID;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string sName = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : sName)
            if (c == '/') c = '-';
        dir = fs::temp_directory_path() /
              ("kestrel-e2e-" + std::to_string(GetProcessId()) + "-" + sName);
        fs::remove_all(dir);
        root = dir / "target";
        local = dir / "pc";
        fs::create_directories(root / "H0" / "SRC");
        fs::create_directories(local / "in");
        WriteTestSettings((dir / "kestrel.ini").string());
        bOwnWatcher = !hWatchThread && StartWatcher();
        g_received.clear();
        g_pCollected = nullptr;
        SetReceiveTap(Collect);
        ASSERT_NE(CreateTestFrame(), nullptr);
        // Shown as the program shows it: its painting refills the receive throttle's budget.
        ShowWindow(hFrame, SW_SHOWNORMAL);
    }
    void TearDown() override {
        DestroyTestFrame();
        Stop(&ser2net);
        SetReceiveTap(nullptr);
        SetFileDialogHook({});
        if (bOwnWatcher) StopWatcher();
        sim.Stop();
        std::error_code ec;
        if (!HasFailure()) fs::remove_all(dir, ec);
    }
    // Receives a long file from a slow target and aborts while its data streams; *pt is
    // the terminal.
    void AbortASlowReceive(Terminal** pt) {
        Terminal* t = *pt = Open({"--fault", "slow-line", "--byte-delay", "1"});
        ASSERT_NE(t, nullptr) << sim.Log();
        WriteWholeFile((root / "long.txt").string(), std::string(200000, 'L'));
        SetFileDialogHook([this](HWND hPanel, const FileDialogRequest&) {
            ReceivePanel(local / "in", "long.txt")(hPanel);
            FileDialogClose(hPanel, IDOK);
        });
        SendMessage(t->hWnd, WM_COMMAND, CMD_RECEIVE, 0);
        SetFileDialogHook({});
        ASSERT_TRUE(KsOperationRunning(t));
        ASSERT_TRUE(PumpUntil([t] { return t->nOperatingState == OS_READ_TO_FILE; }));
        SendMessage(t->hWnd, WM_COMMAND, CMD_ABORT, 0);
        ASSERT_TRUE(PumpUntil([t] { return !KsOperationRunning(t); }));
    }

    // Starts orvex-sim on the link with the extra arguments and opens a terminal on it;
    // null unless the shell has shown its prompt.
    Terminal* Open(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--root", root.string()};
        if (GetParam() == Link::Telnet) args.insert(args.end(), {"--telnet", "0"});
        args.insert(args.end(), extra.begin(), extra.end());
        if (!sim.Start(args, (dir / "sim.log").string())) return nullptr;
        // No flow control and no NUL discard on the serial line: every byte value travels.
        // Kestrel's own COM server, in RFC 2217 mode, starts with the line's terminal.
        int nServerPort = FreePort();
        std::string sServer = GetParam() != Link::OwnServer
                                  ? ""
                                  : "ServerPort=" + std::to_string(nServerPort) +
                                        "\nAutostartServer=1\nServerRfc2217=1\n";
        WriteTestSettings((dir / "kestrel.ini").string(),
                          "[Telnet]\nArpCommand=" + sArpCommand +
                              "\n[Ports]\nCOM3=" + sim.FirstLine() +
                              "\n[COM3]\nTXXON=0\nRXXON=0\nNUL=0\n" + sComSettings + sServer);
        HWND h = nullptr;
        if (GetParam() == Link::Telnet) {
            std::string sPort = sim.FirstLine();
            SetDialogHook([sPort](HWND hDlg, int) {
                TypeDlgItemText(hDlg, 500, "127.0.0.1");
                TypeDlgItemText(hDlg, 510, sPort.c_str());
                PressDlgButton(hDlg, IDOK);
            });
            h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(100, 0));
            if (!h || !PumpUntil([h] { return Connected(h); })) return nullptr;
            SetDialogHook({});
        } else if (GetParam() == Link::Ser2net) {
            h = OpenBehindSer2net(sim.FirstLine());
            if (!h) return nullptr;
        } else if (GetParam() == Link::OwnServer) {
            HWND hLine = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(3, 0));
            if (!hLine || !PumpUntil([hLine] {
                    return TerminalOfWindow(hLine) && TerminalOfWindow(hLine)->bServerListening;
                }))
                return nullptr;
            h = OpenRemoteSerial(nServerPort);
            if (!h) return nullptr;
            g_pCollected = TerminalOfWindow(h);
        } else {
            h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(3, 0));
            if (!h ||
                !PumpUntil([h] { return TerminalOfWindow(h) && TerminalOfWindow(h)->bPortOpen; }))
                return nullptr;
        }
        Terminal* t = TerminalOfWindow(h);
        // Telnet: the ^A after the banner wakes the shell; the serial line wakes with a CR,
        // pressed again as a user would when no prompt came (ser2net opens the device only
        // for its client, and may flush what reached it first).
        auto fnPrompt = [] { return g_received.find("/>") != std::string::npos; };
        if (GetParam() != Link::Telnet)
            for (int i = 0; i < 5 && !fnPrompt(); ++i) {
                KsSendData(t, "\r", 1);
                PumpUntil(fnPrompt, 10);
            }
        if (!PumpUntil(fnPrompt)) return nullptr;
        return t;
    }

    // ser2net serves the pty on a free port; the remote serial terminal comes from the
    // menu's command with its dialog answered, and is open once the server has agreed to
    // the option and taken the line.
    HWND OpenBehindSer2net(const std::string& sPty) {
        Stop(&ser2net);
        int nPort = FreePort();
        std::ofstream(dir / "ser2net.yaml")
            << "connection: &target\n  accepter: telnet(rfc2217),tcp,127.0.0.1," << nPort
            << "\n  connector: serialdev," << sPty << ",9600n81,local\n";
        int fdLog = open((dir / "ser2net.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ser2net = Spawn({"ser2net", "-n", "-u", "-c", (dir / "ser2net.yaml").string(), "-P",
                         (dir / "ser2net.pid").string()},
                        fdLog);
        close(fdLog);
        if (ser2net <= 0 || !PumpUntil([nPort] { return Listening(nPort); }, 20)) return nullptr;
        return OpenRemoteSerial(nPort);
    }
    // The menu item's action posts its command to the frame; the dialog is answered with
    // 127.0.0.1 and the port.
    static void RequestRemoteSerial(int nPort) {
        SetDialogHook([nPort](HWND hDlg, int nId) {
            if (nId != IDD_REMOTE_SERIAL) return;
            TypeDlgItemText(hDlg, 1001, "127.0.0.1");
            TypeDlgItemText(hDlg, 1002, std::to_string(nPort).c_str());
            PressDlgButton(hDlg, IDOK);
        });
        PostMessage(hFrame, WM_COMMAND, CMD_REMOTE_SERIAL, 0);
    }
    HWND OpenRemoteSerial(int nPort) {
        RequestRemoteSerial(nPort);
        HWND h = nullptr;
        bool bOpen = PumpUntil([&h] {
            for (HWND hChild : MdiChildren(hMdiClient))
                if (Terminal* t = TerminalOfWindow(hChild); t && t->bRemoteSerial) h = hChild;
            return h && Connected(h) &&
                   std::string(TerminalOfWindow(h)->szComSettings).ends_with(" 19200,n,8,1");
        });
        SetDialogHook({});
        return bOpen ? h : nullptr;
    }
    static bool Listening(int nPort) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(static_cast<std::uint16_t>(nPort));
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool bOk = connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0;
        close(fd);
        return bOk;
    }

    static bool Connected(HWND h) {
        Terminal* t = TerminalOfWindow(h);
        return t && t->bTelnetOpen && t->netTelnet.nState == NET_STATE_CONNECTED;
    }

    static bool PumpUntil(const std::function<bool()>& fnDone, int nSeconds = GUARD_SECONDS) {
        return ::PumpUntil(fnDone, nSeconds);
    }

    // The menu's file command with its dialog answered by fnPanel; true once the operation
    // has started and ended, and the reports it posted have been shown.
    bool Run(Terminal* t, int nCommand, const std::function<void(HWND)>& fnPanel) {
        SetFileDialogHook([fnPanel](HWND hPanel, const FileDialogRequest&) {
            fnPanel(hPanel);
            FileDialogClose(hPanel, IDOK);
        });
        SendMessage(t->hWnd, WM_COMMAND, static_cast<WPARAM>(nCommand), 0);
        SetFileDialogHook({});
        if (!KsOperationRunning(t)) return false;
        bool bEnded = PumpUntil([t] { return !KsOperationRunning(t); });
        PumpMessages(20);
        return bEnded;
    }

    // A Send of the names in folder into sDir: shell commands, or raw (with EOF or not).
    std::function<void(HWND)> SendPanel(const fs::path& folder, const std::string& sNames,
                                        const std::string& sDir, bool bRaw = false,
                                        bool bEof = false) {
        return [=](HWND hPanel) {
            CheckDlgButton(hPanel, IDC_OPTION_A, bRaw);
            CheckDlgButton(hPanel, IDC_SEND_EOF, bEof);
            SetDlgItemText(hPanel, IDC_SEND_DIR, sDir.c_str());
            FileDialogSetFolder(hPanel, folder.c_str());
            FileDialogSetFileName(hPanel, sNames.c_str());
        };
    }

    // The Load panel: files of a folder loaded at an address with parameters.
    std::function<void(HWND)> LoadPanel(const fs::path& folder, const std::string& sNames,
                                        const std::string& sAddress, const std::string& sParas) {
        return [=](HWND hPanel) {
            CheckDlgButton(hPanel, IDC_OPTION_A, false);
            SetDlgItemText(hPanel, IDC_LOAD_ADDRESS, sAddress.c_str());
            SetDlgItemText(hPanel, IDC_LOAD_PARAS, sParas.c_str());
            FileDialogSetFolder(hPanel, folder.c_str());
            FileDialogSetFileName(hPanel, sNames.c_str());
        };
    }
    std::function<void(HWND)> ReceivePanel(const fs::path& folder, const std::string& sName) {
        return [=](HWND hPanel) {
            FileDialogSetFolder(hPanel, folder.c_str());
            FileDialogSetFileName(hPanel, sName.c_str());
        };
    }

    // The shell has executed the line (its log may follow the answer by a moment).
    bool Executed(const std::string& sLine) {
        return PumpUntil([&] {
            for (const std::string& s : sim.Lines())
                if (s == sLine) return true;
            return false;
        });
    }
    // The last line the shell executed is the restore of its terminal device.
    bool Restored() {
        return PumpUntil([&] {
            std::vector<std::string> lines = sim.Lines();
            return !lines.empty() && lines.back() == "SD /TY 33";
        });
    }
    std::string Boxes() const {
        std::string s;
        for (const std::string& b : boxes)
            s += "[" + b + "]";
        return s;
    }
    static std::string Tag(Terminal* t) { return t->szTag; }

    fs::path dir, root, local;
    std::string sComSettings; // more keys of the serial port's section
    std::string sArpCommand = "true %s";
    SimProcess sim;
    pid_t ser2net = -1;
    bool bOwnWatcher = false;
    std::vector<std::string> boxes;
};

std::string LinkName(const ::testing::TestParamInfo<Link>& info) {
    switch (info.param) {
    case Link::Pty: return "Pty";
    case Link::Telnet: return "Telnet";
    case Link::Ser2net: return "Ser2net";
    default: return "OwnServer";
    }
}

INSTANTIATE_TEST_SUITE_P(Links, Transfers,
                         ::testing::Values(Link::Pty, Link::Telnet, Link::Ser2net), LinkName);

// "&Send..." of one file through the menu's file selection puts it into the simulator's
// folder, byte for byte.
TEST_P(Transfers, MenuSendPutsTheFileIntoTheSimulatorsFolder) {
    Terminal* t = Open();
    ASSERT_NE(t, nullptr) << sim.Log();
    std::string sData = BinaryPattern(20000, 7);
    WriteWholeFile((local / "prog.txt").string(), sData);
    ASSERT_TRUE(Run(t, CMD_SEND, SendPanel(local, "prog.txt", "/H0/SRC")));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(Holds(root / "H0" / "SRC" / "prog.txt", sData));
    EXPECT_TRUE(Executed("SD /TY/ 0B --COPY.Cp" + Tag(t) + " /TYB/>/H0/SRC/prog.txt"));
    EXPECT_TRUE(Restored()) << sim.Log();
}

TEST_P(Transfers, SendOfThreeFilesLoadRawSendAndReceive) {
    Terminal* t = Open();
    ASSERT_NE(t, nullptr) << sim.Log();
    const std::string sTag = Tag(t);

    // Three files into a target directory, each a COPY task of its own.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "alpha\r\nsecond line\r\n"},
        {"b.dat", BinaryPattern(30000, 3) + std::string("\r\x04\r", 3) + "tail"},
        {"c.txt", std::string(9000, 'c') + "\n"},
    };
    for (const auto& [sName, sData] : files)
        WriteWholeFile((local / sName).string(), sData);
    ASSERT_TRUE(Run(t, CMD_SEND, SendPanel(local, "\"a.txt\" \"b.dat\" \"c.txt\"", "/H0/SRC")));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    for (const auto& [sName, sData] : files)
        EXPECT_TRUE(Holds(root / "H0" / "SRC" / sName, sData));
    EXPECT_TRUE(Executed("SD /TY/ 0B --COPY.Cp" + sTag + " /TYB/>/H0/SRC/a.txt"));
    EXPECT_TRUE(Executed("COPY.Cp" + sTag + " /TYB/>/H0/SRC/b.dat"));
    EXPECT_TRUE(Executed("COPY.Cp" + sTag + " /TYB/>/H0/SRC/c.txt"));
    EXPECT_TRUE(Restored());

    // Load of three object files at address 1000 with parameters: one task, three modules.
    std::string sImage;
    for (int i = 1; i <= 3; ++i) {
        std::string sModule = BinaryPattern(5000 + 100 * i, 10 + i);
        WriteWholeFile((local / ("m" + std::to_string(i) + ".o")).string(), sModule);
        sImage += sModule;
    }
    ASSERT_TRUE(Run(t, CMD_LOAD, LoadPanel(local, "\"m1.o\" \"m2.o\" \"m3.o\"", "1000", "-x")));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(Executed("SD /TY/ 0B --LOAD.Ld" + sTag + " AD 1000 /TYB/+/TYB/+/TYB/ -x"));
    EXPECT_TRUE(Restored());
    g_received.clear();
    KsSendData(t, "lu\r", 0);
    char szRow[128];
    std::snprintf(szRow, sizeof szRow, "%-16s  %-10s  %08X  %8zu  %d", ("Ld" + sTag).c_str(),
                  "loaded", 0x1000u, sImage.size(), 3);
    EXPECT_TRUE(PumpUntil([&] { return g_received.find(szRow) != std::string::npos; }))
        << g_received;

    // Raw Send with EOF: the file's bytes are the shell's input, no command of Kestrel's.
    WriteWholeFile((local / "raw.txt").string(), "cd /H0/SRC\rDir\r");
    g_received.clear();
    ASSERT_TRUE(Run(t, CMD_SEND, SendPanel(local, "raw.txt", "", true, true)));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(Executed("cd /H0/SRC"));
    EXPECT_TRUE(Executed("Dir"));
    EXPECT_TRUE(PumpUntil([] { return g_received.find("/H0/SRC>") != std::string::npos; }));

    // Receive of a target file that spans many chunks, into a PC folder.
    std::string sReport;
    for (int i = 0; i < 2000; ++i)
        sReport += "report line " + std::to_string(i) + "\r\n";
    WriteWholeFile((root / "H0" / "SRC" / "report.txt").string(), sReport);
    ASSERT_TRUE(Run(t, CMD_RECEIVE, ReceivePanel(local / "in", "report.txt")));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(Executed("SD /TY/ 0B --Copy.Cp" + sTag + " report.txt>/TYB/TypKestrel"));
    EXPECT_TRUE(Holds(local / "in" / "report.txt", sReport));
    EXPECT_TRUE(Restored());
}

// Every byte value, 0xFF, XON, XOFF and NUL included, both ways: over Telnet 255 goes to the
// copy task raw and comes back doubled, and the flow-control bytes are data on either link.
TEST_P(Transfers, TenMegabyteBinaryFileBothWaysByteExact) {
    Terminal* t = Open();
    ASSERT_NE(t, nullptr) << sim.Log();
    std::string sData = BinaryPattern(10 * 1024 * 1024, 12345);
    for (char c : {'\xFF', '\x11', '\x13', '\0'})
        ASSERT_NE(sData.find(c), std::string::npos);
    WriteWholeFile((local / "big.bin").string(), sData);

    ASSERT_TRUE(Run(t, CMD_SEND, SendPanel(local, "big.bin", "")));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(Holds(root / "big.bin", sData));

    ASSERT_TRUE(Run(t, CMD_RECEIVE, ReceivePanel(local / "in", "big.bin")));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(Holds(local / "in" / "big.bin", sData));
    EXPECT_TRUE(Restored());
}

// Receive of files whose end text starts the receive buffer: an empty file, and one that
// fills the buffer exactly. The PC file is the target's file, without the termination.
TEST_P(Transfers, ReceiveWithTheEndTextAtTheStartOfTheBuffer) {
    Terminal* t = Open();
    ASSERT_NE(t, nullptr) << sim.Log();
    const std::pair<std::string, std::string> files[] = {
        {"empty.txt", ""},
        {"full.txt", std::string(static_cast<std::size_t>(GET_BUFFER_MIN - 1), 'x')},
    };
    for (const auto& [sName, sData] : files) {
        SCOPED_TRACE(sName);
        WriteWholeFile((root / sName).string(), sData);
        ASSERT_TRUE(Run(t, CMD_RECEIVE, ReceivePanel(local / "in", sName)));
        EXPECT_TRUE(boxes.empty()) << Boxes();
        EXPECT_TRUE(Holds(local / "in" / sName, sData));
        EXPECT_TRUE(Restored());
    }
}

// A file of every byte value, sent and loaded: byte for byte in the target's file and in its
// memory. Over Telnet the tasks take 255 raw, so a doubled one would show as a longer file.
TEST_P(Transfers, EveryByteValueSentAndLoadedArrivesExact) {
    Terminal* t = Open();
    ASSERT_NE(t, nullptr) << sim.Log();
    std::string sData;
    for (int nRound = 0; nRound < 3; ++nRound)
        for (int b = 0; b < 256; ++b)
            sData += static_cast<char>(nRound % 2 ? 255 - b : b);
    sData[0] = 'K'; // a received file's leading CR, LF and NUL belong to the shell's line end
    WriteWholeFile((local / "all.bin").string(), sData);

    ASSERT_TRUE(Run(t, CMD_SEND, SendPanel(local, "all.bin", "/H0")));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(Holds(root / "H0" / "all.bin", sData));
    EXPECT_TRUE(Restored());

    ASSERT_TRUE(Run(t, CMD_LOAD, LoadPanel(local, "all.bin", "2000", "")));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(Restored());
    // The loaded image as the target's memory display shows it, 16 bytes a row.
    std::string sDump;
    for (std::size_t nRow = 0; nRow < sData.size(); nRow += 16) {
        char szRow[16];
        std::snprintf(szRow, sizeof szRow, "%08zX:", 0x2000 + nRow);
        sDump += szRow;
        for (std::size_t i = nRow; i < nRow + 16; ++i) {
            std::snprintf(szRow, sizeof szRow, " %02X", static_cast<unsigned char>(sData[i]));
            sDump += szRow;
        }
        sDump += "  " + std::string(16, '.') + "\r\n";
    }
    g_received.clear();
    char szCommand[32];
    std::snprintf(szCommand, sizeof szCommand, "dm 2000 %zX\r", sData.size());
    KsSendData(t, szCommand, 0);
    ASSERT_TRUE(PumpUntil([] { return g_received.find("/>") != std::string::npos; }));
    std::string sShown;
    for (std::size_t n = g_received.find("00002000:"); n != std::string::npos;) {
        std::size_t nEnd = g_received.find("\r\n", n);
        if (nEnd == std::string::npos) break;
        std::string sRow = g_received.substr(n, nEnd - n);
        // The ASCII column is not the point here.
        sShown += sRow.substr(0, sRow.size() - 16) + std::string(16, '.') + "\r\n";
        n = nEnd + 2;
        if (g_received.compare(n, 1, "0") != 0) break;
    }
    EXPECT_EQ(FirstDifference(sShown, sDump), std::string::npos) << sShown;
    g_received.clear();
    KsSendData(t, "lu\r", 0);
    char szSize[32];
    std::snprintf(szSize, sizeof szSize, "%08X  %8zu", 0x2000u, sData.size());
    EXPECT_TRUE(PumpUntil([&] { return g_received.find(szSize) != std::string::npos; }))
        << g_received;
}

// A command file's shell lines on a slow line: each "@" step lasts until the shell's prompt
// is back, so the next one finds the line free without a #Wait.
TEST_P(Transfers, ShellStepsOfACommandFileFollowEachOtherOnASlowLine) {
    Terminal* t = Open({"--fault", "slow-line", "--byte-delay", "5"});
    ASSERT_NE(t, nullptr) << sim.Log();
    const fs::path job = local / "job.ksx";
    WriteWholeFile(job.string(), "@dm 0 40\n@lu\n");
    bool bBatch = bBatchEnabled;
    bBatchEnabled = true;
    SetFileDialogHook([&](HWND hPanel, const FileDialogRequest&) {
        FileDialogSetFileName(hPanel, job.c_str());
        FileDialogClose(hPanel, IDOK);
    });
    SendMessage(t->hWnd, WM_COMMAND, CMD_EXECUTE, 0);
    SetFileDialogHook({});
    EXPECT_TRUE(KsCommandFileRunning(t));
    bool bEnded = PumpUntil([&] { return !KsCommandFileRunning(t) || !boxes.empty(); });
    bBatchEnabled = bBatch;
    ASSERT_TRUE(bEnded);
    PumpMessages(20);
    ASSERT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(Executed("dm 0 40"));
    EXPECT_TRUE(Executed("lu"));
    EXPECT_TRUE(PumpUntil([] { return g_received.find("no user tasks") != std::string::npos; }))
        << g_received;
}

// Faults of the target end to end: the error the user is shown, and the target's device
// restored all the same.
TEST_P(Transfers, FaultSwitchesReachTheirErrors) {
    struct Case {
        std::vector<std::string> args;
        int nCode;
        std::string sTextStart;
    };
    const Case cases[] = {
        {{"--fault", "refuse"}, 10, "Kestrel: Is WorkingDirectory set to Destination Path?"},
        {{"--fault", "task-message", "--fault-after", "4096"},
         26,
         "Kestrel: Error message when sending ("},
    };
    WriteWholeFile((local / "f.bin").string(), BinaryPattern(64 * 1024, 5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        Terminal* t = Open(c.args);
        ASSERT_NE(t, nullptr) << sim.Log();
        boxes.clear();
        ASSERT_TRUE(Run(t, CMD_SEND, SendPanel(local, "f.bin", "/H0")));
        ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
        EXPECT_EQ(boxes.front().rfind(c.sTextStart, 0), 0u) << Boxes();
        EXPECT_FALSE(fs::exists(root / "H0" / "f.bin"));
        EXPECT_TRUE(Restored()) << sim.Log();
        SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
        PumpMessages(20);
        sim.Stop();
        g_received.clear();
    }
}

// An abort while a Telnet receive streams closes the connection and opens it again; the
// target's shell starts afresh and the receive stores nothing more.
class TelnetTransfers : public Transfers {};

INSTANTIATE_TEST_SUITE_P(Links, TelnetTransfers, ::testing::Values(Link::Telnet), LinkName);

// A remote serial terminal on a Telnet server that has no serial port: its refusal of the
// option is named in a box.
TEST_P(TelnetTransfers, RemoteSerialOnAPlainTelnetServerNamesTheRefusal) {
    ASSERT_TRUE(sim.Start({"--root", root.string(), "--telnet", "0"}, (dir / "sim.log").string()));
    RequestRemoteSerial(std::stoi(sim.FirstLine()));
    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }, 20)) << sim.Log();
    SetDialogHook({});
    EXPECT_TRUE(boxes.front().ends_with(
        " refused:\nthe COM-PORT-OPTION (RFC 2217): the server offers no serial port"))
        << Boxes();
}

TEST_P(TelnetTransfers, AbortDuringAReceiveReopensTheConnection) {
    Terminal* t = nullptr;
    AbortASlowReceive(&t);
    if (HasFatalFailure()) return;
    auto Sessions = [&] {
        const std::string sStart = "orvex-sim: connection from";
        std::string sLog = sim.Log();
        int n = 0;
        for (std::size_t i = sLog.find(sStart); i != std::string::npos;
             i = sLog.find(sStart, i + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(PumpUntil([&] { return Sessions() == 2; })) << sim.Log();
    EXPECT_TRUE(PumpUntil([t] { return Connected(t->hWnd); }));
    ASSERT_EQ(boxes.size(), 1u) << Boxes();
    EXPECT_EQ(boxes[0].rfind("The telnet-connection was closed and re-opened.", 0), 0u);
    g_received.clear();
    KsSendData(t, "cd\r", 0);
    EXPECT_TRUE(PumpUntil([] { return g_received.find("/>") != std::string::npos; })) << g_received;
    EXPECT_LT(ReadWholeFile((local / "in" / "long.txt").string()).size(), 200000u);
}

// Clearing the ARP entry needs CAP_NET_ADMIN: a command refused for want of it is skipped
// with one note in the status bar for the whole run; one that fails otherwise is error 34.
TEST_P(TelnetTransfers, ArpCommandWithoutPermissionIsSkippedWithOneNote) {
    char szNote[256];
    LoadLocalizedString(65400, szNote, sizeof szNote);
    auto HelpField = [] { return std::string(StatusFieldText(&frameBar, nFrameHelpField)); };
    // Run as nobody (or refused to become it): the kernel refuses the neighbour change.
    const std::string sDenied = "setpriv --reuid=65534 --regid=65534 --clear-groups ip neigh "
                                "replace %s lladdr 02:00:00:00:00:01 dev lo";
    struct Case {
        const char* szName;
        std::string sCommand;
        bool bNote; // the help field shows the note after the connect
        bool bError34;
    };
    const Case cases[] = {
        {"not permitted", sDenied, true, false},
        {"not permitted again", sDenied, false, false},
        {"other failure", "ip neigh replace %s lladdr 02:00:00:00:00:01 dev nosuchdev0", false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        sArpCommand = c.sCommand;
        boxes.clear();
        SetStatusText(&frameBar, nFrameHelpField, "", SBS_USED);
        Terminal* t = Open();
        ASSERT_NE(t, nullptr) << sim.Log();
        PumpMessages(50);
        EXPECT_EQ(HelpField() == szNote, c.bNote) << HelpField();
        if (c.bError34) {
            ASSERT_EQ(boxes.size(), 1u) << Boxes();
            EXPECT_EQ(boxes[0], "Kestrel: ARP-cache entry not cleared.");
        } else {
            EXPECT_TRUE(boxes.empty()) << Boxes();
        }
        SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
        PumpMessages(20);
        sim.Stop();
        g_received.clear();
    }
}

// An abort while a receive streams over the serial line resets the port while the data's
// serial event is being handled: the old handle is closed and a new one opened, which the
// target sees as the line closed and opened again. The reopened port's wait is armed, so
// what the target sends after the abort arrives, and the receive stores none of it.
class PtyTransfers : public Transfers {};

INSTANTIATE_TEST_SUITE_P(Links, PtyTransfers, ::testing::Values(Link::Pty), LinkName);

TEST_P(PtyTransfers, AbortDuringAReceiveReopensThePortAndItsWaitIsArmed) {
    Terminal* t = nullptr;
    AbortASlowReceive(&t);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(t->bPortOpen);
    EXPECT_NE(t->hPort, nullptr);
    auto Opens = [&] {
        const std::string sOpened = "orvex-sim: line opened";
        std::string sLog = sim.Log();
        int n = 0;
        for (std::size_t i = sLog.find(sOpened); i != std::string::npos;
             i = sLog.find(sOpened, i + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(PumpUntil([&] { return Opens() == 2; })) << sim.Log();
    const fs::path stored = local / "in" / "long.txt";
    const std::size_t nStored = ReadWholeFile(stored.string()).size();
    EXPECT_LT(nStored, 200000u);
    g_received.clear();
    KsSendData(t, "\r", 1);
    EXPECT_TRUE(PumpUntil([] { return g_received.find("/>") != std::string::npos; }))
        << g_received << sim.Log();
    EXPECT_EQ(ReadWholeFile(stored.string()).size(), nStored);
    EXPECT_TRUE(boxes.empty()) << Boxes();
}

// A long paste goes as a Send of a temporary file, which is gone once the Send has ended,
// whether the target took it or refused it.
TEST_P(PtyTransfers, LongPastesFileIsDeletedWhenItsSendEnds) {
    std::string sClip;
    for (int i = 0; i < 1000; ++i)
        sClip += "pasted line\n";
    std::string sSent;
    for (int i = 0; i < 1000; ++i)
        sSent += "pasted line\r";
    for (bool bRefused : {false, true}) {
        SCOPED_TRACE(bRefused ? "refused" : "taken");
        Terminal* t = Open(bRefused ? std::vector<std::string>{"--fault", "refuse"}
                                    : std::vector<std::string>{});
        ASSERT_NE(t, nullptr) << sim.Log();
        boxes.clear();
        ASSERT_TRUE(SetClipboardText(sClip));
        SendMessage(t->hWnd, WM_COMMAND, CMD_PASTE, 0);
        ASSERT_TRUE(t->bPasteFile);
        const std::string sPath = t->szPasteFile;
        const std::string sTitle = sPath.substr(sPath.rfind('/') + 1);
        EXPECT_TRUE(fs::exists(sPath));
        ASSERT_TRUE(KsOperationRunning(t));
        ASSERT_TRUE(PumpUntil([t] { return !KsOperationRunning(t); }));
        EXPECT_FALSE(t->bPasteFile);
        EXPECT_FALSE(fs::exists(sPath));
        if (bRefused) {
            ASSERT_TRUE(PumpUntil([&] { return boxes.size() >= 2; }));
            EXPECT_EQ(boxes[1].rfind("Kestrel: Is WorkingDirectory set", 0), 0u) << Boxes();
        } else {
            EXPECT_TRUE(Holds(root / sTitle, sSent));
        }
        SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
        PumpMessages(20);
        sim.Stop();
        g_received.clear();
    }
}

// The MRU button of "&Send..." with no entry to take, or one that names only a folder: the
// engine never starts and no entry is added.
TEST_P(PtyTransfers, MruButtonWithoutAFileStartsNothing) {
    constexpr int IDC_SEND_MRU = 1040;
    constexpr int IDC_MRU_BUTTON = 1065;
    struct Case {
        const char* szName;
        std::string sEntry; // SendMRU1 of the settings; MRU0 stays empty
        int nOffered;
    };
    const Case cases[] = {
        {"no entry", "", 0},
        {"only a folder", "\"" + local.string() + "/\"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        sComSettings = c.sEntry.empty() ? "" : "SendMRU1=" + c.sEntry + "\n";
        Terminal* t = Open();
        ASSERT_NE(t, nullptr) << sim.Log();
        boxes.clear();
        int nOffered = -1;
        SetFileDialogHook([&](HWND hPanel, const FileDialogRequest&) {
            nOffered = GetDlgItemCount(hPanel, IDC_SEND_MRU);
            PressDlgButton(hPanel, IDC_MRU_BUTTON);
            // An empty box leaves the dialog open; a second close does nothing.
            FileDialogClose(hPanel, IDCANCEL);
        });
        SendMessage(t->hWnd, WM_COMMAND, CMD_SEND, 0);
        SetFileDialogHook({});
        EXPECT_EQ(nOffered, c.nOffered);
        EXPECT_FALSE(KsOperationRunning(t));
        PumpMessages(200);
        EXPECT_TRUE(sim.Lines().empty()) << sim.Log();
        EXPECT_STREQ(t->fileKinds[FILE_KIND_SEND].szMru[0], "");
        EXPECT_EQ(t->fileKinds[FILE_KIND_SEND].szMru[1], c.sEntry);
        EXPECT_TRUE(boxes.empty()) << Boxes();
        SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
        PumpMessages(20);
        sim.Stop();
        g_received.clear();
    }
}

// The COM server's status text is back once an operation has ended.
TEST_P(PtyTransfers, ListeningServerKeepsItsStatusTextAcrossAnOperation) {
    sComSettings = "ServerPort=" + std::to_string(FreePort()) + "\nAutostartServer=1\n";
    Terminal* t = Open();
    ASSERT_NE(t, nullptr) << sim.Log();
    ASSERT_TRUE(PumpUntil([t] { return t->bServerListening; }));
    auto ServerField = [t] {
        return std::string(StatusFieldText(&t->statusBar, t->nStatusServer));
    };
    EXPECT_EQ(ServerField(), "Listening...");
    WriteWholeFile((root / "r.txt").string(), "report\r\n");
    ASSERT_TRUE(Run(t, CMD_RECEIVE, ReceivePanel(local / "in", "r.txt")));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_EQ(ServerField(), "Listening...");
}

} // namespace

// Kestrel against itself: a remote serial terminal on the COM server, in RFC 2217 mode, of
// a terminal on orvex-sim's pty. The server relays at its own measured pace, so one file.
class OwnServerTransfers : public Transfers {};

INSTANTIATE_TEST_SUITE_P(Links, OwnServerTransfers, ::testing::Values(Link::OwnServer), LinkName);

TEST_P(OwnServerTransfers, MenuSendPutsTheFileIntoTheSimulatorsFolder) {
    Terminal* t = Open();
    ASSERT_NE(t, nullptr) << sim.Log();
    ASSERT_TRUE(t->bRemoteSerial);
    std::string sData = BinaryPattern(20000, 7);
    WriteWholeFile((local / "prog.txt").string(), sData);
    ASSERT_TRUE(Run(t, CMD_SEND, SendPanel(local, "prog.txt", "/H0/SRC")));
    EXPECT_TRUE(boxes.empty()) << Boxes();
    EXPECT_TRUE(Holds(root / "H0" / "SRC" / "prog.txt", sData));
    EXPECT_TRUE(Executed("SD /TY/ 0B --COPY.Cp" + Tag(t) + " /TYB/>/H0/SRC/prog.txt"));
    EXPECT_TRUE(Restored()) << sim.Log();
}
