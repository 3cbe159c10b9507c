/*
 * Turns menu commands and the baud dialog's settings into single shell lines, in two stages. The
 * start functions put the argument or line settings into the terminal and call KsStartOperation;
 * TargetCommandLine later builds the text from t->nCommand and those stored fields, which must not
 * change in between. The baud command has a third stage: StartBaudCountdown arms a counter, and
 * KsBaudCountdownTick counts it down and notifies the dialog.
 */
#include "target/target_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/window.h"
#include "target/command_executor.h"
#include "target/operating_command.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"

namespace {

struct ShellCommand {
    int nId;
    const char* szPrefix;
    const char* szSuffix;
    bool bArgument; // the marked text goes between prefix and suffix
};

// With "1000" marked, 263 gives "dm 1000 60"; with "abc" marked, 256 gives "unload -a abc*". 260
// and 262 share a prefix, but only 262 needs a mark.
const ShellCommand kShellCommands[] = {
    {250, "", "", true},
    {251, "prevent ", "", true},
    {252, "show ", "", true},
    {253, "T ", "", true},
    {254, "dl ", "", true},
    {255, "lu", "", false},
    {256, "unload -a ", "*", true},
    {260, "Dir ", "", false},
    {261, "cd ", "", true},
    {262, "Dir ", "", true},
    {263, "dm ", " 60", true},
};

const ShellCommand* FindShellCommand(int nId) {
    for (const ShellCommand& c : kShellCommands)
        if (c.nId == nId) return &c;
    return nullptr;
}

// The first tick takes the counter from 2 to 1 and the second posts. Arming falls somewhere
// between two ticks, so the wait is between one and two tick periods.
constexpr int BAUD_COUNTDOWN_TICKS = 2;

// The argument is a settings code, not a number of stop bits: 1 means one and a half. Unknown
// codes fall back to "1".
const char* StopBitsText(int n) {
    switch (n) {
    case 1: return "1.5";
    case 2: return "2";
    default: return "1";
    }
}

const char* ParityText(int n) {
    switch (n) {
    case 1: return "o";
    case 2: return "e";
    default: return "n";
    }
}

} // namespace

// szArgument must hold SCREEN_COLUMNS + 1 bytes, since a mark can span the full row. A mark over
// blanks still returns 1, with an empty string.
int MarkedArgument(Terminal* t, char* szArgument) {
    szArgument[0] = 0;
    if (!t->bMarking || t->nMarkStartRow != t->nMarkEndRow) return 0;
    char szRow[LINE_LEN];
    KsGetLine(t, t->nMarkStartRow, szRow);
    // A mark may run right to left, and both ends are included: columns 9 and 5 copy five
    // characters from column 5.
    int nFirst = std::clamp(std::min(t->nMarkStartCol, t->nMarkEndCol), 0, SCREEN_COLUMNS - 1);
    int nLast = std::clamp(std::max(t->nMarkStartCol, t->nMarkEndCol), 0, SCREEN_COLUMNS - 1);
    int n = nLast - nFirst + 1;
    std::memcpy(szArgument, szRow + nFirst, static_cast<std::size_t>(n));
    while (n > 0 && (szArgument[n - 1] == ' ' || szArgument[n - 1] == 0))
        --n;
    szArgument[n] = 0;
    return 1;
}

int KsTargetMenuCommand(Terminal* t, int nId) {
    // Between the steps of a command file the target's shell belongs to the file.
    if (KsOperationRunning(t) || KsCommandFileRunning(t)) return 0;
    char szArgument[sizeof t->szArgument] = {};
    const ShellCommand* pCommand = FindShellCommand(nId);
    // The clock set has no table entry, so it passes with a null pCommand and an empty argument.
    if (!pCommand && nId != CMD_CLOCKSET) return 0;
    if (pCommand && pCommand->bArgument && !MarkedArgument(t, szArgument)) return 0;
    return KsStartOperation(t, nId, nullptr, szArgument);
}

bool TargetCommandLine(Terminal* t) {
    char* szLine = t->szCommandLine;
    int cbLine = static_cast<int>(sizeof t->szCommandLine);
    if (t->nCommand == CMD_CLOCKSET) return ClocksetCommand(szLine, cbLine) > 0;
    if (t->nCommand == CMD_SET_TARGET_BAUD) {
        std::snprintf(szLine, static_cast<std::size_t>(cbLine), "SB /TY/ %u %d %s %s",
                      t->nTargetBaud, t->nTargetByteSize, StopBitsText(t->nTargetStopBits),
                      ParityText(t->nTargetParity));
        return true;
    }
    const ShellCommand* pCommand = FindShellCommand(t->nCommand);
    if (!pCommand) return false;
    std::string sLine = std::string(pCommand->szPrefix) +
                        (pCommand->bArgument ? t->szArgument : "") + pCommand->szSuffix;
    std::size_t n = std::min(sLine.size(), static_cast<std::size_t>(cbLine - 1));
    std::memcpy(szLine, sLine.data(), n);
    szLine[n] = 0;
    return true;
}

int ClocksetCommand(char* szBuffer, int cbBuffer) {
    std::time_t now = std::time(nullptr);
    const std::tm* pLocal = std::localtime(&now);
    if (!pLocal || cbBuffer <= 0) return 0;
    return static_cast<int>(std::strftime(szBuffer, static_cast<std::size_t>(cbBuffer),
                                          "clockset -t %H:%M:%S; dateset %d-%m-%Y", pLocal));
}

int KsStartBaudCommand(Terminal* t, HWND hDialog, unsigned nBaud, int nByteSize, int nStopBits,
                       int nParity) {
    // This test comes before the assignments because a running baud command may still have to read
    // these fields for its line.
    if (KsOperationRunning(t)) return 0;
    t->hBaudDialog = hDialog;
    t->nTargetBaud = nBaud;
    t->nTargetByteSize = nByteSize;
    t->nTargetStopBits = nStopBits;
    t->nTargetParity = nParity;
    return KsStartOperation(t, CMD_SET_TARGET_BAUD, nullptr, nullptr);
}

void StartBaudCountdown(Terminal* t) {
    t->nBaudCountdown = BAUD_COUNTDOWN_TICKS;
}

void KsBaudCountdownTick(Terminal* t) {
    // Zero means idle, so each arming posts at most once; without a dialog the countdown just runs
    // out.
    if (t->nBaudCountdown <= 0 || --t->nBaudCountdown > 0) return;
    if (t->hBaudDialog) PostMessage(t->hBaudDialog, WM_COMMAND, CMD_SET_TARGET_BAUD, 0);
}
