#include "platform/thread.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

// An event is an eventfd holding 0 (clear) or 1 (set), so that waits can be combined with
// poll. Manual-reset events stay readable until reset; an auto-reset event is consumed by
// the wait that reports it. An event may carry a source (see SetEventSource) with a second
// eventfd that wakes a waiting thread when the source's state changed.
struct KsEventTag {
    int fd = -1;
    bool bManualReset = false;
    std::mutex mutex;
    EventStepProc pfnStep = nullptr;
    void* pContext = nullptr;
    int nKickFd = -1;
};

HEVENT CreateEvent(bool bManualReset, bool bInitialState) {
    int fd = eventfd(bInitialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return nullptr;
    // The kick descriptor exists from the start: a waiter that is already polling must see
    // a source attached later.
    int nKickFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto* pEvent = nKickFd < 0 ? nullptr : new (std::nothrow) KsEventTag;
    if (!pEvent) {
        int nError = nKickFd < 0 ? errno : ENOMEM;
        close(fd);
        if (nKickFd >= 0) close(nKickFd);
        errno = nError;
        return nullptr;
    }
    pEvent->fd = fd;
    pEvent->nKickFd = nKickFd;
    pEvent->bManualReset = bManualReset;
    return pEvent;
}

void CloseEvent(HEVENT hEvent) {
    if (!hEvent) return;
    close(hEvent->fd);
    close(hEvent->nKickFd);
    delete hEvent;
}

static void DrainFd(int fd) {
    eventfd_t v;
    while (eventfd_read(fd, &v) == 0) {
    }
}

void SetEvent(HEVENT hEvent) {
    // Keep the counter at one however often it is set: drain first, then add one.
    // Only the owner of the event sets it, so the two steps need no lock.
    DrainFd(hEvent->fd);
    eventfd_write(hEvent->fd, 1);
}

void ResetEvent(HEVENT hEvent) {
    DrainFd(hEvent->fd);
}

void SetEventSource(HEVENT hEvent, EventStepProc pfnStep, void* pContext) {
    std::lock_guard<std::mutex> lock(hEvent->mutex);
    hEvent->pfnStep = pfnStep;
    hEvent->pContext = pContext;
    eventfd_write(hEvent->nKickFd, 1);
}

void ClearEventSource(HEVENT hEvent) {
    std::lock_guard<std::mutex> lock(hEvent->mutex);
    hEvent->pfnStep = nullptr;
    hEvent->pContext = nullptr;
    // Wake a waiter that may still poll the source's descriptor.
    eventfd_write(hEvent->nKickFd, 1);
}

void KickEventSource(HEVENT hEvent) {
    eventfd_write(hEvent->nKickFd, 1);
}

std::uint32_t WaitForAnyEvent(const HEVENT* phEvents, int nCount, std::uint32_t dwMilliseconds) {
    if (nCount <= 0) return WAIT_FAILED;
    std::vector<pollfd> fds;
    // fds holds the events, then their kick descriptors, then the sources' descriptors.
    // Per event: position in fds of its source's descriptor (-1 when none), and the poll
    // result of that descriptor for the source's next step.
    std::vector<int> sourceAt(static_cast<std::size_t>(nCount));
    std::vector<short> revents(static_cast<std::size_t>(nCount), 0);
    auto tStart = std::chrono::steady_clock::now();
    for (;;) {
        fds.clear();
        for (int i = 0; i < nCount; ++i)
            fds.push_back({phEvents[i]->fd, POLLIN, 0});
        for (int i = 0; i < nCount; ++i)
            fds.push_back({phEvents[i]->nKickFd, POLLIN, 0});
        int nStepTimeout = -1;
        for (int i = 0; i < nCount; ++i) {
            HEVENT hEvent = phEvents[i];
            sourceAt[i] = -1;
            std::lock_guard<std::mutex> lock(hEvent->mutex);
            if (!hEvent->pfnStep) continue;
            int fd = -1;
            short nEvents = 0;
            int nTimeout = -1;
            if (hEvent->pfnStep(hEvent->pContext, revents[i], &fd, &nEvents, &nTimeout)) {
                SetEvent(hEvent);
            } else {
                if (fd >= 0) {
                    sourceAt[i] = static_cast<int>(fds.size());
                    fds.push_back({fd, nEvents, 0});
                }
                if (nTimeout >= 0 && (nStepTimeout < 0 || nTimeout < nStepTimeout))
                    nStepTimeout = nTimeout;
            }
            revents[i] = 0;
        }
        int nTimeout = -1;
        bool bCallerTimeout = false;
        if (dwMilliseconds != INFINITE_WAIT) {
            auto nElapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - tStart)
                                .count();
            nTimeout = nElapsed >= dwMilliseconds ? 0 : static_cast<int>(dwMilliseconds - nElapsed);
            bCallerTimeout = true;
        }
        if (nStepTimeout >= 0 && (nTimeout < 0 || nStepTimeout < nTimeout)) {
            nTimeout = nStepTimeout;
            bCallerTimeout = false;
        }
        int rc = poll(fds.data(), fds.size(), nTimeout);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return WAIT_FAILED;
        }
        if (rc == 0) {
            if (bCallerTimeout) return WAIT_TIMEOUT;
            continue;
        }
        for (int i = 0; i < nCount; ++i) {
            if (fds[nCount + i].revents & POLLIN) DrainFd(fds[nCount + i].fd);
            if (sourceAt[i] >= 0) revents[i] = fds[sourceAt[i]].revents;
        }
        for (int i = 0; i < nCount; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            if (phEvents[i]->bManualReset) return WAIT_OBJECT_0 + i;
            eventfd_t v;
            // Another waiter may have consumed it between poll and read: look again.
            if (eventfd_read(phEvents[i]->fd, &v) == 0) return WAIT_OBJECT_0 + i;
        }
    }
}

