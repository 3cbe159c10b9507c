#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/resources.h"
#include "app/settings.h"
#include "kiosk/kiosk.h"
#include "kiosk_fixture.h"

namespace {

struct CommandCase {
    const char* szName;
    void (*pfnRun)();
    const char* szKey;
    std::string sCommand;
    UINT uBox; // 0: no box
};

const CommandCase kCommandCases[] = {
    {"ShellKillToolMissing", KillShell, "ShellKillCommand",
     "\"/nonexistent/Program files/pskill.exe\" explorer.exe", 62041},
    {"ShellKillFails", KillShell, "ShellKillCommand", "false", 62040},
    {"ShellKillDone", KillShell, "ShellKillCommand", "true", 0},
    {"ShellKillUnclosedQuote", KillShell, "ShellKillCommand", "pkill \"x", 62041},
    // A longer value would run as some other command if it were cut to fit.
    {"ShellKillTooLong", KillShell, "ShellKillCommand", "true " + std::string(600, 'x'), 62041},
    {"LogoffToolMissing", LogOffWindows, "LogoffCommand", "/nonexistent/shutdown -l -f", 62039},
    {"LogoffFails", LogOffWindows, "LogoffCommand", "sh -c \"exit 1\"", 62038},
    {"LogoffDone", LogOffWindows, "LogoffCommand", "true", 0},
};

class KioskCommand : public KioskTest, public testing::WithParamInterface<CommandCase> {};

TEST_P(KioskCommand, OutcomeBox) {
    const CommandCase& c = GetParam();
    ASSERT_TRUE(WritePrivateProfileString("Kiosk", c.szKey, c.sCommand.c_str(), szIniFile));
    c.pfnRun();
    if (!c.uBox) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    char szText[256];
    LoadLocalizedString(c.uBox, szText, sizeof szText);
    EXPECT_EQ(boxes[0].text, szText);
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].uType, MB_ICONEXCLAMATION);
    // The program runs on: the next attempt is made and reported the same way.
    c.pfnRun();
    EXPECT_EQ(boxes.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Kiosk, KioskCommand, testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.szName); });

// The default log-off ends this login's own session; an id that is not a plain name is
// not passed on.
TEST_F(KioskTest, DefaultLogoffNamesTheSession) {
    const char* szOld = std::getenv("XDG_SESSION_ID");
    std::string sOld = szOld ? szOld : "";
    char szCommand[KIOSK_COMMAND_LEN + 1];
    setenv("XDG_SESSION_ID", "c42", 1);
    LogoffCommand(szCommand, sizeof szCommand);
    EXPECT_STREQ(szCommand, "loginctl terminate-session c42");
    setenv("XDG_SESSION_ID", "3 --no-ask-password", 1);
    LogoffCommand(szCommand, sizeof szCommand);
    EXPECT_STREQ(szCommand, "loginctl terminate-session");
    ASSERT_TRUE(WritePrivateProfileString("Kiosk", "LogoffCommand", "my-logoff now", szIniFile));
    LogoffCommand(szCommand, sizeof szCommand);
    EXPECT_STREQ(szCommand, "my-logoff now");
    if (szOld)
        setenv("XDG_SESSION_ID", sOld.c_str(), 1);
    else
        unsetenv("XDG_SESSION_ID");
}

} // namespace
