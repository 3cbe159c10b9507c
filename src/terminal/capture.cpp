#include "terminal/capture.h"

// Capture files are not written yet: capture cannot be switched on, so nothing reaches a
// file from here.
bool CaptureScreenRow(Terminal* t, int) {
    return t->bCaptureOn;
}

void CaptureReceivedChunk(Terminal*, const BYTE*, int) {}

void CaptureReceivedText(Terminal*, BYTE) {}
