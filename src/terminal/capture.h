// Capture ("protocol") files.
#pragma once

#include "platform/wintypes.h"
#include "terminal/terminal.h"

// Appends a screen row to the capture file in "Screen appearance" mode; a failed write
// stops capture. Returns whether capture is still on.
bool CaptureScreenRow(Terminal* t, int nRow);
// A received chunk, for the raw capture mode.
void CaptureReceivedChunk(Terminal* t, const BYTE* pData, int nLen);
// The text-capture step of the emulations: one received byte of the ASCII stream.
void CaptureReceivedText(Terminal* t, BYTE b);
