// Running a program hidden and waiting for its end: no shell, no terminal, standard
// streams on /dev/null.
#pragma once

#include <string>
#include <vector>

// Starts args[0] (looked up on PATH) with the arguments and waits without a time limit.
// -1 when it could not be started (the reason is the last error); otherwise 0 with its
// exit status in *pnExitCode, -1 there when it did not exit by itself.
int SpawnHiddenAndWait(const std::vector<std::string>& args, int* pnExitCode);
