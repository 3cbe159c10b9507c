/*
 * Runs one thread that turns signalled port events into window messages, plus the calls that
 * start, command and stop it. Commands pass through a single shared block guarded by two events:
 * the caller fills it, signals the watcher and blocks until the reply event. The port tables are
 * local to the thread, so adding or removing a port has to go through a command. StartWatcher must
 * succeed before commands can be answered.
 */
#include "serial/watcher.h"

#include <new>

#include "app/errors.h"
#include "app/resources.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "terminal/terminal.h"

HEVENT hCommandEvent = nullptr;
HEVENT hCommandResponseEvent = nullptr;
HTHREAD hWatchThread = nullptr;
std::uint32_t dwWatchThreadId = 0;
CRITICAL_SECTION csThreadCommand;

namespace {

// The command block: written by SendThreadCommand before hCommandEvent is set, read by
// the watcher after it has been signalled; the response travels back the same way.
struct ThreadCommand {
    int nCommand;
    HEVENT hEvent;
    Terminal* pTerminal;
    int nResponse;
};
ThreadCommand g_command;
bool g_bFailAllocation = false;
std::uint32_t g_nEventCounter = 0;

} // namespace

// Read only as the thread starts, so it has to be set before StartWatcher to affect that thread.
void SetWatcherAllocationFailure(bool bFail) {
    g_bFailAllocation = bFail;
}

std::uint32_t CommWatchThread(void*) {
    HEVENT* phEvents = g_bFailAllocation ? nullptr : new (std::nothrow) HEVENT[WATCH_TABLE_LEN];
    HWND* phWindows = g_bFailAllocation ? nullptr : new (std::nothrow) HWND[WATCH_TABLE_LEN];
    void** phPorts = g_bFailAllocation ? nullptr : new (std::nothrow) void*[WATCH_TABLE_LEN];
    bool bTables = phEvents && phWindows && phPorts;
    HEVENT hSingle = nullptr;
    int nCapacity = WATCH_TABLE_LEN;
    // If one table is missing, all are dropped and a one-entry table on the stack takes over. The
    // thread can then still answer commands, but has no room for a port.
    if (!bTables) {
        delete[] phEvents;
        delete[] phWindows;
        delete[] phPorts;
        phEvents = &hSingle;
        phWindows = nullptr;
        phPorts = nullptr;
        nCapacity = 1;
    }
    // Slot 0 belongs to the command event; ports use slots 1 to n - 1, so a full table of 15 holds
    // 14 ports.
    phEvents[0] = hCommandEvent;
    int n = 1;
    bool bRunning = true;
    while (bRunning && n >= 1 && n <= nCapacity) {
        std::uint32_t dwWait = WaitForAnyEvent(phEvents, n, INFINITE_WAIT);
        if (dwWait == WAIT_OBJECT_0) {
            ThreadCommand& c = g_command;
            switch (c.nCommand) {
            case CTC_NOP: c.nResponse = 2; break;
            case CTC_TERMI:
                c.nResponse = 2;
                bRunning = false;
                break;
            case CTC_NEWCOM:
                if (bTables && n < nCapacity) {
                    phEvents[n] = c.hEvent;
                    // Window and port are copied here and the Terminal pointer is not kept, so a
                    // later change to either goes unnoticed until the port is removed and added
                    // again.
                    phWindows[n] = c.pTerminal ? c.pTerminal->hWnd : nullptr;
                    phPorts[n] = c.pTerminal ? c.pTerminal->hPort : nullptr;
                    ++n;
                    c.nResponse = 2;
                } else {
                    c.nResponse = 1;
                }
                break;
            case CTC_DELCOM: {
                c.nResponse = 1;
                for (int i = 1; i < n; ++i) {
                    if (phEvents[i] != c.hEvent) continue;
                    // Closes the gap in all three tables alike, since the wait covers the first n
                    // entries and an index must mean the same port in each. With n = 4 and i = 2,
                    // slot 3 moves to slot 2 and n becomes 3.
                    for (int j = i; j < n - 1; ++j) {
                        phEvents[j] = phEvents[j + 1];
                        phWindows[j] = phWindows[j + 1];
                        phPorts[j] = phPorts[j + 1];
                    }
                    --n;
                    c.nResponse = 2;
                    break;
                }
                break;
            }
            case CTC_CHECK: c.nResponse = bTables ? 2 : 1; break;
            default: c.nResponse = 3; break;
            }
            SetEvent(hCommandResponseEvent);
        } else if (dwWait > WAIT_OBJECT_0 &&
                   dwWait < WAIT_OBJECT_0 + static_cast<std::uint32_t>(n)) {
            int i = static_cast<int>(dwWait - WAIT_OBJECT_0);
            // Reset before posting, so that a signal raised in response to the message is not
            // wiped out.
            ResetEvent(phEvents[i]);
            ++g_nEventCounter;
            PostMessage(phWindows[i], WM_SERIAL_EVENT, g_nEventCounter,
                        reinterpret_cast<LPARAM>(phPorts[i]));
        }
    }
    if (n < 1 || n > nCapacity) StringBox(nullptr, 61756, "", MB_ICONEXCLAMATION);
    // Without the tables phEvents points at hSingle on the stack, which must not be deleted.
    if (bTables) {
        delete[] phEvents;
        delete[] phWindows;
        delete[] phPorts;
    }
    return 0;
}

