// Painting of the terminal's text area.
#pragma once

#include "terminal/terminal.h"

// WM_PAINT of the terminal window.
void KsPaint(Terminal* t);
