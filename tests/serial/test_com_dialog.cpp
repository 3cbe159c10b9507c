/*
 * Drives the communication settings dialog of a terminal whose COM3 is mapped to a pty slave by a
 * temporary settings file. The fixture starts the watcher, creates the frame and waits until the
 * terminal has opened its port. RunDialog then sends the command that opens the dialog and lets a
 * script press buttons and type into fields. The tests compare the terminal's DCB with what
 * reached the pty, the settings file and the recorded message boxes.
 */
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/settings.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/pty_pair.h"
#include "platform/system.h"
#include "platform/window.h"
#include "serial/com_dialog.h"
#include "serial/watcher.h"
#include "support/test_frame.h"
#include "target/operating_command.h"
#include "target/target_commands.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

// "Communication settings" on a terminal whose COM3 is a pty slave.
class ComDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        // Reads nBoxAnswer at the time of the call, so a test can change the answer between two
        // dialogs.
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return nBoxAnswer;
        });
        wLanguage = LANG_ENGLISH_ID;
        ASSERT_TRUE(OpenPtyPair(&pty));
        // The process id keeps test processes that run side by side from sharing a file. RXXON is
        // the only key written under COM3, so a Baud entry found later was stored by the dialog.
        WriteTestSettings(std::filesystem::temp_directory_path() /
                              ("kestrel-comdlg-" + std::to_string(GetProcessId()) + ".ini"),
                          std::string("[Ports]\nCOM3=") + pty.szSlavePath + "\n[COM3]\nRXXON=0\n");
        ASSERT_TRUE(StartWatcher());
        ASSERT_NE(CreateTestFrame(), nullptr);
        HWND h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", 3);
        ASSERT_NE(h, nullptr);
        // The port is not open as soon as the window exists, so messages are pumped until it is.
        // The terminal itself may still be null at first, hence the double test.
        PumpUntil([h] { return TerminalOfWindow(h) && TerminalOfWindow(h)->bPortOpen; });
        t = TerminalOfWindow(h);
        ASSERT_TRUE(t && t->bPortOpen);
    }
    void TearDown() override {
        // Undoes SetUp backwards: the windows with their terminal first, then the watcher, then
        // the pty master.
        DestroyTestFrame();
        StopWatcher();
        ClosePtyMaster(&pty);
        std::filesystem::remove(szIniFile);
    }
    // Opens the dialog through command 131; the script fills it and ends it.
    void RunDialog(std::function<void(HWND)> script) {
        // The hook is removed before RunDialog returns, so a script may capture locals of the test
        // by reference. A script has to bring the dialog to its end, by OK or Cancel.
        SetDialogHook([script](HWND hDlg, int nId) {
            ASSERT_EQ(nId, 128);
            script(hDlg);
        });
        SendMessage(t->hWnd, WM_COMMAND, 131, 0);
        SetDialogHook({});
    }
    std::string Key(const char* szKey) {
        char sz[128];
        // The default "-" tells a missing key from one with an empty value.
        GetPrivateProfileString("COM3", szKey, "-", sz, sizeof sz, szIniFile);
        return sz;
    }
    PtyPair pty;
    Terminal* t = nullptr;
    std::vector<std::string> boxes;
    int nBoxAnswer = IDOK;
};

TEST_F(ComDialog, ShowsTheTerminalsSettings) {
    bool bRan = false;
    RunDialog([&](HWND hDlg) {
        // Without this flag the test would pass with no dialog at all, since the checks sit inside
        // the script.
        bRan = true;
        for (int nId : {418, 422, 431, 440, 444, 1002, 1004, 1008})
            EXPECT_TRUE(IsDlgButtonChecked(hDlg, nId)) << nId;
        for (int nId : {417, 414, 423, 424, 434, 441, 443, 445, 1003, 1005, 1006, 1007, 439, 447})
            EXPECT_FALSE(IsDlgButtonChecked(hDlg, nId)) << nId;
        EXPECT_EQ(GetDlgItemCount(hDlg, 400), 16);
        char sz[32];
        GetDlgItemText(hDlg, 400, sz, sizeof sz);
        EXPECT_STREQ(sz, "19200");
        GetDlgItemText(hDlg, 1034, sz, sizeof sz);
        EXPECT_STREQ(sz, "4");
        // One button of a group at a time.
        PressDlgButton(hDlg, 416);
        EXPECT_TRUE(IsDlgButtonChecked(hDlg, 416));
        EXPECT_FALSE(IsDlgButtonChecked(hDlg, 418));
        // Cancel throws away the press on 416: the byte size stays 8 and no Baud key is written.
        PressDlgButton(hDlg, IDCANCEL);
    });
    EXPECT_TRUE(bRan);
    EXPECT_EQ(t->dcb.ByteSize, 8);
    EXPECT_EQ(Key("Baud"), "-");
}

