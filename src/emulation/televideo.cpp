// Televideo, the default emulation: ESC letters, ESC = row column addressing (each offset by
// 0x20), graphics and German sets, reverse video and caret control.
#include "emulation/emulation_loop.h"
#include "emulation/emulation_steps.h"
#include "terminal/screen_ring.h"

namespace {

// Interprets received bytes as a Televideo terminal would, turning them into printed cells, cursor
// moves, erasures and changes of attribute or character set. TelevideoByte advances one byte at a
// time through the states below, while TelevideoSequence takes an ESC sequence in one step from
// the bytes at hand. Both end in the same handlers and keep state, pending row, attribute and set
// in t->emulation, so a sequence cut by the end of a chunk can be resumed.
enum TelevideoState {
    TVI_GROUND = 0,
    TVI_ESC = 1,
    TVI_ADDRESS_ROW = 2,    // after ESC =
    TVI_ADDRESS_COLUMN = 3, // after ESC = and the row byte
    TVI_ATTRIBUTE = 4,      // after ESC G
    TVI_CARET = 5,          // after ESC . or ESC `
};

int Ground(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    switch (b) {
    case 0x00: return 0;
    case 0x07: EmulBell(t); return 0;
    case 0x08: EmulCursorLeft(t); return 1;
    case 0x09: {
        // Next multiple of 8, held at the last column: column 10 gives 16, while 75 gives 80 and
        // so stops at 79.
        int nCol = (t->nCursorCol / 8) * 8 + 8;
        KsGotoXY(t, nCol > SCREEN_COLUMNS - 1 ? SCREEN_COLUMNS - 1 : nCol, t->nCursorRow);
        return 1;
    }
    case 0x0A:
        EmulCursorDown(t);
        EmulCaptureText(t, b);
        return 1;
    case 0x0B: EmulCursorUp(t); return 1;
    case 0x0C: EmulCursorRight(t); return 1;
    case 0x0D:
        EmulCarriageReturn(t);
        EmulCaptureText(t, b);
        return 1;
    // Same movement as 0x0A, but the byte stays out of the text capture.
    case 0x16: EmulCursorDown(t); return 1;
    case 0x1A: EmulClearScreen(t); return 1;
    case 0x1B: e.nEscState = TVI_ESC; return 0;
    case 0x1E: KsGotoXY(t, 0, 0); return 1;
    default: return EmulPrint(t, b);
    }
}

int AfterEsc(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    // Ground is set first, so an unknown letter ends the sequence; the cases that need more bytes
    // set their own state afterwards.
    e.nEscState = TVI_GROUND;
    // Reverse video on and off bracket the fields of full-screen programs: ahead of the
    // switch's jump.
    if ((b | 1) == ')') {
        // '(' is 0x28 and ')' is 0x29, so the low bit picks none or reverse. The assignment also
        // drops every other attribute bit.
        e.nCurAttr = (b & 1) * ATTR_REVERSE;
        return 0;
    }
    switch (b) {
    case '$':
        // A repeated ESC $ must not save set 2 over the set that ESC % returns to.
        if (e.nCharSet != 2) e.nSavedCharSet = e.nCharSet;
        e.nCharSet = 2;
        return 0;
    case '%': e.nCharSet = e.nSavedCharSet; return 0;
    case '*': EmulClearScreen(t); return 1;
    case '.':
    case '`': e.nEscState = TVI_CARET; return 1;
    case '=': e.nEscState = TVI_ADDRESS_ROW; return 0;
    case 'A': EmulCursorUp(t); return 1;
    case 'B': EmulCursorDown(t); return 1;
    case 'C': EmulCursorRight(t); return 1;
    case 'D': EmulCursorLeft(t); return 1;
    case 'E': e.nCharSet = 1; return 0;
    case 'G': e.nEscState = TVI_ATTRIBUTE; return 0;
    case 'R': e.nCharSet = 0; return 0;
    case 'T':
    case 't': EmulClearToEndOfLine(t); return 1;
    case 'Y':
    case 'y':
        // The two erasures together blank from the cursor to the end of the screen.
        EmulBlankRowsBelow(t);
        EmulClearToEndOfLine(t);
        return 1;
    default: return 0;
    }
}

// Addresses outside the screen are dropped.
int AddressColumn(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    e.nEscState = TVI_GROUND;
    int nCol = b - 0x20;
    // The row was stored unchecked, so both are tested here. Row byte '5' (0x35) and column byte
    // 'A' (0x41) give row 21, column 33.
    if (nCol < 0 || nCol >= SCREEN_COLUMNS || e.nPendingRow < 0 || e.nPendingRow >= SCREEN_ROWS)
        return 0;
    KsGotoXY(t, nCol, e.nPendingRow);
    return 1;
}

int Attribute(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    e.nEscState = TVI_GROUND;
    // '8' and '<' keep the current attribute; other bytes besides '4' clear it.
    if (b == '4')
        e.nCurAttr = ATTR_REVERSE;
    else if (b != '8' && b != '<')
        e.nCurAttr = 0;
    return 0;
}

int Caret(Terminal* t, BYTE b) {
    t->emulation.nEscState = TVI_GROUND;
    if (b == '0') {
        t->bCursorVisible = false;
        return 1;
    }
    if (b == '1') {
        t->bCursorVisible = true;
        return 1;
    }
    return 0;
}

int TelevideoByte(Terminal* t, const BYTE* pb) {
    BYTE b = *pb;
    EmulationState& e = t->emulation;
    switch (e.nEscState) {
    case TVI_GROUND: return Ground(t, b);
    case TVI_ESC: return AfterEsc(t, b);
    case TVI_ADDRESS_ROW:
        e.nPendingRow = b - 0x20;
        e.nEscState = TVI_ADDRESS_COLUMN;
        return 0;
    case TVI_ADDRESS_COLUMN: return AddressColumn(t, b);
    case TVI_ATTRIBUTE: return Attribute(t, b);
    case TVI_CARET: return Caret(t, b);
    // An unknown state costs this one byte, and the next is handled from ground.
    default: e.nEscState = TVI_GROUND; return 0;
    }
}

// The byte handler's steps for the whole sequence.
int TelevideoSequence(Terminal* t, const BYTE* p, int nAvail, bool* pbChanged) {
    if (nAvail < 2) return 0;
    // With fewer than four bytes, AfterEsc below takes just ESC = and leaves the row state set for
    // TelevideoByte; ESC G without its byte goes the same way.
    if (p[1] == '=' && nAvail >= 4) {
        t->emulation.nPendingRow = p[2] - 0x20;
        *pbChanged |= AddressColumn(t, p[3]) != 0;
        return 4;
    }
    if (p[1] == 'G' && nAvail >= 3) {
        *pbChanged |= Attribute(t, p[2]) != 0;
        return 3;
    }
    *pbChanged |= AfterEsc(t, p[1]) != 0;
    return 2;
}

} // namespace

bool TelevideoBytes(Terminal* t, const BYTE* p, int nCount) {
    return emulation_loop::EmulateBytes<TelevideoByte, TelevideoSequence>(t, p, nCount,
                                                                          kTelevideoPrints);
}
