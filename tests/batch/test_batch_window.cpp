// Command files through a real terminal window: the Execute command, Abort and closing
// the window while a file runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/pty_ports.h"
#include "support/test_frame.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/temp_home.h"
#include "app/timers.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "target/command_executor.h"
#include "target/operating_command.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

// Drives command files by sending a real terminal window its menu commands. Hooks stand in for the
// user: one picks the job file in the file dialog, the other answers and records message boxes.
class BatchWindow : public TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        ASSERT_TRUE(RegisterKestrelClasses());
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        bBatchEnabled = true;
        // The order matters: the settings need the names of the ports, and the frame is created
        // after the settings are written.
        ports = std::make_unique<PtyPorts>();
        WriteTestSettings(root / "kestrel.ini", ports->Section());
        ASSERT_NE(CreateTestFrame(), nullptr);
        hTerm = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", 1);
        ASSERT_NE(hTerm, nullptr);
        t = TerminalOfWindow(hTerm);
        PumpMessages(20);
        sJob = (root / "job.ksx").string();
        // Waits alone keep the file running without sending the target anything, and the second is
        // long enough to outlast the tests.
        WriteFile(sJob, "#Wait 200\n#Wait 60000\n");
        SetFileDialogHook([this](HWND hPanel, const FileDialogRequest&) {
            ++nDialogs;
            FileDialogSetFileName(hPanel, sJob.c_str());
            FileDialogClose(hPanel, IDOK);
        });
    }
    void TearDown() override {
        SetFileDialogHook({});
        // The frame and its terminal go while their ports still exist; the ports follow.
        DestroyTestFrame();
        ports.reset();
        bBatchEnabled = false;
        TempHome::TearDown();
    }
    void Tick(int n) {
        // SendMessage returns after the window has handled the tick, so the work of all n ticks is
        // done when Tick returns.
        for (int i = 0; i < n; ++i)
            SendMessage(hTerm, WM_TIMER_TICK, TICK_100MS, 0);
    }

    std::unique_ptr<PtyPorts> ports;
    HWND hTerm = nullptr;
    Terminal* t = nullptr;
    std::string sJob;
    int nDialogs = 0;
    std::vector<std::string> boxes;
};

TEST_F(BatchWindow, ExecuteRunsTheFileUntilAbort) {
    SendMessage(hTerm, WM_COMMAND, CMD_EXECUTE, 0);
    ASSERT_TRUE(KsCommandFileRunning(t));
    EXPECT_EQ(t->nBatchLevel, 1);
    Tick(5);
    EXPECT_TRUE(KsCommandFileRunning(t));
    // A second Execute is refused before its dialog.
    SendMessage(hTerm, WM_COMMAND, CMD_EXECUTE, 0);
    // Still one: the count comes from the first Execute, so the second never got as far as its
    // dialog.
    EXPECT_EQ(nDialogs, 1);
    ASSERT_EQ(boxes.size(), 1u) << boxes[0];
    EXPECT_NE(boxes[0].find("already running"), std::string::npos) << boxes[0];
    SendMessage(hTerm, WM_COMMAND, CMD_ABORT, 0);
    // Checked with no tick in between: the abort ends the file within the message itself.
    EXPECT_FALSE(KsCommandFileRunning(t));
    EXPECT_EQ(t->nBatchLevel, 0);
    EXPECT_EQ(t->nEngineFlags, ENGINE_DISPLAY);
}

TEST_F(BatchWindow, ClosingTheWindowEndsARunningFile) {
    SendMessage(hTerm, WM_COMMAND, CMD_EXECUTE, 0);
    ASSERT_TRUE(KsCommandFileRunning(t));
    Tick(3);
    SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hTerm), 0);
    PumpMessages(20);
    // The window no longer has a record, so t must not be used from here on.
    EXPECT_EQ(TerminalOfWindow(hTerm), nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

} // namespace
