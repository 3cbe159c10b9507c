#include "emulation/emulation_steps.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "app/app.h"
#include "platform/system.h"
#include "terminal/screen_ring.h"

namespace {

constexpr CharSet IdentitySet() {
    CharSet a{};
    for (int i = 0; i < 256; ++i)
        a[i] = static_cast<BYTE>(i);
    return a;
}

constexpr CharSet GermanSet() {
    CharSet a = IdentitySet();
    a['['] = 0x8E;
    a['\\'] = 0x99;
    a[']'] = 0x9A;
    a['{'] = 0x84;
    a['|'] = 0x94;
    a['}'] = 0x81;
    a['~'] = 0xE1;
    return a;
}

// Both alphabets name the same eleven box-drawing characters.
constexpr CharSet LineGraphicsSet() {
    CharSet a = IdentitySet();
    constexpr BYTE kBoxes[11] = {0xC0, 0xDA, 0xBF, 0xD9, 0xC5, 0xB3, 0xC4, 0xB4, 0xC3, 0xC2, 0xC1};
    constexpr char kUpper[12] = "EFGHIJKLMNO";
    constexpr char kLower[12] = "mlkjnxqutwv";
    for (int i = 0; i < 11; ++i) {
        a[static_cast<BYTE>(kUpper[i])] = kBoxes[i];
        a[static_cast<BYTE>(kLower[i])] = kBoxes[i];
    }
    return a;
}

constexpr CharSet BlockGraphicsSet() {
    CharSet a = IdentitySet();
    a['#'] = 0xDF;
    a[','] = 0xDC;
    a['-'] = 0xDB;
    a['5'] = 0xDB;
    a['J'] = 0xDB;
    a['P'] = 0xDC;
    a['_'] = 0xDB;
    return a;
}

// Everything from 0x01 up prints, except the listed bytes.
template <std::size_t N>
constexpr PrintClass PrintsExcept(const BYTE (&aNot)[N]) {
    PrintClass a{};
    for (int i = 1; i < 256; ++i)
        a[i] = true;
    for (BYTE b : aNot)
        a[b] = false;
    return a;
}

constexpr BYTE kTelevideoControls[] = {0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                                       0x0D, 0x16, 0x1A, 0x1B, 0x1E};
// 0x01, 0x06, 0x0B, 0x10, 0x15 and 0x1A act in some mode and are ignored or LF otherwise.
constexpr BYTE kWsaControls[] = {0x01, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C, 0x0D,
                                 0x10, 0x11, 0x13, 0x15, 0x1A, 0x1B, 0x7F, 0xFF};
constexpr BYTE kTelerayControls[] = {0x02, 0x03, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                                     0x0D, 0x11, 0x12, 0x13, 0x14, 0x1A, 0x1B, 0xFF};

const char kBlankRow[SCREEN_COLUMNS + 1] =
    "                                                                                ";

} // namespace

const CharSet kCharSets[4] = {IdentitySet(), GermanSet(), LineGraphicsSet(), BlockGraphicsSet()};
// The emulation loop skips a word at a time over bytes that print in every emulation.
constexpr bool PrintsAllButMaybeControls(const PrintClass& prints) {
    for (int i = 0x20; i < 0xFF; ++i)
        if (i != 0x7F && !prints[i]) return false;
    return true;
}
static_assert(PrintsAllButMaybeControls(PrintsExcept(kTelevideoControls)) &&
              PrintsAllButMaybeControls(PrintsExcept(kWsaControls)) &&
              PrintsAllButMaybeControls(PrintsExcept(kTelerayControls)));

const PrintClass kTelevideoPrints = PrintsExcept(kTelevideoControls);
const PrintClass kWsaPrints = PrintsExcept(kWsaControls);
const PrintClass kTelerayPrints = PrintsExcept(kTelerayControls);

int EmulPrint(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    KsSetCharAttr(t, t->nCursorCol, t->nCursorRow, static_cast<BYTE>(e.nCurAttr));
    KsCursorChars(t)[t->nCursorCol] = static_cast<char>(kCharSets[e.nCharSet][b]);
    ++t->nCursorCol;
    t->bLineBufModified = true;
    EmulCaptureText(t, b);
    return 1;
}

