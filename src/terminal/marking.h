// Text marking. A marking lives in the cell attributes (bit 0x08 in every marked cell,
// bits 0x88 in the flag of every row that holds marked cells) and as its range in the
// Terminal: start and end cell in reading order, both inclusive.
#pragma once

#include "platform/wintypes.h"
#include "terminal/terminal.h"

// A range of cells in reading order.
struct MarkRange {
    int nStartCol = 0;
    int nStartRow = 0;
    int nEndCol = 0;
    int nEndRow = 0;
};

// Sets (nMode 0x08) or clears (0) the mark bit of the cells r0,c0 .. r1,c1 and
// invalidates them; 0 after a box for an inconsistent range, else 1.
int MarkBlock(Terminal* t, int r0, int c0, int r1, int c1, BYTE nMode);
// The same for one stretch of ring storage that does not cross the end of the ring.
void KsMarkCells(Terminal* t, int r0, int c0, int r1, int c1, BYTE nMode);
// Replaces any marking by the given range; its end follows the mouse.
void BeginMarking(Terminal* t, int c0, int r0, int c1, int r1);
// Removes the marking and releases lastCopy.
void ClearMarking(Terminal* t);
// No end follows the mouse any more; the marking stays.
void EndMarkingDrag(Terminal* t);
// Moves the following end of the marking to the cell under a client point.
void TrackTextMarking(Terminal* t, POINT pt);
// Double click: marks the word under a client point (the clicked cell always).
void SelectWord(Terminal* t, POINT pt);
bool IsWordChar(BYTE c);

// Moves the start row down past empty rows and the end row up past empty rows.
void KsTrimRange(Terminal* t, MarkRange* pRange);
// The text of a range, rows without trailing blanks joined by CR LF, into a growable
// buffer; 1 when text was produced.
int KsCopyRange(Terminal* t, TextBuffer* pBuf, int c0, int r0, int c1, int r1);
// The marking is about to lose its first row to the next scroll: its text goes to
// lastCopy, unless this marking's text is already there.
void KsSaveLeavingMarking(Terminal* t);
