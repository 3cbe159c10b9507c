// Running a command line without a window, a terminal or a shell: the program name and its
// arguments are taken from the line itself, so nothing in it is ever interpreted.
#pragma once

#include <string>
#include <vector>

// Splits a command line at blanks and tabs; a double-quoted stretch belongs to the argument
// it is in, blanks included, and the quotes themselves are dropped. There are no escapes.
// False for an unclosed quote or a line without any argument.
bool SplitCommandLine(const char* szCommandLine, std::vector<std::string>* pArgs);

// Runs the command line hidden (standard input and output on /dev/null, none of our
// descriptors inherited, default signal handling), looking the program up on PATH, and
// waits for it without a time limit. False when it could not be started, with the reason
// as the last error. True when it ran; *pnExitCode is then its exit status, or -1 when it
// did not exit by itself or its status could not be read.
bool RunHiddenProcess(const char* szCommandLine, int* pnExitCode);
// The same, keeping what the program wrote to its standard error (its first 4 KB) in
// *pErrors; the program runs in the C locale, so its messages read the same in every
// language.
bool RunHiddenProcess(const char* szCommandLine, int* pnExitCode, std::string* pErrors);
