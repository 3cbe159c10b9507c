// Replaying received bytes through the real emulations and screen ring of a windowless
// terminal, and printing the screen that results.
#pragma once

#include <cstdio>

#include "terminal/terminal.h"

// A windowless terminal as a new terminal window starts: blank screen, emulation reset,
// cursor at the top left. Null when memory runs out.
Terminal* NewReplayTerminal(int nEmulationKind);
// Feeds nLen bytes in chunks of at most nChunk (1..RX_BUFFER_LEN) bytes through KsEmulate.
void ReplayBytes(Terminal* t, const char* pData, std::size_t nLen, int nChunk);
// Rows nFirst..nLast, trailing blanks removed, code page 437 as UTF-8; with bAttributes a
// tab and the 80 attribute bytes in hex follow each row.
void PrintRows(Terminal* t, int nFirst, int nLast, bool bAttributes, std::FILE* pOut);
// The oldest scrollback row that holds text or attributes, or 0 when the scrollback is empty.
int OldestStoredRow(Terminal* t);
