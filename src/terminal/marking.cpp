#include "terminal/marking.h"

// Marking arrives with mouse input; until then no marking can exist, so the ring's calls
// have nothing to act on.
void StartMouseMarking(Terminal* t) {
    t->bMousePressPending = false;
}
void KsTrimRange(Terminal*) {}
void KsCopyRange(Terminal*, LastCopy*) {}
void TrackTextMarking(Terminal*, POINT) {}
