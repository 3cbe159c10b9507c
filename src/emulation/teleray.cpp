// Teleray: ESC letters for cursor movement, erasing, character insert and delete, ESC Y
// addressing and ESC R field attributes. Prints through whatever set is active.
#include "emulation/emulation.h"
#include "emulation/emulation_loop.h"
#include "emulation/emulation_steps.h"
#include "terminal/screen_ring.h"

#include <cstring>

namespace {

enum TelerayState {
    TLR_GROUND = 0,
    TLR_ESC = 1,
    TLR_ADDRESS_ROW = 2, // after ESC Y
    TLR_ADDRESS_COLUMN = 3,
    TLR_FIELD = 4, // after ESC R
};

int LineFeed(Terminal* t, BYTE b) {
    EmulCursorDown(t);
    EmulCaptureText(t, b);
    return 1;
}

int Ground(Terminal* t, BYTE b) {
    switch (b) {
    case 0x00:
    case 0x02:
    case 0x03: return 0;
    case 0x07: EmulBell(t); return 0;
    case 0x08: EmulCursorLeft(t); return 1;
    case 0x09: return 1; // no movement, but the row is repainted
    case 0x0A:
    case 0x0B: return LineFeed(t, b);
    case 0x0C: EmulClearScreen(t); return 1;
    case 0x0D:
        EmulCarriageReturn(t);
        EmulCaptureText(t, b);
        return 1;
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x1A: return 0;
    case 0x1B: t->emulation.nEscState = TLR_ESC; return 0;
    case 0xFF: return LineFeed(t, b);
    default: return EmulPrint(t, b);
    }
}

// Column 79 is lost; the attributes follow their characters. The cursor mark of the cursor
// cell stays behind: carried right it would leave a second cursor on the row.
void InsertCharacter(Terminal* t) {
    int c = t->nCursorCol;
    int nRow = t->nCursorRow;
    char* pChars = KsCursorChars(t);
    std::memmove(pChars + c + 1, pChars + c, static_cast<std::size_t>(SCREEN_COLUMNS - 1 - c));
    for (int nCol = SCREEN_COLUMNS - 1; nCol > c; --nCol) {
        BYTE nAttr = KsGetCharAttr(t, nCol - 1, nRow);
        if (nCol - 1 == c) nAttr &= static_cast<BYTE>(~ATTR_CURSOR);
        KsSetCharAttr(t, nCol, nRow, nAttr);
    }
    pChars[c] = ' ';
    KsSetCharAttr(t, c, nRow, static_cast<BYTE>(t->emulation.nCurAttr));
    t->bLineBufModified = true;
}

void DeleteCharacter(Terminal* t) {
    int c = t->nCursorCol;
    int nRow = t->nCursorRow;
    char* pChars = KsCursorChars(t);
    std::memmove(pChars + c, pChars + c + 1, static_cast<std::size_t>(SCREEN_COLUMNS - 1 - c));
    for (int nCol = c; nCol < SCREEN_COLUMNS - 1; ++nCol)
        KsSetCharAttr(t, nCol, nRow, KsGetCharAttr(t, nCol + 1, nRow));
    pChars[SCREEN_COLUMNS - 1] = ' ';
    KsSetCharAttr(t, SCREEN_COLUMNS - 1, nRow, static_cast<BYTE>(t->emulation.nCurAttr));
    t->bLineBufModified = true;
}

int AfterEsc(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    e.nEscState = TLR_GROUND;
    switch (b) {
    case 'A': EmulCursorUp(t); return 1;
    case 'B': EmulCursorDown(t); return 1;
    case 'C': EmulCursorRight(t); return 1;
    case 'D': EmulCursorLeft(t); return 1;
    case 'J': EmulBlankRowsBelow(t); return 1;
    case 'K': EmulClearToEndOfLine(t); return 1;
    case 'P': InsertCharacter(t); return 1;
    case 'Q': DeleteCharacter(t); return 1;
    case 'R': e.nEscState = TLR_FIELD; return 0;
    case 'Y': e.nEscState = TLR_ADDRESS_ROW; return 0;
    case 'g':
        KsResetEmulation(t);
        EmulClearScreen(t);
        return 1;
    default: return 0;
    }
}

// Addresses outside the screen fall back to the cursor's own row or column; row 24 cannot
// be addressed. A position off row 0 and column 0 starts with a field space. nRow is the
// pending row (nPendingRow), b the column byte.
[[gnu::always_inline]] inline int AddressAt(Terminal* t, int nRow, BYTE b, bool bTextFollows) {
    EmulationState& e = t->emulation;
    e.nEscState = TLR_GROUND;
    if (nRow < 0 || nRow > SCREEN_ROWS - 2) nRow = t->nCursorRow;
    int nCol = b - 0x20;
    if (nCol < 0 || nCol > SCREEN_COLUMNS - 1) nCol = t->nCursorCol;
    KsGotoXY(t, nCol, nRow);
    if (nCol != 0 && nRow != 0) EmulFieldSpace(t, b, bTextFollows);
    return 1;
}

int AddressColumn(Terminal* t, BYTE b) {
    return AddressAt(t, t->emulation.nPendingRow, b, false);
}

// Bits of the attribute byte and the cell attribute bits they stand for.
struct FieldBit {
    BYTE nByteBit;
    int nAttrBits;
};
constexpr FieldBit kFieldBits[] = {
    {0x01, ATTR_BLINK},
    {0x02, ATTR_MARKED | ATTR_CURSOR},
    {0x04, ATTR_REVERSE},
    {0x08, ATTR_UNDERLINE},
};

// The attribute bits an attribute byte sets, by its low four bits; the bits of the four
// fields are disjoint, so a byte replaces all of them at once.
struct FieldBits {
    int nAll = 0;
    int anSet[16] = {};
};

constexpr FieldBits MakeFieldBits() {
    FieldBits f;
    for (const FieldBit& b : kFieldBits)
        f.nAll |= b.nAttrBits;
    for (int a = 0; a < 16; ++a)
        for (const FieldBit& b : kFieldBits)
            if (a & b.nByteBit) f.anSet[a] |= b.nAttrBits;
    return f;
}

constexpr FieldBits kFields = MakeFieldBits();

int FieldAttribute(Terminal* t, BYTE a, bool bTextFollows) {
    EmulationState& e = t->emulation;
    e.nEscState = TLR_GROUND;
    EmulFieldSpace(t, a, bTextFollows);
    if (a >= 0x40 && a <= 0x5F) e.nCurAttr = (e.nCurAttr & ~kFields.nAll) | kFields.anSet[a & 0x0F];
    return 1;
}

int TelerayByte(Terminal* t, const BYTE* pb) {
    BYTE b = *pb;
    EmulationState& e = t->emulation;
    switch (e.nEscState) {
    case TLR_GROUND: return Ground(t, b);
    case TLR_ESC: return AfterEsc(t, b);
    case TLR_ADDRESS_ROW:
        e.nPendingRow = b - 0x20;
        e.nEscState = TLR_ADDRESS_COLUMN;
        return 0;
    case TLR_ADDRESS_COLUMN: return AddressColumn(t, b);
    case TLR_FIELD: return FieldAttribute(t, b, false);
    default: e.nEscState = TLR_GROUND; return 0; // a state left by another emulation
    }
}

// The byte handler's steps for the whole sequence; a field space before text that follows in
// the chunk is left for the print run that comes next.
int TeleraySequence(Terminal* t, const BYTE* p, int nAvail, bool* pbChanged) {
    if (nAvail < 2) return 0;
    if (p[1] == 'Y' && nAvail >= 4) {
        int nRow = p[2] - 0x20;
        t->emulation.nPendingRow = nRow;
        *pbChanged |= AddressAt(t, nRow, p[3], nAvail > 4 && kTelerayPrints[p[4]]) != 0;
        return 4;
    }
    if (p[1] == 'R' && nAvail >= 3) {
        *pbChanged |= FieldAttribute(t, p[2], nAvail > 3 && kTelerayPrints[p[3]]) != 0;
        return 3;
    }
    *pbChanged |= AfterEsc(t, p[1]) != 0;
    return 2;
}

} // namespace

bool TelerayBytes(Terminal* t, const BYTE* p, int nCount) {
    return emulation_loop::EmulateBytes<TelerayByte, TeleraySequence>(t, p, nCount, kTelerayPrints);
}
