#include "target/command_files.h"

#include "target/error_codes.h"

// Error 18 reports a command the engine has no rule for, with the command as detail;
// Execute (145) is one of them.
void StartOperatingCommand(Terminal* t) {
    PostTerminalError(t, 18, t->nCommand);
}
