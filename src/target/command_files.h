// Command ("batch") files: the Execute command (145) picks one with its dialog and MRU list
// and the executor (command_executor.h) runs it.
#pragma once

#include "terminal/terminal.h"

// Starts t->nCommand with the selection of the file dialog just confirmed: Send, Load and
// Receive get their files and options and go to the command engine; Execute runs the
// chosen command file.
void StartOperatingCommand(Terminal* t);
