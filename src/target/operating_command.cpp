/*
 * Drives one shell operation per terminal as a state machine fed by its start, received chunks and
 * timer ticks. KsStartOperation stores the selection and argument, Start builds the command line,
 * and KsOperatingCommand passes triggers to the handler of nOperatingState. A transfer goes from a
 * quiet line through prompt, echoed command and data to the end line, then waits for the prompt
 * again and sends SD_RESTORE. The handlers share counters, echo position and scan line in the
 * Terminal, so a change of state must reset what the next handler reads. Operations end in
 * StopOperating, which also informs a running command file.
 */
#include "target/operating_command.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/menu_state.h"
#include "app/resources.h"
#include "app/statusbar.h"
#include "app/timers.h"
#include "platform/menu.h"
#include "serial/transmit.h"
#include "serial/watcher.h"
#include "target/command_executor.h"
#include "target/error_codes.h"
#include "target/target_commands.h"
#include "terminal/terminal.h"

// Either pointer may be null; ReleaseXoff and ResetPort test it before the call.
EngineLinkOps engineLinkOps;

namespace {

const char WAKE_UP[] = {17, 13, 1}; // DC1 (XON), CR, ^A
const char END_OF_LINE[] = {13};
const char END_OF_FILE[] = {13, 4, 13};
const char ATTENTION[] = {1};
// Sent at the prompt after a transfer, whose own command line began with another SD.
const char SD_RESTORE[] = "SD /TY 33";
const char TASK_ERROR[] = "--\?\?--:";

// Sends the whole array, so it suits byte lists; a string constant would send its final 0 as well.
template <std::size_t N>
void Send(Terminal* t, const char (&bytes)[N]) {
    KsSendData(t, bytes, static_cast<int>(N));
}

// Telnet terminals always count with the default factor.
int TimeOutFactor(const Terminal* t) {
    return t->nKind == KIND_TELNET ? 4 : t->nTimeOutFactor;
}

bool IsTelnet(const Terminal* t) {
    return t->nKind == KIND_TELNET;
}

bool TransmitIdle(const Terminal* t) {
    return t->nTxState == 0;
}

void ReleaseXoff(Terminal* t) {
    if (engineLinkOps.pfnReleaseXoff) engineLinkOps.pfnReleaseXoff(t);
}

// Without a reset function the result is 0, which OnSendFile takes as a port that cannot be reset.
int ResetPort(Terminal* t) {
    return engineLinkOps.pfnResetPort ? engineLinkOps.pfnResetPort(t) : 0;
}

// Commands whose output is only shown: the operation ends once the line is echoed.
bool IsShellCommand(int nCommand) {
    return (nCommand >= 250 && nCommand <= 256) || (nCommand >= 260 && nCommand <= 263) ||
           nCommand == CMD_CLOCKSET;
}

bool IsSkippedByte(char c) {
    return c == 0 || c == '\r' || c == '\n';
}

// Case-insensitive search; the position of szNeedle in szText, or null.
const char* FindNoCase(const char* szText, const char* szNeedle) {
    std::size_t n = std::strlen(szNeedle);
    // An empty needle matches at once, which is why LineScan tests for an empty end marker first.
    if (n == 0) return szText;
    for (const char* p = szText; *p; ++p) {
        std::size_t i = 0;
        while (i < n && p[i] &&
               std::tolower(static_cast<unsigned char>(p[i])) ==
                   std::tolower(static_cast<unsigned char>(szNeedle[i])))
            ++i;
        if (i == n) return p;
    }
    return nullptr;
}

void SetField(Terminal* t, int nIndex, const char* szText) {
    if (nIndex < 0) return;
    SetStatusText(&t->statusBar, nIndex, szText, szText[0] ? SBS_USED : SBS_HIDDEN);
}

void SetCommandLine(Terminal* t, const char* szLine) {
    std::snprintf(t->szCommandLine, sizeof t->szCommandLine, "%s", szLine);
    t->nCommandLen = static_cast<int>(std::strlen(t->szCommandLine));
}

// Unlike TakeEndText this leaves the command line alone. LineScan needs the marker to notice a
// task that ends while its file is still being sent.
void SetEndMarker(Terminal* t, const char* szPrefix) {
    std::snprintf(t->szEndMarker, sizeof t->szEndMarker, "%s%s:", szPrefix, t->szTag);
}

void EnterNextPrompt(Terminal* t) {
    t->nOperatingState = OS_GET_NEXT_PROMPT;
    t->bPromptSeen = 0;
    t->nTickCounter = 0;
    t->nRetryCounter = 0;
}

// The operation is already over when the error goes out. Returning void lets a handler leave with
// "return Fail(...)".
void Fail(Terminal* t, int nCode, int nDetail = 0) {
    StopOperating(t);
    PostTerminalError(t, nCode, nDetail);
}

// Result of comparing a chunk with the rest of the command line.
enum class Echo { Incomplete, Complete, Mismatch };

// The echo may arrive in pieces: for "COPY" the chunk "CO" is Incomplete at position 2, "PY" and
// whatever follows it is then Complete, while "CX" is a Mismatch. After a full echo an empty chunk
// yields Complete again, which OnSendCommand relies on while the transmitter is busy.
Echo CompareEcho(Terminal* t, const char* p, int n, bool bProgressResetsTicks) {
    int i = 0;
    while (i < n && t->nEchoPos < t->nCommandLen && p[i] == t->szCommandLine[t->nEchoPos]) {
        ++t->nEchoPos;
        ++i;
        if (bProgressResetsTicks) t->nTickCounter = 0;
    }
    if (t->nEchoPos >= t->nCommandLen) return Echo::Complete;
    return i < n ? Echo::Mismatch : Echo::Incomplete;
}

// The title of the status bar for the command, by batch level.
UINT TitleOf(int nCommand, int nBatchLevel) {
    bool bBatch = nBatchLevel > 0;
    switch (nCommand) {
    case CMD_SEND: return bBatch ? 61757 : 61758;
    case CMD_LOAD: return bBatch ? 61759 : 61760;
    case CMD_RECEIVE: return bBatch ? 61761 : 61762;
    case CMD_SET_TARGET_BAUD: return 61764;
    default: return bBatch ? 61763 : 61764;
    }
}

// Builds the command line of the operation; false (the operation already ended with its
// error) for an id without one.
bool BuildCommand(Terminal* t) {
    switch (t->nCommand) {
    case CMD_SEND:
        if (t->transfer.sel.bRawSend) {
            // Called for its side effect: it makes the first file current. The command line it
            // leaves is emptied, as a raw Send runs no shell command.
            CopyCommand(t, "");
            SetCommandLine(t, "");
            // Overrides the state set by Start, so the quiet line, prompt and echo steps are left
            // out.
            t->nOperatingState = OS_SEND_FILE;
        } else {
            CopyCommand(t, "SD /TY/ 0B --");
        }
        return true;
    case CMD_LOAD: LoadCommand(t); return true;
    case CMD_RECEIVE: ReceiveCommand(t); return true;
    case CMD_EXECUTE: Fail(t, 18, CMD_EXECUTE); return false;
    default: break;
    }
    if (TargetCommandLine(t)) return true;
    Fail(t, 17);
    return false;
}

void Start(Terminal* t) {
    t->nScanLineLen = 0;
    t->szEndMarker[0] = 0;
    UpdateTerminalMenus(t, MF_GRAYED);
    // Set before BuildCommand, whose failure clears it again through StopOperating.
    t->nEngineFlags |= ENGINE_FILE_OPERATION;
    t->nOperatingState = OS_WAIT_FOR_CLEAN_PORT;
    t->nTickCounter = 0;
    t->nQuietCounter = 0;
    t->nDeferredError = 0;
    // A failed build has already stopped the operation; going on would subscribe to ticks that
    // nothing cancels.
    if (!BuildCommand(t)) return;
    char szTitle[STATUS_TEXT_LEN];
    LoadLocalizedString(TitleOf(t->nCommand, t->nBatchLevel), szTitle, sizeof szTitle);
    SetField(t, t->nStatusServer, szTitle);
    t->nCommandLen = static_cast<int>(std::strlen(t->szCommandLine));
    t->nEchoPos = 0;
    StartOperatingTick(t);
}

// Waits for a quiet line before the shell is woken. With factor 4 the fifth quiet tick sends the
// wake-up and the ninth tick gives up with error 19; a received chunk takes one quiet tick back.
// Ticks with a busy transmitter count toward the limit but not toward the quiet.
void OnCleanPort(Terminal* t, bool bTick) {
    if (!bTick) {
        // Only received bytes count against the quiet line, not a pass of the transmit side.
        if (t->nRxLen > 0 && t->nQuietCounter > 0) --t->nQuietCounter;
        return;
    }
    int T = TimeOutFactor(t);
    if (++t->nTickCounter > 2 * T) return Fail(t, 19);
    if (!TransmitIdle(t)) return;
    if (++t->nQuietCounter > T) {
        t->nOperatingState = OS_GET_USER_PROMPT;
        t->bPromptSeen = 0;
        t->nRetryCounter = 0;
        t->nTickCounter = 0;
        Send(t, WAKE_UP);
    }
}

void OnUserPrompt(Terminal* t, bool bTick) {
    if (!bTick) {
        t->bPromptSeen = PromptScan(t->bPromptSeen, t->nRxLen, t->pRxBuffer.get());
        return;
    }
    int T = TimeOutFactor(t);
    // The prompt is judged after a pause, not when it arrives, so that output following a '>' can
    // still cancel it. With factor 4 that is the fifth tick.
    if (++t->nTickCounter <= T) return;
    if (t->bPromptSeen) {
        t->nOperatingState = OS_SEND_COMMAND;
        t->nEchoPos = 0;
        t->nTickCounter = 0;
        // Bytes received before the command cannot be its echo.
        t->nRxLen = 0;
        KsSendData(t, t->szCommandLine, t->nCommandLen);
        return;
    }
    // With factor 4, eight further wake-up rounds are allowed; the ninth without a prompt fails.
    if (++t->nRetryCounter > 2 * T) return Fail(t, 20);
    t->nTickCounter = 0;
    // With the transmitter stuck, another wake-up would not get out; on a serial line the XOFF is
    // released instead.
    if (TransmitIdle(t))
        Send(t, WAKE_UP);
    else if (!IsTelnet(t))
        ReleaseXoff(t);
}

// The command went out without its line end, which follows after the echo has matched in full. A
// garbled line is therefore not executed but ends in error 22. The time limit restarts with each
// matching character.
void OnSendCommand(Terminal* t, bool bTick) {
    if (bTick) {
        if (++t->nTickCounter > 2 * TimeOutFactor(t)) Fail(t, 21);
        return;
    }
    Echo echo = CompareEcho(t, t->pRxBuffer.get(), t->nRxLen, true);
    if (echo == Echo::Mismatch) return Fail(t, 22);
    if (echo == Echo::Incomplete) return;
    if (IsShellCommand(t->nCommand) && t->nBatchLevel > 0) {
        // The next step would find the line busy with this one's output.
        t->nOperatingState = OS_SHELL_OUTPUT;
        t->nTickCounter = 0;
        t->nQuietCounter = 0;
        // Old text in the scan line could otherwise pass for the returning prompt.
        t->nScanLineLen = 0;
        Send(t, END_OF_LINE);
        return;
    }
    if (IsShellCommand(t->nCommand)) {
        t->nOperatingState = OS_END_COMMAND;
        // Stopped before the line end is sent, so the command's output no longer reaches the
        // engine.
        StopOperating(t);
        t->nTickCounter = 0;
        Send(t, END_OF_LINE);
        return;
    }
    // The state stays as it is. KsEngineTransmitDone comes back with an empty chunk, the echo is
    // again Complete, and the line end goes out then.
    if (!TransmitIdle(t)) return;
    t->nOperatingState = OS_END_COMMAND;
    t->nTickCounter = 0;
    t->bFirstLfSeen = 0;
    Send(t, END_OF_LINE);
    // No reply is awaited here: the countdown starts and the operation ends.
    if (t->nCommand == CMD_SET_TARGET_BAUD) {
        StartBaudCountdown(t);
        StopOperating(t);
    }
}

// Receive: the file's data starts at p.
void BeginReceive(Terminal* t, const char* p, int n) {
    t->nOperatingState = OS_READ_TO_FILE;
    t->nTickCounter = 0;
    // Must precede InitGetFile and ReadToFile, which take the end text and its length from the
    // command line.
    TakeEndText(t, "Cp");
    if (int r = InitGetFile(t)) return Fail(t, 49, r);
    // A short file may arrive complete with its end text in this first chunk.
    if (ReadToFile(t, p, n)) {
        t->nOperatingState = OS_GET_NEXT_PROMPT;
        t->bPromptSeen = 0;
        t->nRetryCounter = 0;
        Send(t, ATTENTION);
    }
}

void OnEndCommand(Terminal* t, bool bTick) {
    if (bTick) {
        if (++t->nTickCounter <= TimeOutFactor(t)) return;
        // A receive expects data at this point, so silence is an error for it.
        if (t->nCommand == CMD_RECEIVE) return Fail(t, 23);
        // Silence: the shell accepted the command line and its task reads the file now.
        SetEndMarker(t, t->nCommand == CMD_LOAD ? "Ld" : "Cp");
        t->nTickCounter = 0;
        t->nOperatingState = OS_SEND_FILE;
        KsSendFile(t, &t->nTickCounter);
        return;
    }
    const char* p = t->pRxBuffer.get();
    int n = t->nRxLen;
    if (t->nCommand == CMD_RECEIVE) {
        for (int i = 0; i < n; ++i) {
            if (p[i] == 0 || p[i] == '\r') continue;
            // One line feed belongs to the echoed line end; a second one is data. After
            // "\r\n\nabc" the file begins with the second line feed. The flag lives in the
            // terminal because the bytes may come in separate chunks.
            if (p[i] == '\n' && !t->bFirstLfSeen) {
                t->bFirstLfSeen = 1;
                continue;
            }
            return BeginReceive(t, p + i, n - i);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        if (IsSkippedByte(p[i])) continue;
        if (t->nCommand != CMD_SEND && t->nCommand != CMD_LOAD) return;
        // A visible character before the silence means that the shell answered instead of starting
        // the task. It is kept for the message, and the engine goes on to restore the prompt.
        t->nRefusedChar = static_cast<unsigned char>(p[i]);
        PostTerminalError(t, t->nCommand == CMD_LOAD ? 11 : 10, 0);
        EnterNextPrompt(t);
        Send(t, ATTENTION);
        return;
    }
}

void OnSendFile(Terminal* t, UINT uTrigger) {
    // Reached when a raw Send starts; the first blocks go out without waiting for a tick.
    if (uTrigger == WM_COMMAND) {
        KsSendFile(t, &t->nTickCounter);
        return;
    }
    if (uTrigger == WM_TIMER_TICK) {
        // A Telnet connection has its own flow control and never times out here.
        if (IsTelnet(t)) return;
        // KsSendFile clears the counter whenever data goes out, so this measures a stall: with
        // factor 4, more than 200 ticks.
        if (++t->nTickCounter <= 50 * TimeOutFactor(t)) return;
        if (!ResetPort(t)) return Fail(t, 24);
        t->nTickCounter = 0;
        t->nRetryCounter = 0;
        t->nRemainingFiles = 1;
        t->nOperatingState = OS_GET_NEXT_PROMPT;
        t->bPromptSeen = 0;
        PostTerminalError(t, 25, 0);
        // A raw Send has issued no shell command, so there is no prompt to wait for.
        if (t->transfer.sel.bRawSend) StopOperating(t);
        return;
    }
    // Scanned before sending on, so an end line that came during the data is known when the file
    // finishes. A raw Send has an empty marker and gets 0 here.
    int r1 = LineScan(t, t->nRxLen, t->pRxBuffer.get());
    int r2 = KsSendFile(t, &t->nTickCounter);
    // KsSendFile may have stopped the operation with error 15; its state must not be touched then.
    if (!KsOperationRunning(t)) return;
    if (r2 == 0 || !t->transfer.pCurrentFile) {
        if (EndOfSendFile(t)) {
            t->nRetryCounter = 0;
            t->nEchoPos = 0;
            if (r1 == 0)
                t->nOperatingState = OS_END_SEND;
            else
                EndSend(t, OS_SEND_FILE);
        }
    } else if (r1 != 0) {
        // The task reported its end while file data was still waiting, so the transfer has failed.
        EndSendError(t, OS_SEND_FILE);
    }
    if (t->transfer.sel.bKeepSendingOnRx && t->nRxLen > 0) t->nTickCounter = 0;
}

void OnEndSend(Terminal* t, bool bTick) {
    if (!bTick) {
        if (LineScan(t, t->nRxLen, t->pRxBuffer.get())) EndSend(t, OS_END_SEND);
        return;
    }
    int T = TimeOutFactor(t);
    if (++t->nTickCounter <= 8 * T) return;
    // With factor 4 a round lasts 33 ticks. The first seven repeat the end-of-file bytes on a
    // serial line, in case they were lost; the eighth gives up with error 27.
    if (++t->nRetryCounter < 2 * T) {
        t->nTickCounter = 0;
        if (!IsTelnet(t)) {
            if (!TransmitIdle(t)) ReleaseXoff(t);
            Send(t, END_OF_FILE);
        }
        return;
    }
    EnterNextPrompt(t);
    PostTerminalError(t, 27, 0);
}

// Works like OnUserPrompt, but what it sends at the prompt is SD_RESTORE, and a stuck serial port
// is also reset.
void OnNextPrompt(Terminal* t, bool bTick) {
    if (!bTick) {
        t->bPromptSeen = PromptScan(t->bPromptSeen, t->nRxLen, t->pRxBuffer.get());
        return;
    }
    int T = TimeOutFactor(t);
    if (++t->nTickCounter <= T) return;
    if (t->bPromptSeen) {
        t->bPromptSeen = 0;
        t->nOperatingState = OS_SEND_SD_COMMAND;
        t->nEchoPos = 0;
        t->nTickCounter = 0;
        t->nRxLen = 0;
        // Replaces the end text, since CompareEcho checks against the command line.
        SetCommandLine(t, SD_RESTORE);
        KsSendData(t, t->szCommandLine, t->nCommandLen);
        return;
    }
    if (++t->nRetryCounter > 2 * T) return Fail(t, 28);
    t->nTickCounter = 0;
    if (TransmitIdle(t)) {
        Send(t, WAKE_UP);
    } else if (!IsTelnet(t)) {
        ResetPort(t);
        ReleaseXoff(t);
    }
}

void OnSendSdCommand(Terminal* t, bool bTick) {
    if (bTick) {
        if (++t->nTickCounter > 2 * TimeOutFactor(t)) Fail(t, 29);
        return;
    }
    // The counter is not reset by matching characters, so the whole echo must arrive within one
    // limit, unlike that of the first command.
    Echo echo = CompareEcho(t, t->pRxBuffer.get(), t->nRxLen, false);
    if (echo == Echo::Mismatch) return Fail(t, 30);
    if (echo == Echo::Incomplete) return;
    t->nOperatingState = OS_END_SD_COMMAND;
    t->nTickCounter = 0;
    Send(t, END_OF_LINE);
}

void OnEndSdCommand(Terminal* t, bool bTick) {
    if (bTick) {
        if (++t->nTickCounter <= TimeOutFactor(t)) return;
        StopOperating(t);
        // A receive that fell silent earlier left 5 here. Error 31 follows if the shell stays
        // silent too; if it answers, the loop below reports the missing end text instead.
        if (t->nDeferredError == 5) PostTerminalError(t, 31, 0);
        return;
    }
    for (int i = 0; i < t->nRxLen; ++i) {
        if (IsSkippedByte(t->pRxBuffer[i])) continue;
        StopOperating(t);
        // The device is back; a receive that missed its end text must not pass as done.
        if (t->nDeferredError == 5) PostTerminalError(t, ERR_GET_END_NOT_SEEN, 0);
        return;
    }
}

// The line being received is the shell's prompt: a path or "*" ending in '>' or '*', with no
// blank in it (an output row that merely ends in '>' has blanks).
bool PromptLineBack(const Terminal* t) {
    int n = t->nScanLineLen;
    // Blanks behind the prompt do not count: "/H0/> " is judged as "/H0/>".
    while (n > 0 && t->szScanLine[n - 1] == ' ')
        --n;
    if (n == 0 || (t->szScanLine[n - 1] != '>' && t->szScanLine[n - 1] != '*')) return false;
    return std::memchr(t->szScanLine, ' ', static_cast<std::size_t>(n)) == nullptr;
}

void OnShellOutput(Terminal* t, bool bTick) {
    if (!bTick) {
        if (t->nRxLen <= 0) return;
        t->nQuietCounter = 0;
        // Called to collect the current line in szScanLine; its result is not needed, as the end
        // marker is empty.
        LineScan(t, t->nRxLen, t->pRxBuffer.get());
        if (PromptLineBack(t)) StopOperating(t);
        return;
    }
    // Ends the step when no prompt is recognised: with factor 4, on the fifth tick without output
    // while the transmitter is idle.
    if (TransmitIdle(t) && ++t->nQuietCounter > TimeOutFactor(t)) StopOperating(t);
}

void OnReadToFile(Terminal* t, bool bTick) {
    if (bTick) {
        if (++t->nTickCounter <= 2 * TimeOutFactor(t)) return;
        // The partial data is kept. It must be flushed first, because FinishGet closes the file
        // without emptying the buffer.
        FlushGet(t, 0);
        FinishGet(t);
        // Held back until OnEndSdCommand knows whether the shell still answers.
        t->nDeferredError = 5;
        t->nOperatingState = OS_GET_NEXT_PROMPT;
        t->nRetryCounter = 0;
        Send(t, ATTENTION);
        return;
    }
    // A pass of the transmit side alone is no sign of the file's data.
    if (t->nRxLen <= 0) return;
    t->nTickCounter = 0;
    if (ReadToFile(t, t->pRxBuffer.get(), t->nRxLen)) {
        t->nOperatingState = OS_GET_NEXT_PROMPT;
        t->nRetryCounter = 0;
        Send(t, ATTENTION);
    }
}

} // namespace

// The start trigger is neither tick nor chunk, so apart from a raw Send an operation is merely
// prepared here and moves with the next event. A requested abort is carried out before the handler
// gets the trigger.
void KsOperatingCommand(Terminal* t, UINT uTrigger) {
    if (uTrigger == WM_COMMAND) {
        Start(t);
        if (!KsOperationRunning(t)) return;
    }
    if (t->bAbortRequest) {
        StopOperating(t);
        ResetPort(t);
        t->bAbortRequest = false;
        return;
    }
    bool bTick = uTrigger == WM_TIMER_TICK;
    bool bChunk = uTrigger == WM_SERIAL_EVENT;
    switch (t->nOperatingState) {
    case OS_WAIT_FOR_CLEAN_PORT:
        if (bTick || bChunk) OnCleanPort(t, bTick);
        break;
    case OS_GET_USER_PROMPT:
        if (bTick || bChunk) OnUserPrompt(t, bTick);
        break;
    case OS_SEND_COMMAND:
        if (bTick || bChunk) OnSendCommand(t, bTick);
        break;
    case OS_END_COMMAND:
        if (bTick || bChunk) OnEndCommand(t, bTick);
        break;
    case OS_SEND_FILE: OnSendFile(t, uTrigger); break;
    case OS_END_SEND:
        if (bTick || bChunk) OnEndSend(t, bTick);
        break;
    case OS_GET_NEXT_PROMPT:
        if (bTick || bChunk) OnNextPrompt(t, bTick);
        break;
    case OS_SEND_SD_COMMAND:
        if (bTick || bChunk) OnSendSdCommand(t, bTick);
        break;
    case OS_END_SD_COMMAND:
        if (bTick || bChunk) OnEndSdCommand(t, bTick);
        break;
    case OS_READ_TO_FILE:
        if (bTick || bChunk) OnReadToFile(t, bTick);
        break;
    case OS_SHELL_OUTPUT:
        if (bTick || bChunk) OnShellOutput(t, bTick);
        break;
    default: Fail(t, 12); break;
    }
}

int KsStartOperation(Terminal* t, int nCommand, const FileSelection* pSelection,
                     const char* szArgument) {
    if (KsOperationRunning(t)) return 0;
    if (nCommand == CMD_SEND || nCommand == CMD_LOAD || nCommand == CMD_RECEIVE) {
        t->bAbortRequest = false;
        // A null selection keeps the one already stored in the terminal.
        if (pSelection) TakeFileSelection(t, *pSelection);
    }
    std::snprintf(t->szArgument, sizeof t->szArgument, "%s", szArgument ? szArgument : "");
    t->nCommand = nCommand;
    KsOperatingCommand(t, WM_COMMAND);
    // Means started, not succeeded: the operation may already have ended with an error in Start.
    return 1;
}

void KsEngineChunk(Terminal* t) {
    if (KsOperationRunning(t)) KsOperatingCommand(t, WM_SERIAL_EVENT);
}

void KsEngineTransmitDone(Terminal* t) {
    if (!KsOperationRunning(t)) return;
    // The transmit side runs the handlers as an empty chunk. With the old length they would
    // evaluate the bytes of the last chunk a second time.
    int nSaved = t->nRxLen;
    t->nRxLen = 0;
    KsOperatingCommand(t, WM_SERIAL_EVENT);
    t->nRxLen = nSaved;
}

void KsEngineTick(Terminal* t) {
    if (KsOperationRunning(t)) KsOperatingCommand(t, WM_TIMER_TICK);
}

void KsAbortOperation(Terminal* t) {
    // Just a request; KsOperatingCommand stops the operation at its next trigger.
    if (KsOperationRunning(t)) t->bAbortRequest = true;
    // "&Abort!" ends a running command file too.
    KsAbortCommandFile(t);
}

bool KsOperationRunning(const Terminal* t) {
    return (t->nEngineFlags & ENGINE_FILE_OPERATION) != 0;
}

void StartOperatingTick(Terminal* t) {
    if (t->hWnd) SubscribeTicks(t->hWnd, TICK_ENGINE, 0);
    t->bEngineTick = true;
}

void StopOperating(Terminal* t) {
    // Cleared first, so whatever is called below finds no operation running.
    t->nEngineFlags &= ~ENGINE_FILE_OPERATION;
    if (t->hWnd) UnsubscribeTicks(t->hWnd, TICK_ENGINE);
    t->bEngineTick = false;
    EndFileTransfer(t);
    SetField(t, t->nStatusTransferA, "");
    SetField(t, t->nStatusTransferB, "");
    if (t->nStatusProgress >= 0)
        SetStatusProgressMax(&t->statusBar, t->nStatusProgress, 0, SBS_HIDDEN);
    SetField(t, t->nStatusServer, t->szServerText);
    // A running command file keeps the terminal busy between its steps and takes the end
    // of its step's operation from here.
    UpdateTerminalMenus(t, (t->nEngineFlags & ENGINE_BATCH) ? MF_GRAYED : MF_ENABLED);
    KsCommandFileOperationEnded(t);
}

// Judges whether the output so far ends in a prompt. A chunk ending in "> " sets the mark, further
// blanks keep it, and any other byte after it clears it. An empty chunk changes nothing.
int PromptScan(int bPromptSeen, int nCount, const char* pBytes) {
    if (nCount <= 0) return bPromptSeen;
    if (!bPromptSeen) {
        int i = nCount - 1;
        while (i > 0 && pBytes[i] == ' ')
            --i;
        return pBytes[i] == '*' || pBytes[i] == '>' ? 1 : 0;
    }
    for (int i = 0; i < nCount; ++i)
        if (pBytes[i] != ' ') return 0;
    return 1;
}

int LineScan(Terminal* t, int nCount, const char* pBytes) {
    int nResult = 0;
    constexpr int SCAN_LINE_MAX = static_cast<int>(sizeof t->szScanLine) - 1;
    for (int i = 0; i < nCount; ++i) {
        char c = pBytes[i];
        if (c == 0) continue;
        bool bEnded = c == '\r' || c == '\n';
        if (!bEnded) {
            t->szScanLine[t->nScanLineLen++] = c;
            // A line that fills the buffer is treated as ended, which leaves room for the final 0.
            bEnded = t->nScanLineLen >= SCAN_LINE_MAX;
        }
        if (!bEnded) continue;
        t->szScanLine[t->nScanLineLen] = 0;
        // The first hit in a chunk wins, and its line is copied for TermiCheck. Later lines are
        // still collected but no longer change the result.
        if (t->nScanLineLen > 0 && nResult == 0 && t->szEndMarker[0]) {
            if (FindNoCase(t->szScanLine, t->szEndMarker))
                nResult = 1;
            else if (FindNoCase(t->szScanLine, TASK_ERROR))
                nResult = 2;
            if (nResult)
                std::snprintf(t->szMessageLine, sizeof t->szMessageLine, "%s", t->szScanLine);
        }
        t->nScanLineLen = 0;
    }
    return nResult;
}

// Returns 1 for the plain end text, 2 for one with an error number and 0 for anything else.
int TermiCheck(const char* szLine, const char* szEndMarker, const char* szEndText) {
    if (FindNoCase(szLine, szEndText)) return 1;
    const char* pMarker = FindNoCase(szLine, szEndMarker);
    if (!pMarker) return 0;
    const char* pBetween = pMarker + std::strlen(szEndMarker);
    const char* pTermi = FindNoCase(pBetween, " (TERMI");
    // A termination that carries an error number: " [hhhh]" between marker and " (TERMI".
    if (!pTermi || pTermi - pBetween != 7) return 0;
    // In "Cp01: [0A1F] (TERMI" the part behind the marker has the blank at 0, the brackets at 1
    // and 6 and the digits at 2 to 5, which makes the 7 characters required above.
    if (pBetween[0] != ' ' || pBetween[1] != '[' || pBetween[6] != ']') return 0;
    for (int i = 2; i < 6; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(pBetween[i]))) return 0;
    return 2;
}

