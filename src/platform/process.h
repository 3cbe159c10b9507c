// Processes and program files for the live update: waiting for an earlier instance,
// starting the next one without a shell, and the file steps of the exchange.
#pragma once

#include <functional>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/thread.h"

// WaitForProcess's answer when there is no such process to wait for (it has ended and been
// reaped, or the id names nothing); the caller ignores it as it ignores a failed open.
constexpr std::uint32_t WAIT_NO_PROCESS = 0xFFFFFFFE;

// Waits until the process has ended, at most dwMilliseconds: WAIT_OBJECT_0 when it ended in
// time, WAIT_TIMEOUT, WAIT_NO_PROCESS, or WAIT_FAILED (errno set).
std::uint32_t WaitForProcess(int nPid, std::uint32_t dwMilliseconds);

// Splits a command line into arguments: blanks and tabs separate them, a double quote
// groups, and a backslash makes the following quote or backslash literal.
std::vector<std::string> SplitCommandLine(const char* szCommandLine);
// The argument as SplitCommandLine reads it back: quoted when it holds a blank, a tab, a
// quote or is empty.
std::string QuoteCommandArgument(const char* szArgument);

// Starts the program named by the first argument of the command line (an absolute path;
// no search, no shell) in its own session, not waited for. False with errno set when it
// could not be started.
bool StartDetachedProcess(const char* szCommandLine);

// Adds execute permission wherever the file has read permission.
bool MakeFileExecutable(const char* szPath);
// Copies a file with the permission bits of the source. With bFailIfExists an existing
// target is an error (EEXIST); otherwise the copy is written beside the target and renamed
// over it, so that a program file in use is replaced, never rewritten. False with errno
// set on failure; a half-written copy is removed.
bool CopyProgramFile(const char* szFrom, const char* szTo, bool bFailIfExists);
// The writing half of CopyProgramFile: fnWrite fills the new file's descriptor, which then
// gets the permission bits nMode, in the same place and with the same failure rules.
bool WriteProgramFile(const char* szTo, unsigned nMode, bool bFailIfExists,
                      const std::function<bool(int)>& fnWrite);
// Creates a new, empty file "<dir><prefix>XXXXXX<suffix>" (readable and writable by the
// user only) and writes its name; false with errno set when none could be made or the name
// does not fit into cbOut.
bool CreateUniqueFile(const char* szDir, const char* szPrefix, const char* szSuffix, char* szOut,
                      std::size_t cbOut);
