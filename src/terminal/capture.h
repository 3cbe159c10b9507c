// Capture ("protocol") files.
#pragma once

#include "terminal/terminal.h"

// Appends a screen row to the capture file in "Screen appearance" mode; a failed write
// stops capture. Returns whether capture is still on.
bool CaptureScreenRow(Terminal* t, int nRow);
