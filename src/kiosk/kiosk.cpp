#include "kiosk/kiosk.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/resources.h"
#include "app/settings.h"
#include "platform/hidden_command.h"
#include "platform/session.h"

namespace {

constexpr char KIOSK_SECTION[] = "Kiosk";

// The buffer holds one byte more than a command may have, so a longer value is seen
// instead of being cut into a different command.
constexpr int COMMAND_BUF_LEN = KIOSK_COMMAND_LEN + 2;

// The panel and desktop processes of the common desktops, which are what the classic
// shell is there: KDE Plasma, Xfce, MATE, LXDE and LXQt. GNOME and Cinnamon are left out
// because their shell is also the compositor, whose end would end the session itself;
// such desktops run a kiosk from a session of its own instead. A session manager that
// restarts its panel brings it back; set "ShellKillCommand" for those.
constexpr char DEFAULT_SHELL_PROCESSES[] =
    "plasmashell|xfce4-panel|xfdesktop|mate-panel|lxpanel|lxqt-panel";

// Reads a command from the settings; an empty buffer stands for "use the default".
void ReadCommand(const char* szKey, char* szBuf, int cbBuf) {
    szBuf[0] = 0;
    if (cbBuf <= 0) return;
    GetPrivateProfileString(KIOSK_SECTION, szKey, "", szBuf, static_cast<DWORD>(cbBuf), szIniFile);
}

// The logind session of this login, when the environment names a plausible one.
const char* SessionId() {
    const char* szId = std::getenv("XDG_SESSION_ID");
    if (!szId || !*szId) return nullptr;
    for (const char* p = szId; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p))) return nullptr;
    return szId;
}

void ReportOutcome(int nOutcome, UINT uNotStarted, UINT uFailed) {
    if (nOutcome == RUN_DONE) return;
    StringBox(hFrame, nOutcome == RUN_NOT_STARTED ? uNotStarted : uFailed, nullptr,
              MB_ICONEXCLAMATION);
}

} // namespace

int RunHiddenCommand(const char* szCommandLine) {
    if (std::strlen(szCommandLine) > static_cast<std::size_t>(KIOSK_COMMAND_LEN))
        return RUN_NOT_STARTED;
    int nExitCode = -1;
    if (!RunHiddenProcess(szCommandLine, &nExitCode)) return RUN_NOT_STARTED;
    return nExitCode == 0 ? RUN_DONE : RUN_FAILED;
}

void ShellKillCommand(char* szBuf, int cbBuf) {
    ReadCommand("ShellKillCommand", szBuf, cbBuf);
    if (szBuf[0]) return;
    // Only this user's processes: pkill would try, and complain about, everyone else's.
    std::snprintf(szBuf, static_cast<std::size_t>(cbBuf), "pkill -U %u -x %s", GetUserId(),
                  DEFAULT_SHELL_PROCESSES);
}

void LogoffCommand(char* szBuf, int cbBuf) {
    ReadCommand("LogoffCommand", szBuf, cbBuf);
    if (szBuf[0]) return;
    // Without a session id loginctl refuses the command, and the failure box says so.
    const char* szId = SessionId();
    std::snprintf(szBuf, static_cast<std::size_t>(cbBuf), "loginctl terminate-session%s%s",
                  szId ? " " : "", szId ? szId : "");
}

void KillShell() {
    char szShellKillCommand[COMMAND_BUF_LEN];
    ShellKillCommand(szShellKillCommand, sizeof szShellKillCommand);
    ReportOutcome(RunHiddenCommand(szShellKillCommand), 62041, 62040);
}

void LogOffWindows() {
    char szLogoffCommand[COMMAND_BUF_LEN];
    LogoffCommand(szLogoffCommand, sizeof szLogoffCommand);
    ReportOutcome(RunHiddenCommand(szLogoffCommand), 62039, 62038);
}
