// The terminal's font and the character cell it gives.
#pragma once

#include "terminal/terminal.h"

// The default fixed-pitch font; sets the cell size and the text size from its metrics.
void SetupInitialFont(Terminal* t);
// Recomputes nCharWidth, nCharHeight, nTextWidth and nTextHeight from t->hFont.
void ApplyFontMetrics(Terminal* t);
void DeleteTerminalFont(Terminal* t);
