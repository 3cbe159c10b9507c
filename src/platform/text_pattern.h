// Search patterns over screen text: a plain text or a regular expression (Perl syntax), with
// or without regard to case, matched against rows of code page 437 bytes.
#pragma once

#include "platform/wintypes.h"

struct KsPatternTag;
using HPATTERN = KsPatternTag*;

// The pattern of a UTF-8 text; null when the text is empty or not a valid expression.
HPATTERN CreateTextPattern(const char* szText, bool bRegex, bool bMatchCase);
void DestroyTextPattern(HPATTERN hPattern);
// The matches in nLen bytes of a row, left to right and not overlapping: columns from
// (inclusive) and to (exclusive). Empty matches are skipped. Returns the number stored,
// at most nMax.
int FindPatternInRow(HPATTERN hPattern, const char* pRow, int nLen, int* pnFrom, int* pnTo,
                     int nMax);