void EndSend(Terminal* t, int nState) {
    if (TermiCheck(t->szMessageLine, t->szEndMarker, t->szCommandLine) == 0)
        return EndSendError(t, nState);
    --t->nRemainingFiles;
    // Load has sent its files under one command, so its end line finishes the operation whatever
    // the count.
    if (t->nRemainingFiles <= 0 || t->nCommand != CMD_SEND) {
        t->nOperatingState = OS_GET_NEXT_PROMPT;
        t->nTickCounter = 0;
        t->nRetryCounter = 0;
        Send(t, ATTENTION);
    } else {
        // Each further file of a Send is a COPY task of its own.
        CopyCommand(t, "");
        t->nOperatingState = OS_GET_USER_PROMPT;
        t->nCommandLen = static_cast<int>(std::strlen(t->szCommandLine));
        t->nEchoPos = 0;
        t->nTickCounter = 0;
        t->nRetryCounter = 0;
        t->nScanLineLen = 0;
        Send(t, WAKE_UP);
    }
    t->bPromptSeen = 0;
}

void EndSendError(Terminal* t, int nState) {
    t->nTickCounter = 0;
    t->nRetryCounter = 0;
    // Gives up the files not yet sent. No attention byte goes out here; OnNextPrompt wakes the
    // shell if no prompt shows up.
    t->nRemainingFiles = 1;
    t->nOperatingState = OS_GET_NEXT_PROMPT;
    t->bPromptSeen = 0;
    // The detail is the state in which the end line came, OS_SEND_FILE or OS_END_SEND.
    PostTerminalError(t, 26, nState);
}