TEST_F(ComDialog, StoredMarkParityAndTypedRate) {
    RunDialog([](HWND hDlg) {
        PressDlgButton(hDlg, 434);
        PressDlgButton(hDlg, 424);
        PressDlgButton(hDlg, 442);
        PressDlgButton(hDlg, 1005);
        TypeDlgItemText(hDlg, 400, "250000");
        TypeDlgItemText(hDlg, 1034, "7");
        PressDlgButton(hDlg, 439);
        PressDlgButton(hDlg, IDOK);
    });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(t->dcb.BaudRate, 250000u);
    // The DCB has mark parity while the settings text next to it says n, because the text form has
    // no letter for mark.
    EXPECT_EQ(t->dcb.Parity, MARKPARITY);
    EXPECT_STREQ(t->szComSettings, "COM3:250000,n,8,2");
    PtyLineSettings line;
    ASSERT_TRUE(GetPtyLineSettings(&pty, &line));
    EXPECT_EQ(line.nBaud, 250000u);
    // On the line, mark parity is stick parity combined with odd parity.
    EXPECT_TRUE(line.bStickParity);
    EXPECT_TRUE(line.bOddParity);
    // The settings file keeps the parity as n.
    EXPECT_EQ(Key("Baud"), "250000,n,8,2");
    EXPECT_EQ(Key("RTS"), "2");
    EXPECT_EQ(Key("CTS"), "1");
    EXPECT_EQ(Key("RXXON"), "0");
    EXPECT_EQ(Key("TIME_OUT_FACTOR"), "7");
    EXPECT_EQ(Key("TX_AUTO_XON"), "1");
}

TEST_F(ComDialog, RefusedSettingsAskAbortRetryIgnore) {
    struct Case {
        int nAnswer;
        BYTE nExpectedBits;
        bool bStored;
    };
    // Abort keeps the old 8 data bits and stores nothing; Ignore keeps the refused 4 and stores
    // 19200,n,4,1. Abort has to run first, because Ignore leaves the terminal changed and the next
    // dialog would start from 4 bits.
    for (Case c : {Case{IDABORT, 8, false}, Case{IDIGNORE, 4, true}}) {
        boxes.clear();
        nBoxAnswer = c.nAnswer;
        RunDialog([](HWND hDlg) {
            PressDlgButton(hDlg, 414); // four data bits: the driver refuses them
            // Not a number, so the second box appears and the factor stays at 4 for either answer.
            TypeDlgItemText(hDlg, 1034, "x");
            PressDlgButton(hDlg, 439);
            PressDlgButton(hDlg, IDOK);
        });
        // One box each for the refused settings, the timeout and the final error, in this order.
        // All three get the same answer.
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0],
                  "SetCommState (Baudrate mx.=4000000 ?)\n" + std::string(std::strerror(EINVAL)));
        EXPECT_EQ(boxes[1], "Timeout invalid - using old value!");
        EXPECT_EQ(boxes[2], "Error " + std::to_string(EINVAL) + " in SetCommState.");
        EXPECT_EQ(t->dcb.ByteSize, c.nExpectedBits);
        EXPECT_EQ(t->nTimeOutFactor, 4);
        EXPECT_EQ(Key("Baud"), c.bStored ? "19200,n,4,1" : "-");
    }
}

TEST_F(ComDialog, SendToHostWaitsForTheTargetBeforeSwitching) {
    RunDialog([this](HWND hDlg) {
        TypeDlgItemText(hDlg, 400, "9600");
        PressDlgButton(hDlg, 447);
        // With 447 checked, OK does not switch at once: the dialog stays open and the new rate
        // waits in nTargetBaud.
        PressDlgButton(hDlg, IDOK);
        // The local port keeps its rate while the target switches.
        EXPECT_EQ(t->dcb.BaudRate, 19200u);
        EXPECT_TRUE(KsOperationRunning(t));
        EXPECT_EQ(t->hBaudDialog, hDlg);
        EXPECT_EQ(t->nTargetBaud, 9600u);
        // The engine has told the target: its two-tick countdown brings command 280 back.
        StopOperating(t);
        StartBaudCountdown(t);
        // The first tick only counts down, so the port still runs at 19200. The second one starts
        // the switch to 9600.
        SendMessage(t->hWnd, WM_TIMER_TICK, 4, 0);
        EXPECT_EQ(t->dcb.BaudRate, 19200u);
        SendMessage(t->hWnd, WM_TIMER_TICK, 4, 0);
        // The switch is completed by messages, so they are pumped until the dialog closes. The
        // limit of 100 rounds keeps a dialog that never closes from hanging the test.
        for (int i = 0; i < 100 && IsDialog(hDlg); ++i)
            PumpMessages(5);
    });
    EXPECT_EQ(t->dcb.BaudRate, 9600u);
    EXPECT_STREQ(t->szComSettings, "COM3:9600,n,8,1");
    PtyLineSettings line;
    ASSERT_TRUE(GetPtyLineSettings(&pty, &line));
    EXPECT_EQ(line.nBaud, 9600u);
}

} // namespace
