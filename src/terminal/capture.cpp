#include "terminal/capture.h"

// Capture files are not written yet: capture cannot be switched on, so no row reaches here.
bool CaptureScreenRow(Terminal* t, int) {
    return t->bCaptureOn;
}

// The emulations' seams of the capture writer; with capture off they have nothing to record.
void CaptureReceivedChunk(Terminal*, const BYTE*, int) {}

void CaptureReceivedText(Terminal*, BYTE) {}
