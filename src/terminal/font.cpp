#include "terminal/font.h"

#include <cstring>

#include "terminal/screen_ring.h"

void ApplyFontMetrics(Terminal* t) {
    TEXTMETRIC tm;
    // Without a display (replay tool, tests of the ring) the cell is a plain 8 x 16.
    if (GetFontMetrics(t->hFont, &tm) && tm.tmAveCharWidth > 0 && tm.tmHeight > 0) {
        t->nCharWidth = tm.tmAveCharWidth;
        t->nCharHeight = tm.tmHeight;
    } else {
        t->nCharWidth = 8;
        t->nCharHeight = 16;
    }
    t->nTextWidth = t->nCharWidth * SCREEN_COLUMNS + 2 * TEXT_MARGIN;
    t->nTextHeight = t->nCharHeight * RING_LINES + TEXT_MARGIN + SEPARATOR_BAND;
}

void SetupInitialFont(Terminal* t) {
    t->lfFont = {};
    t->lfFont.lfHeight = -15;
    t->lfFont.lfWeight = FW_NORMAL;
    t->lfFont.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::strcpy(t->lfFont.lfFaceName, "DejaVu Sans Mono");
    t->hFont = CreateFontIndirect(&t->lfFont);
    ApplyFontMetrics(t);
}

void DeleteTerminalFont(Terminal* t) {
    if (t->hFont) DeleteFont(t->hFont);
    t->hFont = nullptr;
}
