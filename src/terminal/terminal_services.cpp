/*
 * Defines the program's one table of hooks, all empty at first.
 */
#include "terminal/terminal_services.h"

TerminalServices terminalServices;