std::uint32_t WaitForEvent(HEVENT hEvent, std::uint32_t dwMilliseconds) {
    return WaitForAnyEvent(&hEvent, 1, dwMilliseconds);
}

struct KsThreadTag {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cvEnded;
    bool bEnded = false;
};

HTHREAD CreateThread(ThreadProc pfnProc, void* pParam, std::uint32_t* pdwThreadId) {
    static std::uint32_t nNextId = 1;
    auto* pThread = new (std::nothrow) KsThreadTag;
    if (!pThread) {
        errno = ENOMEM;
        return nullptr;
    }
    try {
        pThread->thread = std::thread([pThread, pfnProc, pParam] {
            pfnProc(pParam);
            std::lock_guard<std::mutex> lock(pThread->mutex);
            pThread->bEnded = true;
            pThread->cvEnded.notify_all();
        });
    } catch (const std::system_error& e) {
        delete pThread;
        errno = e.code().value();
        return nullptr;
    }
    if (pdwThreadId) *pdwThreadId = nNextId++;
    return pThread;
}

std::uint32_t WaitForThread(HTHREAD hThread, std::uint32_t dwMilliseconds) {
    std::unique_lock<std::mutex> lock(hThread->mutex);
    if (dwMilliseconds == INFINITE_WAIT) {
        hThread->cvEnded.wait(lock, [hThread] { return hThread->bEnded; });
    } else if (!hThread->cvEnded.wait_for(lock, std::chrono::milliseconds(dwMilliseconds),
                                          [hThread] { return hThread->bEnded; })) {
        return WAIT_TIMEOUT;
    }
    return WAIT_OBJECT_0;
}

void CloseThread(HTHREAD hThread) {
    if (!hThread) return;
    bool bEnded;
    {
        std::lock_guard<std::mutex> lock(hThread->mutex);
        bEnded = hThread->bEnded;
    }
    if (bEnded) {
        hThread->thread.join();
        delete hThread;
    } else {
        // The thread still uses its record; it is left to the process end.
        hThread->thread.detach();
    }
}

void InitializeCriticalSection(CRITICAL_SECTION* pcs) {
    pcs->pImpl = new std::recursive_mutex;
}
void EnterCriticalSection(CRITICAL_SECTION* pcs) {
    static_cast<std::recursive_mutex*>(pcs->pImpl)->lock();
}
void LeaveCriticalSection(CRITICAL_SECTION* pcs) {
    static_cast<std::recursive_mutex*>(pcs->pImpl)->unlock();
}
void DeleteCriticalSection(CRITICAL_SECTION* pcs) {
    delete static_cast<std::recursive_mutex*>(pcs->pImpl);
    pcs->pImpl = nullptr;
}
