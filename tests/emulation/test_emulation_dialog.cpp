/*
 * Opens the emulation dialog of a terminal window by its menu command and checks what OK and
 * Cancel leave in the terminal and in the settings file. A hook plays the user: it runs while
 * SendMessage is still busy, presses the buttons and closes the dialog, so the results can be read
 * as soon as SendMessage returns.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/settings.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window.h"
#include "support/test_frame.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

class EmulationDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        // Message boxes are answered with OK at once, so that none waits for a user.
        SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
        // The process id in the name keeps test runs at the same time off each other's file.
        WriteTestSettings(
            std::filesystem::temp_directory_path() /
                ("kestrel-emulation-dialog-" + std::to_string(GetProcessId()) + ".ini"),
            "[COM2]\nModemInitString=ATZ\n");
        ASSERT_NE(CreateTestFrame(), nullptr);
        PumpMessages();
        hTerminal = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", 2);
        ASSERT_NE(hTerminal, nullptr);
        t = TerminalOfWindow(hTerminal);
        std::strcpy(t->szModemInitString, "ATZ");
    }
    void TearDown() override {
        DestroyTestFrame();
        std::filesystem::remove(szIniFile);
    }
    std::string Read(const char* szSection, const char* szKey) {
        char sz[256];
        GetPrivateProfileString(szSection, szKey, "<none>", sz, sizeof sz, szIniFile);
        return sz;
    }
    HWND hTerminal = nullptr;
    Terminal* t = nullptr;
};

} // namespace

TEST_F(EmulationDialog, ChoosesKindAndWritesTheKeys) {
    bool bInitOk = false;
    SetDialogHook([&](HWND hDlg, int nTemplate) {
        // An ASSERT in the lambda leaves only the lambda; bInitOk then stays false and fails the
        // test below.
        ASSERT_EQ(nTemplate, 123);
        char sz[64];
        GetDlgItemText(hDlg, 1120, sz, sizeof sz);
        // The first state is noted before any button is pressed, as the presses below change it.
        bInitOk = IsDlgButtonChecked(hDlg, 1079) && !IsDlgButtonChecked(hDlg, 1080) &&
                  std::strcmp(sz, "ATZ") == 0 && !IsDlgButtonChecked(hDlg, 1124);
        PressDlgButton(hDlg, 1080);
        // Pressing 1080 must clear 1079, so the two act as one group of radio buttons.
        EXPECT_FALSE(IsDlgButtonChecked(hDlg, 1079));
        PressDlgButton(hDlg, 1082);
        TypeDlgItemText(hDlg, 1120, "");
        PressDlgButton(hDlg, 1124);
        PressDlgButton(hDlg, IDOK);
    });
    SendMessage(hTerminal, WM_COMMAND, 40018, 0);
    EXPECT_TRUE(bInitOk);
    EXPECT_EQ(t->nEmulationKind, 1);
    EXPECT_EQ(Read("COM2", "Emulation"), "1");
    // An emptied init string is written even without "&Store settings".
    EXPECT_EQ(Read("COM2", "ModemInitString"), "");
    EXPECT_EQ(Read("Modem", "DefaultModemPort"), "COM2");
    // The default port in memory stays what start-up read.
    EXPECT_STREQ(szDefaultModemPort, "");
}

TEST_F(EmulationDialog, CancelChangesNothing) {
    // Changes are made before Cancel, so the test shows that they are dropped and not merely that
    // nothing was entered.
    SetDialogHook([](HWND hDlg, int) {
        PressDlgButton(hDlg, 1081);
        PressDlgButton(hDlg, 1082);
        PressDlgButton(hDlg, IDCANCEL);
    });
    SendMessage(hTerminal, WM_COMMAND, 40018, 0);
    EXPECT_EQ(t->nEmulationKind, 0);
    EXPECT_EQ(Read("COM2", "Emulation"), "<none>");
}
