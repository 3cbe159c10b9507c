// Kiosk mode's two commands: ending the desktop shell when the frame is created, and
// logging the user off for "&End Kestrel". Both are command lines from section "Kiosk" of
// the settings file, run hidden and without a shell.
#pragma once

// Outcomes of RunHiddenCommand.
constexpr int RUN_DONE = 0;        // ran and exited with status 0
constexpr int RUN_FAILED = 1;      // ran, but did not exit with status 0
constexpr int RUN_NOT_STARTED = 2; // could not be started (missing program, bad line)

// Longest command line taken from the settings file.
constexpr int KIOSK_COMMAND_LEN = 516;

int RunHiddenCommand(const char* szCommandLine);

// The command lines that apply: the settings value, else the default for this session.
void ShellKillCommand(char* szBuf, int cbBuf);
void LogoffCommand(char* szBuf, int cbBuf);

// Run the commands and report an outcome other than done in a box owned by the frame;
// the program goes on either way.
void KillShell();
void LogOffWindows();
