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
