// Command ("batch") files: the Execute command (145) picks one with its dialog and MRU list.
// The command engine has no rule for running such a file; the language is documented to
// the user in the Execute dialog.
#pragma once

#include "terminal/terminal.h"

// Starts the command engine on t->nCommand with the selection of the file dialog just
// confirmed: Send, Load and Receive get their files and options; Execute is refused by the
// engine with error 18.
void StartOperatingCommand(Terminal* t);