int SendThreadCommand(int nCommand, HEVENT hEvent, Terminal* pTerminal) {
    // Without the thread nobody would ever answer.
    if (!hWatchThread) {
        StringBox(nullptr, 61755, nullptr, MB_ICONEXCLAMATION);
        return 0;
    }
    EnterCriticalSection(&csThreadCommand);
    // The response starts at 0, a value no command handler writes, so 0 afterwards means
    // unanswered.
    g_command = {nCommand, hEvent, pTerminal, 0};
    SetEvent(hCommandEvent);
    WaitForEvent(hCommandResponseEvent, INFINITE_WAIT);
    // Copied while the lock is held, because the next caller overwrites the block.
    int nResponse = g_command.nResponse;
    LeaveCriticalSection(&csThreadCommand);
    if (nResponse == 0) StringBox(nullptr, 61755, nullptr, MB_ICONEXCLAMATION);
    return nResponse;
}

bool StartWatcher() {
    // The events outlive a stopped watcher; a new start (tests start several) replaces them.
    CloseEvent(hCommandEvent);
    CloseEvent(hCommandResponseEvent);
    hCommandResponseEvent = nullptr;
    hCommandEvent = CreateEvent(false, false);
    if (!hCommandEvent) {
        SystemErrorBox(nullptr, 61864);
        return false;
    }
    hCommandResponseEvent = CreateEvent(false, false);
    if (!hCommandResponseEvent) {
        SystemErrorBox(nullptr, 61865);
        return false;
    }
    // Both events must exist by now, as the thread copies hCommandEvent into its table once, at
    // its start.
    hWatchThread = CreateThread(CommWatchThread, nullptr, &dwWatchThreadId);
    if (!hWatchThread) {
        SystemErrorBox(nullptr, 61866);
        return false;
    }
    InitializeCriticalSection(&csThreadCommand);
    return true;
}

void StopWatcher() {
    if (SendThreadCommand(CTC_TERMI, nullptr, nullptr) != 2)
        StringBox(nullptr, 61870, nullptr, MB_ICONEXCLAMATION);
    if (WaitForThread(hWatchThread, 2000) != WAIT_OBJECT_0)
        StringBox(nullptr, 61871, nullptr, MB_ICONEXCLAMATION);
    CloseThread(hWatchThread);
    // A null handle makes later SendThreadCommand calls return before they touch the deleted lock.
    hWatchThread = nullptr;
    DeleteCriticalSection(&csThreadCommand);
}
