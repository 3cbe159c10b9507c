// The "&Orvex" menu commands: single shell commands, most of them with the text marked on
// the screen as their argument, the clock set, and the baud-rate command with which the
// serial settings dialog switches the target's line before the PC side follows.
#pragma once

#include "platform/wintypes.h"

struct Terminal;

// Menu command 250..256, 260..263 or 40014 of the terminal window. Acts only while no
// operation and no command file runs; the commands with an argument also need a mark within one
// row. Returns 1 when the command was started.
int KsTargetMenuCommand(Terminal* t, int nId);
// The marked text of a one-row mark, cut to its columns without trailing blanks, into
// szArgument (256 bytes); 0 when there is no such mark.
int MarkedArgument(Terminal* t, char* szArgument);
// The engine's command line for a shell command id or 280; false for other ids.
bool TargetCommandLine(Terminal* t);
// Formats the PC's local time as the clock-set line; the length written, 0 if it did not fit.
int ClocksetCommand(char* szBuffer, int cbBuffer);

// Command 280: tells the target its new line settings ("SB /TY/ baud bits stop parity"),
// then after two ticks of the terminal's periodic work posts WM_COMMAND 280 to hDialog.
// nStopBits and nParity are the serial-settings codes (0 one, 1 one and a half, 2 two;
// 0 none, 1 odd, 2 even). Returns 1 when the command was started.
int KsStartBaudCommand(Terminal* t, HWND hDialog, unsigned nBaud, int nByteSize, int nStopBits,
                       int nParity);
// Called by the engine once the baud-rate line was accepted.
void StartBaudCountdown(Terminal* t);
// WM_TIMER_TICK with TICK_100MS: counts the countdown down.
void KsBaudCountdownTick(Terminal* t);
