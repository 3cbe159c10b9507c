// The terminal emulations: the only way from the receive path to the screen.
#pragma once

#include "terminal/terminal.h"

// Shows nCount bytes that the receive path has just placed in the receive buffer, through
// the emulation selected by nEmulationKind.
void KsEmulate(Terminal* t, int nCount);
// Returns the parser to the ground state with attribute 0 and the ASCII set. The saved
// cursor, the saved attribute, the pending row and the time of the last bell stay.
void KsResetEmulation(Terminal* t);
// Switches the terminal to another emulation kind; the state is reset only when the kind
// really changes, so choosing the same kind again keeps a sequence in progress.
void KsSelectEmulation(Terminal* t, int nKind);