// The field space owed left of the cursor (EmulFieldSpace), as KsSetCharAttr and a
// character store would have written it.
static void WriteFieldSpace(Terminal* t) {
    std::size_t n = static_cast<std::size_t>(KsScreenLine(t, t->nCursorRow)) * LINE_LEN +
                    static_cast<std::size_t>(t->nCursorCol - 1);
    BYTE& a = t->pScreenAttrs[n];
    a = static_cast<BYTE>((a & ATTR_MARKED) | t->nFieldSpaceAttr);
    t->pScreenChars[n] = t->cFieldSpaceChar;
    t->bFieldSpaceDue = false;
}

// A run of fewer than 16 bytes and the field space owed before it, in one vector each for
// the attributes and the characters from the field space's cell on; 16 bytes from p on may
// be read.
static void StoreFieldSpaceAndRun(Terminal* t, const BYTE* p, int nCount, BYTE nAttr) {
    using screen_ring::Lanes;
    t->bFieldSpaceDue = false;
    screen_ring::ForgetCursorCell(t);
    std::size_t n = static_cast<std::size_t>(KsScreenLine(t, t->nCursorRow)) * LINE_LEN +
                    static_cast<std::size_t>(t->nCursorCol - 1);
    const Lanes nFirst = ~screen_ring::LanesFrom(1);
    const Lanes nCells = ~screen_ring::LanesFrom(nCount + 1);
    BYTE* pAttrs = &t->pScreenAttrs[n];
    Lanes vAttr = screen_ring::Blend(Lanes{} + nAttr, Lanes{} + t->nFieldSpaceAttr, nFirst);
    Lanes nOld = screen_ring::LoadLanes(pAttrs);
    screen_ring::StoreLanes(pAttrs, screen_ring::Blend(nOld, (nOld & ATTR_MARKED) | vAttr, nCells));
    // The text one lane on, after the field space's character.
    Lanes vText = __builtin_shufflevector(Lanes{}, screen_ring::LoadLanes(p), 0, 16, 17, 18, 19, 20,
                                          21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
    vText |= static_cast<Lanes>(Lanes{} + static_cast<BYTE>(t->cFieldSpaceChar)) & nFirst;
    char* pChars = &t->pScreenChars[n];
    screen_ring::StoreLanes(pChars,
                            screen_ring::Blend(screen_ring::LoadLanes(pChars), vText, nCells));
}

void PrintRunAfterFieldSpace(Terminal* t, const BYTE* p, int nCount, int nAvail) {
    EmulationState& e = t->emulation;
    if (nCount < 16 && nAvail >= 16 && e.nCharSet == 0) {
        StoreFieldSpaceAndRun(t, p, nCount, static_cast<BYTE>(e.nCurAttr));
        EndPrintRun(t, p, nCount);
        return;
    }
    WriteFieldSpace(t);
    EmulPrintRun(t, p, nCount, nAvail);
}

// At most one bell per step of the coarse clock, which the frame advances about once a
// second; the bells in between are dropped.
void EmulBell(Terminal* t) {
    if (dwLastClockTick - t->emulation.dwLastBeep > 400) {
        Beep();
        t->emulation.dwLastBeep = dwLastClockTick;
    }
}

// Moving to row 50 pushes the whole screen into the scrollback, where it stays reachable.
void EmulClearScreen(Terminal* t) {
    KsGotoXY(t, 0, 50);
    KsGotoXY(t, 0, 0);
}

// The attributes of the blanked rows stay; the rows show blank at their next paint.
void EmulBlankRowsBelow(Terminal* t) {
    for (int nRow = t->nCursorRow + 1; nRow < SCREEN_ROWS; ++nRow)
        KsPutLine(t, nRow, kBlankRow, false);
}

void EmulCursorUp(Terminal* t) {
    if (t->nCursorRow > 0) KsGotoXY(t, t->nCursorCol, t->nCursorRow - 1);
}

// Row 25 scrolls the screen by one line.
void EmulCursorDown(Terminal* t) {
    KsGotoXY(t, t->nCursorCol, t->nCursorRow + 1);
}

void EmulCursorLeft(Terminal* t) {
    KsGotoXY(t, std::max(t->nCursorCol - 1, 0), t->nCursorRow);
}

void EmulCursorRight(Terminal* t) {
    KsGotoXY(t, std::min(t->nCursorCol + 1, SCREEN_COLUMNS - 1), t->nCursorRow);
}

void EmulCarriageReturn(Terminal* t) {
    KsGotoXY(t, 0, t->nCursorRow);
}
