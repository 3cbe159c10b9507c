// Steps shared by the three emulations, and their byte handlers. Each handler takes one
// byte and returns 1 when it changed the screen or the cursor, else 0.
#pragma once

#include <array>
#include <cstring>

#include "platform/wintypes.h"
#include "terminal/capture.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"

using CharSet = std::array<BYTE, 256>;
using PrintClass = std::array<bool, 256>;

// The four character sets, indexed by the received byte; results are code page 437.
extern const CharSet kCharSets[4];

// Ground-state bytes that each emulation prints as a character whatever its modes.
extern const PrintClass kTelevideoPrints;
extern const PrintClass kWsaPrints;
extern const PrintClass kTelerayPrints;

// Each emulation's handling of a whole chunk; true when the screen or the cursor changed.
bool TelevideoBytes(Terminal* t, const BYTE* p, int nCount);
bool WsaBytes(Terminal* t, const BYTE* p, int nCount);
bool TelerayBytes(Terminal* t, const BYTE* p, int nCount);

// The cursor column is below 80 whenever a handler runs (the dispatcher wraps first).
int EmulPrint(Terminal* t, BYTE b);
inline void EmulCaptureText(Terminal* t, BYTE b) {
    if (t->bCaptureOn) CaptureReceivedText(t, b);
}
void EmulBell(Terminal* t);
void EmulClearScreen(Terminal* t);
void EmulBlankRowsBelow(Terminal* t);

void EmulCursorUp(Terminal* t);
void EmulCursorDown(Terminal* t);
void EmulCursorLeft(Terminal* t);
void EmulCursorRight(Terminal* t);
void EmulCarriageReturn(Terminal* t);

// The steps of most received sequences and text, inline in the emulations' loops.

// A run of a full-screen program is short, one of a line of text any length. Up to 16 bytes,
// when 16 can be read, go in one vector blended with what the ring holds after the run; when
// 80 can be read, up to 80 go in five vectors alike: no branch on the length. Near the end of
// the chunk the run goes in word stores, the last overlapping the one before.
inline void CopyRun(char* pDest, const BYTE* p, int n, int nAvail) {
    static_assert(RING_SLACK >= SCREEN_COLUMNS);
    if (n <= 16 && nAvail >= 16) {
        screen_ring::StoreLanes(pDest, screen_ring::Blend(screen_ring::LoadLanes(pDest),
                                                          screen_ring::LoadLanes(p),
                                                          ~screen_ring::LanesFrom(n)));
    } else if (nAvail >= SCREEN_COLUMNS) {
#pragma GCC unroll 5
        for (int k = 0; k < screen_ring::ROW_VECTORS; ++k) {
            char* pTo = pDest + 16 * k;
            screen_ring::StoreLanes(pTo, screen_ring::Blend(screen_ring::LoadLanes(pTo),
                                                            screen_ring::LoadLanes(p + 16 * k),
                                                            ~screen_ring::CellsFrom(n, k)));
        }
    } else if (n >= 8) {
        for (int i = 0; i + 8 < n; i += 8)
            std::memcpy(pDest + i, p + i, 8);
        std::memcpy(pDest + n - 8, p + n - 8, 8);
    } else {
        for (int i = 0; i < n; ++i)
            pDest[i] = static_cast<char>(p[i]);
    }
}

// EmulPrintRun after a field space owed before the run.
void PrintRunAfterFieldSpace(Terminal* t, const BYTE* p, int nCount, int nAvail);

// What every print run ends with, once its cells are written: the cursor past the run, the
// row modified, the text capture.
inline void EndPrintRun(Terminal* t, const BYTE* p, int nCount) {
    t->nCursorCol += nCount;
    t->bLineBufModified = true;
    if (t->bCaptureOn)
        for (int i = 0; i < nCount; ++i)
            CaptureReceivedText(t, p[i]);
}

// nCount bytes that EmulPrint would print one by one, all on the cursor row; nAvail bytes
// from p on may be read.
inline void EmulPrintRun(Terminal* t, const BYTE* p, int nCount, int nAvail) {
    EmulationState& e = t->emulation;
    int nCol = t->nCursorCol;
    if (t->bFieldSpaceDue) {
        PrintRunAfterFieldSpace(t, p, nCount, nAvail);
        return;
    }
    KsSetCursorAttrRun(t, nCount, static_cast<BYTE>(e.nCurAttr));
    char* pDest = KsCursorChars(t) + nCol;
    if (e.nCharSet == 0) {
        CopyRun(pDest, p, nCount, nAvail);
    } else {
        const CharSet& set = kCharSets[e.nCharSet];
        for (int i = 0; i < nCount; ++i)
            pDest[i] = static_cast<char>(set[p[i]]);
    }
    EndPrintRun(t, p, nCount);
}

// The blanks go in as the whole row's five vectors, each blended from the column on: no
// branch on where the run starts.
inline void EmulClearToEndOfLine(Terminal* t) {
    int nCol = t->nCursorCol;
    if (nCol >= SCREEN_COLUMNS) return;
    const screen_ring::Lanes kBlanks = screen_ring::Lanes{} + ' ';
    char* pChars = KsCursorChars(t);
#pragma GCC unroll 5
    for (int k = 0; k < screen_ring::ROW_VECTORS; ++k) {
        char* p = pChars + 16 * k;
        screen_ring::StoreLanes(p, screen_ring::Blend(screen_ring::LoadLanes(p), kBlanks,
                                                      screen_ring::CellsFrom(nCol, k)));
    }
    KsSetCursorAttrRun(t, SCREEN_COLUMNS - nCol, static_cast<BYTE>(t->emulation.nCurAttr));
    t->bLineBufModified = true;
}

// A blank through the active set; the text-capture step sees the triggering byte. When the
// next byte of the chunk prints (bTextFollows) and the cursor stays on the row, the print
// run comes next and writes the blank with the text: it is owed until then.
inline int EmulFieldSpace(Terminal* t, BYTE b, bool bTextFollows) {
    EmulationState& e = t->emulation;
    auto nAttr = static_cast<BYTE>(e.nCurAttr);
    auto c = static_cast<char>(kCharSets[e.nCharSet][' ']);
    if (bTextFollows && t->nCursorCol < SCREEN_COLUMNS - 1) {
        screen_ring::ForgetCursorCell(t);
        t->bFieldSpaceDue = true;
        t->nFieldSpaceAttr = nAttr;
        t->cFieldSpaceChar = c;
    } else {
        KsSetCursorAttrRun(t, 1, nAttr);
        KsCursorChars(t)[t->nCursorCol] = c;
    }
    ++t->nCursorCol;
    t->bLineBufModified = true;
    EmulCaptureText(t, b);
    return 1;
}
