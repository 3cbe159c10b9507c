// Threads and synchronisation: event objects (auto- or manual-reset) that can be waited
// for together, a lock, and threads that can be waited for with a time limit.
#pragma once

#include <cstdint>

struct KsEventTag;
struct KsThreadTag;
using HEVENT = KsEventTag*;
using HTHREAD = KsThreadTag*;

constexpr std::uint32_t WAIT_OBJECT_0 = 0;
constexpr std::uint32_t WAIT_TIMEOUT = 258;
constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFF;
constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFF;

// Returns null when the system refuses (errno set).
HEVENT CreateEvent(bool bManualReset, bool bInitialState);
void CloseEvent(HEVENT hEvent);
void SetEvent(HEVENT hEvent);
void ResetEvent(HEVENT hEvent);
// Waits until any of the events is signalled; an auto-reset event is reset by the wait that
// returns it. Returns WAIT_OBJECT_0 + index, WAIT_TIMEOUT or WAIT_FAILED.
std::uint32_t WaitForAnyEvent(const HEVENT* phEvents, int nCount, std::uint32_t dwMilliseconds);
std::uint32_t WaitForEvent(HEVENT hEvent, std::uint32_t dwMilliseconds);

// For the platform's own I/O services: an operation whose completion a wait on the event
// drives, as an overlapped operation completes a Windows event. Before each poll the
// waiting thread calls pfnStep with the poll result of the descriptor it asked for last
// (0 the first time or after a time-out); pfnStep returns true when the operation has
// completed, and the event is then set; otherwise it names the descriptor (-1: none), poll
// events and time-out in milliseconds (-1: none) to wait for next; hang-up and error are
// reported for the descriptor whatever the events. pfnStep runs under the
// event's lock, so ClearEventSource waits for a running step and no step runs after it.
// KickEventSource makes a waiting thread ask pfnStep again after its state changed.
using EventStepProc = bool (*)(void* pContext, short nRevents, int* pnFd, short* pnEvents,
                               int* pnTimeout);
void SetEventSource(HEVENT hEvent, EventStepProc pfnStep, void* pContext);
void ClearEventSource(HEVENT hEvent);
void KickEventSource(HEVENT hEvent);

using ThreadProc = std::uint32_t (*)(void* pParam);
// Starts a thread; returns null when the system refuses.
HTHREAD CreateThread(ThreadProc pfnProc, void* pParam, std::uint32_t* pdwThreadId);
// WAIT_OBJECT_0 when the thread has ended, WAIT_TIMEOUT otherwise.
std::uint32_t WaitForThread(HTHREAD hThread, std::uint32_t dwMilliseconds);
// Releases the handle; a thread still running is detached.
void CloseThread(HTHREAD hThread);

struct CRITICAL_SECTION {
    void* pImpl = nullptr;
};
void InitializeCriticalSection(CRITICAL_SECTION* pcs);
void EnterCriticalSection(CRITICAL_SECTION* pcs);
void LeaveCriticalSection(CRITICAL_SECTION* pcs);
void DeleteCriticalSection(CRITICAL_SECTION* pcs);
