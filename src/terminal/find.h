// Find in the screen and the whole scrollback through the window's find bar. Next (Enter)
// searches upward into older output, starting from the newest; Previous (Shift+Enter) goes
// back down; both wrap around. The match looked at is scrolled into view and held there
// while output arrives; every match on the visible rows is highlighted by the paint.
#pragma once

#include "platform/wintypes.h"
#include "terminal/terminal.h"

constexpr int CMD_FIND = 41600;

// Opens the find bar, or puts the focus back into it.
void KsFindCommand(Terminal* t);
// WM_FIND_BAR: a request of the bar (FIND_BAR_*).
void KsFindBarMessage(Terminal* t, WPARAM wCode);
// Sets the query without a bar (windowless terminals) and searches as a changed text does.
void KsFindQuery(Terminal* t, const char* szText, bool bRegex, bool bMatchCase);
// One step from the match looked at: upward (Next) or downward (Previous). False when
// nothing matches; *pbWrapped tells whether the step went round the end.
bool KsFindStep(Terminal* t, bool bUp, bool* pbWrapped);
void KsCloseFind(Terminal* t);
// A line has scrolled into the scrollback: the match moves up with it, and so does a held view.
void KsFindLineScrolled(Terminal* t);
// The matches on a row while the find bar is open (columns from..to-1); for the paint.
int KsFindMatchesOnRow(Terminal* t, int nRow, int* pnFrom, int* pnTo, int nMax);
