// The two ways the simulated target meets a terminal program: a new pty (the serial line)
// or a Telnet server on 127.0.0.1. Both run in the foreground until SIGINT or SIGTERM.
#pragma once

#include <poll.h>

#include <cstdint>

#include "shell.h"

namespace orvex {

struct RunOptions {
    ShellConfig shell;
    bool bVerbose = false;
};

// Prints the pty slave's path as the first line on stdout; returns the exit status.
int RunPty(const RunOptions& options);
// Listens on 127.0.0.1:port (0: a free port) and prints the port as the first line on stdout.
int RunTelnet(const RunOptions& options, int port);

// Shared by both transports.
int64_t NowMs();
// Blocks SIGINT and SIGTERM and makes them end the loop; WaitEvents lets them through.
void InstallStopSignals();
bool StopRequested();
// poll() until an event, wakeMs (-1: no limit) or a stop signal; false when poll failed.
bool WaitEvents(pollfd* fds, nfds_t count, int64_t wakeMs);
void LogShell(const RunOptions& options, Shell& shell, const char* where);
void Log(const RunOptions& options, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

} // namespace orvex
