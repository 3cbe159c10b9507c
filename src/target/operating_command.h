// KsOperatingCommand: the per-terminal state machine that drives the target's Orvex shell.
// It waits for a quiet line, wakes the shell and waits for its prompt, sends a command line
// and checks its echo, streams a file or stores the target's output, recognises the end of
// the target task and finally restores the target's terminal device with "SD /TY 33".
// Three triggers drive it, all on the main thread: the start, a received chunk (or the end
// of a transmission), and a 100 ms tick. Every timeout counts ticks scaled by the
// terminal's TIME_OUT_FACTOR; failures become error codes through PostTerminalError.
//
// Entry points for the terminal window and the connection path:
// - KsStartOperation: start command 140/141/142 with a selection, 250..263 and 40014 with
//   the marked text, 280 through KsStartBaudCommand (target_commands.h).
// - KsEngineChunk: the receive path calls it after every pass while the operation-running
//   bit is set, with the pass's bytes in pRxBuffer and their number in nRxLen (Telnet data
//   already filtered); not while the COM server has a client.
// - KsEngineTransmitDone: the transmit path has room again (serial TX empty, Telnet
//   FD_WRITE, also the self-posted one); lets a send push more of its file.
// - KsEngineTick: WM_TIMER_TICK with bit TICK_ENGINE.
// - KsAbortOperation: command 40011 "&Abort!".
#pragma once

#include "platform/wintypes.h"
#include "target/file_transfer.h"

struct Terminal;

// States (nOperatingState).
constexpr int OS_WAIT_FOR_CLEAN_PORT = 1;
constexpr int OS_GET_USER_PROMPT = 2;
constexpr int OS_SEND_COMMAND = 3;
constexpr int OS_END_COMMAND = 4;
constexpr int OS_SEND_FILE = 5;
constexpr int OS_END_SEND = 6;
constexpr int OS_GET_NEXT_PROMPT = 7;
constexpr int OS_SEND_SD_COMMAND = 8;
constexpr int OS_END_SD_COMMAND = 9;
constexpr int OS_READ_TO_FILE = 10;
// A command file's shell line: its output runs until the prompt is back or the line is quiet.
constexpr int OS_SHELL_OUTPUT = 11;

// Command ids the engine runs.
constexpr int CMD_SEND = 140;
constexpr int CMD_LOAD = 141;
constexpr int CMD_RECEIVE = 142;
constexpr int CMD_EXECUTE = 145;
constexpr int CMD_SET_TARGET_BAUD = 280;
constexpr int CMD_ABORT = 40011;
constexpr int CMD_CLOCKSET = 40014;

// A Receive whose end text never came, reported once the target's device is restored.
constexpr int ERR_GET_END_NOT_SEEN = 56;

// Connection operations the engine needs from the serial and Telnet layers; the connection
// path fills them in. A null entry: the terminal has no such operation.
struct EngineLinkOps {
    // Command 130 "Port &reset!" (Telnet: close and reopen); 1 when the link is open again.
    int (*pfnResetPort)(Terminal* t) = nullptr;
    // Releases a transmission held by a received XOFF (serial SETXON).
    void (*pfnReleaseXoff)(Terminal* t) = nullptr;
};
extern EngineLinkOps engineLinkOps;

// The engine's triggers: WM_COMMAND (start the operation stored in nCommand),
// WM_SERIAL_EVENT (a pass of the receive and transmit path, bytes in pRxBuffer/nRxLen),
// WM_TIMER_TICK (one tick of bit TICK_ENGINE).
void KsOperatingCommand(Terminal* t, UINT uTrigger);

// Starts command nCommand; pSelection for Send, Load and Receive, szArgument (may be null)
// for the Orvex menu commands. The file commands clear a pending abort first. Returns 1
// when the operation started, 0 when one is already running.
int KsStartOperation(Terminal* t, int nCommand, const FileSelection* pSelection,
                     const char* szArgument);
void KsEngineChunk(Terminal* t);
void KsEngineTransmitDone(Terminal* t);
void KsEngineTick(Terminal* t);
void KsAbortOperation(Terminal* t);
// True while an operation runs (bit ENGINE_FILE_OPERATION).
bool KsOperationRunning(const Terminal* t);

void StartOperatingTick(Terminal* t);
void StopOperating(Terminal* t);

// Prompt recognition over one chunk; returns the new prompt-seen value.
int PromptScan(int bPromptSeen, int nCount, const char* pBytes);
// Assembles received lines; 1 when a line held the end marker, 2 when it held "--??--:".
int LineScan(Terminal* t, int nCount, const char* pBytes);
// 1 termination, 2 termination carrying an error number "[hhhh]", 0 neither.
int TermiCheck(const char* szLine, const char* szEndMarker, const char* szEndText);
void EndSend(Terminal* t, int nState);
void EndSendError(Terminal* t, int nState);
