#include "terminal/capture.h"

// Capture files are not written yet: capture cannot be switched on, so no row reaches here.
bool CaptureScreenRow(Terminal* t, int) {
    return t->bCaptureOn;
}
