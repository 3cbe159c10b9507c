// The event-watcher thread: it waits on the port events of all open serial terminals and
// posts WM_SERIAL_EVENT to the owning window. The main thread talks to it one command at
// a time through SendThreadCommand.
#pragma once

#include <cstdint>

#include "platform/thread.h"
#include "platform/wintypes.h"

constexpr int CTC_NOP = 0;
constexpr int CTC_TERMI = 1;
constexpr int CTC_NEWCOM = 2;
constexpr int CTC_DELCOM = 3;
constexpr int CTC_CHECK = 4;

// Handles the watcher waits on, its own command event included.
constexpr int WATCH_TABLE_LEN = 15;

constexpr UINT WM_SERIAL_EVENT = WM_APP + 1004;

struct Terminal;

extern HEVENT hCommandEvent;
extern HEVENT hCommandResponseEvent;
extern HTHREAD hWatchThread;
extern std::uint32_t dwWatchThreadId;
extern CRITICAL_SECTION csThreadCommand;

std::uint32_t CommWatchThread(void* pParam);
// Sends a command and waits for the answer: 2 done, 1 refused (table full, not found,
// no tables), 3 unknown command, 0 no answer.
int SendThreadCommand(int nCommand, HEVENT hEvent, Terminal* pTerminal);

// Start-up and shutdown of the watcher. StartWatcher returns false after showing why;
// StopWatcher terminates the thread and releases its handle and lock.
bool StartWatcher();
void StopWatcher();

// Makes the watcher's table allocation fail, so that tests can see CTC_CHECK answer 1.
void SetWatcherAllocationFailure(bool bFail);
