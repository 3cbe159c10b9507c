/*
 * Sends menu commands to a real terminal window inside a test frame and checks what the user would
 * notice: boxes, the status field, files and settings. A hook answers the file dialog in place of
 * a user, so it must be set before the command is sent. SendMessage returns after the command is
 * handled, while work left in the message queue needs PumpMessages before its result can be
 * checked.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_ports.h"
#include "support/test_frame.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/temp_home.h"
#include "platform/file_dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "platform/window_internal.h"

#include "target/file_dialogs.h"
#include "terminal/capture.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"
namespace {

// The file commands of a real terminal window.
class FileCommands : public TempHome {
  protected:
    // The order matters: window classes before any window, and the ports before the settings file,
    // because their section is written into it. The frame comes after both.
    void SetUp() override {
        TempHome::SetUp();
        ASSERT_TRUE(RegisterKestrelClasses());
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        ports = std::make_unique<PtyPorts>();
        WriteTestSettings(root / "kestrel.ini", ports->Section());
        ASSERT_NE(CreateTestFrame(), nullptr);
        hTerm = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", 1);
        ASSERT_NE(hTerm, nullptr);
        t = TerminalOfWindow(hTerm);
        ReadFileSettings(t, "COM1");
    }
    // The frame goes before the ports, so the terminal window is closed while its line still
    // exists. The terminal came from the window and is not freed here.
    void TearDown() override {
        SetFileDialogHook({});
        DestroyTestFrame();
        ports.reset();
        bBatchEnabled = false;
        TempHome::TearDown();
    }
    void Choose(const std::string& sPath) {
        // The path is copied into the hook, which is called long after Choose has returned.
        SetFileDialogHook([sPath](HWND hPanel, const FileDialogRequest&) {
            FileDialogSetFileName(hPanel, sPath.c_str());
            FileDialogClose(hPanel, IDOK);
        });
    }
    const char* CaptureField() { return t->statusBar.fields[t->nStatusCapture].szText; }

    std::unique_ptr<PtyPorts> ports;
    HWND hTerm = nullptr;
    Terminal* t = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(FileCommands, ExecuteKeepsTheCommandFileAndChecksIt) {
    bBatchEnabled = true;
    std::string sFile = (root / "job.ksx").string();
    // The command is misspelled on purpose. The check has to name file, line and word, and must
    // refuse the whole file.
    WriteFile(sFile, "#Wiat 100\n");
    SetFileDialogHook([&](HWND hPanel, const FileDialogRequest& r) {
        EXPECT_STREQ(r.szTitle, "File with KSX commands");
        EXPECT_EQ(r.pTemplate->nId, 105);
        EXPECT_FALSE(HasDlgItem(hPanel, 1065));
        FileDialogSetFileName(hPanel, sFile.c_str());
        FileDialogClose(hPanel, IDOK);
    });
    SendMessage(hTerm, WM_COMMAND, CMD_EXECUTE, 0);
    EXPECT_EQ(t->nCommand, CMD_EXECUTE);
    EXPECT_EQ(t->fileKinds[FILE_KIND_BATCH].szMru[0], "\"" + sFile + "\"");
    PumpMessages(20);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Command file " + sFile +
                            ", line 1:\n#Wiat 100\nUnknown command \"#Wiat\".\nNothing was sent.");
    // The chosen file is in the settings file already, while the window is still open.
    EXPECT_NE(ReadFile(szIniFile).find("BatchMRU0="), std::string::npos);
}

TEST_F(FileCommands, KioskModeOffersNoFileSelection) {
    bKioskMode = true;
    bool bShown = false;
    SetFileDialogHook([&](HWND hPanel, const FileDialogRequest&) {
        bShown = true;
        // Closes the dialog if it does appear, so a failure shows up in bShown instead of leaving
        // the dialog open.
        FileDialogClose(hPanel, IDCANCEL);
    });
    SendMessage(hTerm, WM_COMMAND, CMD_SEND, 0);
    // TearDown does not reset this flag, so it is cleared before the checks.
    bKioskMode = false;
    EXPECT_FALSE(bShown);
    PumpMessages(20);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileCommands, CaptureCommandsStartAndStop) {
    EXPECT_STREQ(CaptureField(), "Protocol off (---)");
    std::string sFile = (root / "session.log").string();
    Choose(sFile);
    SendMessage(hTerm, WM_COMMAND, CMD_CAPTURE, 0);
    EXPECT_TRUE(t->bCaptureOn);
    EXPECT_FALSE(t->bCaptureDlgOpen);
    EXPECT_EQ(std::string(CaptureField()), "Protocol: " + sFile);
    EXPECT_EQ(FindWindowRecord(hTerm)->sToolTip, "Protocol: " + sFile);
    CaptureReceivedText(t, 'x');
    SendMessage(hTerm, WM_COMMAND, CMD_CAPTURE_OFF, 0);
    EXPECT_FALSE(t->bCaptureOn);
    // The single character was still in the buffer, and the off command wrote it.
    EXPECT_EQ(ReadFile(sFile), "x");
    // The dialog entered the file in the capture list, so its name stays in the field after the
    // stop.
    EXPECT_EQ(std::string(CaptureField()), "Protocol off (" + sFile + ")");
    EXPECT_TRUE(boxes.empty());
}

// Capture is started directly and not through the dialog. No list entry is made, and the field
// ends with dashes instead of a file name.
TEST_F(FileCommands, AFailedWriteSendsTheStopCommand) {
    ASSERT_TRUE(StartCapture(t, "/dev/full"));
    CaptureReceivedText(t, 'x');
    CapturePeriodicFlush(t);
    EXPECT_FALSE(t->bCaptureOn);
    // At least one box, since stopping may try the same bytes again and report once more. Only the
    // first text is fixed.
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "fileAppendClosedFile\nCan't write to logfile");
    EXPECT_STREQ(CaptureField(), "Protocol off (---)");
}

} // namespace
