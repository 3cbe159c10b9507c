// Text marking with the mouse and the copy of marked text.
#pragma once

#include "platform/wintypes.h"
#include "terminal/terminal.h"

// A pending mouse press becomes a marking (the ring is about to scroll under it).
void StartMouseMarking(Terminal* t);
// Drops empty rows at both ends of the marked range.
void KsTrimRange(Terminal* t);
// Copies the marked text into a buffer.
void KsCopyRange(Terminal* t, LastCopy* pCopy);
// Extends the marking to a client point while the mouse is captured.
void TrackTextMarking(Terminal* t, POINT ptClient);
