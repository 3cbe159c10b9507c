/*
 * Gives both transports their clock, stop handling, waiting and logging. InstallStopSignals has to
 * run before the first WaitEvents, because it fills the signal mask that ppoll uses. The handler
 * only sets a flag, which the transport loop reads through StopRequested after each wait.
 */
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "transport.h"

namespace orvex {

namespace {

volatile std::sig_atomic_t gStop = 0;
sigset_t gWaitMask;

void OnStop(int) {
    gStop = 1;
}

} // namespace

int64_t NowMs() {
    timespec ts{};
    // The monotonic clock keeps wake times valid when the wall clock is set.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The signals stay blocked except inside ppoll, so a stop cannot slip in between the check
// of the flag and the wait.
void InstallStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Writing to a closed connection then fails with an error instead of killing the process.
    signal(SIGPIPE, SIG_IGN);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    // Saves the previous mask; removing both signals from that copy lets them in during ppoll.
    sigprocmask(SIG_BLOCK, &block, &gWaitMask);
    sigdelset(&gWaitMask, SIGINT);
    sigdelset(&gWaitMask, SIGTERM);
}

bool StopRequested() {
    return gStop != 0;
}

bool WaitEvents(pollfd* fds, nfds_t count, int64_t wakeMs) {
    timespec limit{};
    timespec* timeout = nullptr;
    if (wakeMs >= 0) {
        // A deadline 1345 ms ahead becomes 1 s and 345000000 ns; one already past polls without
        // blocking.
        int64_t wait = wakeMs - NowMs();
        if (wait < 0) wait = 0;
        limit.tv_sec = static_cast<time_t>(wait / 1000);
        limit.tv_nsec = static_cast<long>(wait % 1000) * 1000000;
        timeout = &limit;
    }
    if (ppoll(fds, count, timeout, &gWaitMask) < 0) {
        if (errno == EINTR) {
            // An interrupted ppoll does not set revents, so they are cleared to report no events.
            for (nfds_t i = 0; i < count; ++i)
                fds[i].revents = 0;
            return true;
        }
        std::perror("orvex-sim: poll");
        return false;
    }
    return true;
}

void Log(const RunOptions& options, const char* fmt, ...) {
    if (!options.bVerbose) return;
    va_list args;
    va_start(args, fmt);
    std::fputs("orvex-sim: ", stderr);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    va_end(args);
}

void LogShell(const RunOptions& options, Shell& shell, const char* where) {
    auto& lines = shell.ExecutedLines();
    // The queue is emptied even when Log prints nothing, so it cannot grow over a long session.
    while (!lines.empty()) {
        Log(options, "%s: %s", where, lines.front().c_str());
        lines.pop_front();
    }
}

} // namespace orvex
