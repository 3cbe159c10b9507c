// WSA: a subset of the ANSI control sequences (ESC [ ... with a ten-entry parameter stack),
// ESC Y addressing, character-set designation, field attributes and the cursor-position
// report, plus the few controls of the Tarvik9 and Praxen modes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "emulation/emulation.h"
#include "emulation/emulation_loop.h"
#include "emulation/emulation_steps.h"
#include "serial/transmit.h"
#include "terminal/screen_ring.h"

namespace {

enum WsaState {
    WSA_GROUND = 0,
    WSA_ESC = 1,
    WSA_FIELD = 4,       // after ESC 0 or ESC R
    WSA_CHARSET = 6,     // after ESC (
    WSA_CSI = 7,         // inside ESC [
    WSA_HASH = 8,        // after ESC #
    WSA_STAR = 9,        // after ESC *
    WSA_TARVIK_ROW = 10, // after ^K in Tarvik9 mode
    WSA_ADDRESS_COLUMN = 11,
    WSA_ADDRESS_ROW = 12, // after ESC Y
};

int LineFeed(Terminal* t, BYTE b) {
    EmulCursorDown(t);
    EmulCaptureText(t, b);
    return 1;
}

int Ground(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    switch (b) {
    case 0x00: return 0;
    case 0x01:
        if (bPraxenMode) {
            KsGotoXY(t, 0, SCREEN_ROWS - 1);
            return 1;
        }
        if (bTarvik9Mode) {
            EmulClearScreen(t);
            return 1;
        }
        return 0;
    case 0x06:
        if (!bTarvik9Mode) return 0;
        EmulCursorRight(t);
        return 1;
    case 0x07: EmulBell(t); return 0;
    case 0x08: EmulCursorLeft(t); return 1;
    case 0x0A: return LineFeed(t, b);
    case 0x0B:
        if (!bTarvik9Mode) return LineFeed(t, b);
        e.nEscState = WSA_TARVIK_ROW;
        return 0;
    case 0x0C: EmulClearScreen(t); return 1;
    case 0x0D:
        EmulCarriageReturn(t);
        EmulCaptureText(t, b);
        return 1;
    case 0x10:
        if (bTarvik9Mode) {
            e.nPendingRow = t->nCursorRow;
            e.nEscState = WSA_ADDRESS_COLUMN;
        }
        return 0;
    case 0x11:
    case 0x13: return 0;
    case 0x15:
        if (!bTarvik9Mode) return 0;
        EmulCursorLeft(t);
        return 1;
    case 0x1A:
        if (!bTarvik9Mode) return 0;
        EmulCursorUp(t);
        return 1;
    case 0x1B: e.nEscState = WSA_ESC; return 0;
    case 0x7F: return 0;
    case 0xFF: return LineFeed(t, b);
    default: return EmulPrint(t, b);
    }
}

int AfterEsc(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    e.nEscState = WSA_GROUND;
    switch (b) {
    case '#': e.nEscState = WSA_HASH; return 0;
    case '(': e.nEscState = WSA_CHARSET; return 0;
    case '*': e.nEscState = WSA_STAR; return 0;
    case '0': e.nEscState = WSA_FIELD; return 0;
    case '7':
        e.nSavedCol = t->nCursorCol;
        e.nSavedRow = t->nCursorRow;
        e.nSavedAttr = e.nCurAttr;
        return 0;
    case '8':
        e.nCurAttr = e.nSavedAttr;
        KsGotoXY(t, e.nSavedCol, e.nSavedRow);
        return 0;
    case 'D': return LineFeed(t, b);
    case 'E': EmulCarriageReturn(t); return LineFeed(t, b);
    case 'J': EmulBlankRowsBelow(t); return 0;
    case 'K':
        e.nCurAttr &= ~ATTR_REVERSE;
        EmulClearToEndOfLine(t);
        return 1;
    case 'M': EmulCursorUp(t); return 1;
    case 'R': e.nEscState = WSA_FIELD; return 0;
    case 'Y': e.nEscState = WSA_ADDRESS_ROW; return 0;
    case '[':
        e.nEscState = WSA_CSI;
        e.nCurNumber = 0;
        return 0;
    case 'c':
        KsResetEmulation(t);
        EmulClearScreen(t);
        return 1;
    case 'k':
        if (bTarvik9Mode) EmulBlankRowsBelow(t);
        return 0;
    default: return 0;
    }
}

int CharSetSelect(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    e.nEscState = WSA_GROUND;
    switch (b) {
    case '0': e.nCharSet = 2; break;
    case '2': e.nCharSet = 3; break;
    case 'A':
    case 'B': e.nCharSet = 0; break;
    case 'K': e.nCharSet = 1; break;
    default: break;
    }
    return 0;
}

// The field space is written with the attribute in force before the sequence.
int FieldAttribute(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    e.nEscState = WSA_GROUND;
    switch (b) {
    case '@':
        if (bPraxenMode) e.nCurAttr = 0;
        EmulFieldSpace(t, b, false);
        e.nCurAttr = 0;
        return 1;
    case 'B':
        if (!bPraxenMode) return 0;
        e.nCurAttr = 0;
        EmulFieldSpace(t, b, false);
        e.nCurAttr = ATTR_BLINK;
        return 0;
    case 'E':
        EmulFieldSpace(t, b, false);
        e.nCurAttr = ATTR_BLINK;
        return 0;
    default: return 0;
    }
}

// Row 24 cannot be addressed this way: it stands for the cursor's own row.
int AddressColumn(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    e.nEscState = WSA_GROUND;
    int nCol = b - 0x20;
    int nRow = e.nPendingRow;
    if (nCol < 0 || nCol >= SCREEN_COLUMNS || nRow < 0 || nRow >= SCREEN_ROWS) return 0;
    if (nRow == SCREEN_ROWS - 1) nRow = t->nCursorRow;
    KsGotoXY(t, nCol, nRow);
    return 1;
}

int TarvikRow(Terminal* t, BYTE b) {
    t->emulation.nEscState = WSA_GROUND;
    int nRow = b - 0x20;
    if (nRow < 0 || nRow > SCREEN_ROWS) return 0;
    KsGotoXY(t, t->nCursorCol, nRow);
    return 1;
}

void PushParameter(EmulationState& e) {
    if (e.nParamCount < CSI_MAX_PARAMS) e.abParams[e.nParamCount++] = e.nCurNumber;
}

int PopParameter(EmulationState& e) {
    return e.nParamCount > 0 ? e.abParams[--e.nParamCount] : 0;
}

// What each parameter of SGR does to the attribute: the bits it keeps, then those it sets.
struct SgrStep {
    std::int8_t nKeep;
    BYTE nSet;
};

constexpr std::array<SgrStep, 256> SgrSteps() {
    std::array<SgrStep, 256> a{};
    for (SgrStep& s : a)
        s = {-1, 0};
    a[0] = {0, 0};
    a[1] = {-1, ATTR_REVERSE}; // bold is shown as reverse video
    a[4] = {-1, ATTR_UNDERLINE};
    a[5] = {-1, ATTR_BLINK};
    a[7] = {-1, ATTR_REVERSE};
    a[22] = {static_cast<std::int8_t>(~ATTR_MARKED), 0};
    a[24] = {static_cast<std::int8_t>(~ATTR_UNDERLINE), 0};
    a[25] = {static_cast<std::int8_t>(~ATTR_BLINK), 0};
    a[27] = {static_cast<std::int8_t>(~ATTR_REVERSE), 0};
    return a;
}

constexpr std::array<SgrStep, 256> kSgrSteps = SgrSteps();

// SGR with the stack empty, most of them: its one parameter is pushed and taken without
// reading the stack back.
[[gnu::always_inline]] inline void SgrOfOneParameter(Terminal* t) {
    EmulationState& e = t->emulation;
    e.abParams[0] = e.nCurNumber;
    const SgrStep& s = kSgrSteps[e.nCurNumber];
    e.nCurAttr = (e.nCurAttr & s.nKeep) | s.nSet;
    KsSetCursorCellAttr(t, static_cast<BYTE>(e.nCurAttr));
}

void SelectGraphicRendition(Terminal* t) {
    EmulationState& e = t->emulation;
    if (e.nParamCount == 0) {
        SgrOfOneParameter(t);
        return;
    }
    PushParameter(e);
    int a = e.nCurAttr;
    for (int i = 0; i < e.nParamCount; ++i) {
        const SgrStep& s = kSgrSteps[e.abParams[i]];
        a = (a & s.nKeep) | s.nSet;
    }
    e.nParamCount = 0;
    e.nCurAttr = a;
    KsSetCursorCellAttr(t, static_cast<BYTE>(a));
}

void SendCursorPosition(Terminal* t) {
    char szReport[32];
    std::snprintf(szReport, sizeof szReport, "\x1b[%02d;%02dR", t->nCursorRow + 1,
                  t->nCursorCol + 1);
    KsSendData(t, szReport, 0);
}

// Csi for the bytes other than the finals of full-screen output.
[[gnu::noinline]] int CsiOther(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    int n = e.nCurNumber;
    switch (b) {
    case ';':
        PushParameter(e);
        e.nCurNumber = 0;
        break;
    case '?': e.bPrivate = 1; break;
    case 'A':
        if (n == 0) return 0;
        KsGotoXY(t, t->nCursorCol, std::max(t->nCursorRow - n, 0));
        e.nCurNumber = 0;
        return 1;
    case 'B':
        if (n == 0) return 0;
        KsGotoXY(t, t->nCursorCol, std::min(t->nCursorRow + n, SCREEN_ROWS - 1));
        e.nCurNumber = 0;
        return 1;
    case 'C':
        if (n == 0) return 0;
        KsGotoXY(t, t->nCursorCol + n, t->nCursorRow);
        e.nCurNumber = 0;
        return 1;
    case 'D':
        if (n == 0) return 0;
        KsGotoXY(t, std::max(t->nCursorCol - n, 0), t->nCursorRow);
        e.nCurNumber = 0;
        return 1;
    case 'J':
        e.nCurNumber = 0;
        if (n == 0) {
            EmulBlankRowsBelow(t);
            return 1;
        }
        if (n == 2) {
            EmulClearScreen(t);
            return 1;
        }
        return 0;
    case 'K':
        e.nCurNumber = 0;
        if (n == 2) {
            std::fill_n(KsCursorChars(t), SCREEN_COLUMNS, ' ');
            KsSetCharAttrRun(t, 0, t->nCursorRow, SCREEN_COLUMNS, 0);
            t->bLineBufModified = true;
            return 1;
        }
        return 0;
    case 'h':
    case 'l': {
        bool bActed = e.bPrivate && n == 25;
        if (bActed) {
            if (b == 'h')
                t->bCursorVisible = true;
            else
                KsHideCursor(t);
        }
        e.nCurNumber = 0;
        e.bPrivate = 0;
        return bActed ? 1 : 0;
    }
    case 'n':
        if (!e.bPrivate) SendCursorPosition(t);
        e.nCurNumber = 0;
        e.bPrivate = 0;
        return 0;
    default:
        if (b >= '0' && b <= '9') e.nCurNumber = static_cast<BYTE>(n * 10 + (b - '0'));
        break;
    }
    e.nEscState = WSA_CSI;
    return 0;
}

// Only the listed final bytes end the sequence; anything else, text included, is swallowed.
// The finals of full-screen output come first, inline, ahead of the switch's jump.
[[gnu::always_inline]] inline int Csi(Terminal* t, BYTE b) {
    EmulationState& e = t->emulation;
    e.nEscState = WSA_GROUND;
    int n = e.nCurNumber;
    if (b == 'H' || b == 'f') {
        int nRow = PopParameter(e);
        KsGotoXY(t, n - 1, nRow - 1);
        e.nCurNumber = 0;
        return 1;
    }
    if (b == 'm') {
        SelectGraphicRendition(t);
        return 0;
    }
    if (b == 'K' && n == 0) {
        EmulClearToEndOfLine(t);
        return 1;
    }
    return CsiOther(t, b);
}

int WsaByte(Terminal* t, const BYTE* pb) {
    BYTE b = *pb;
    EmulationState& e = t->emulation;
    switch (e.nEscState) {
    case WSA_GROUND: return Ground(t, b);
    case WSA_ESC: return AfterEsc(t, b);
    case WSA_FIELD: return FieldAttribute(t, b);
    case WSA_CHARSET: return CharSetSelect(t, b);
    case WSA_CSI: return Csi(t, b);
    case WSA_ADDRESS_COLUMN: return AddressColumn(t, b);
    case WSA_ADDRESS_ROW:
        e.nPendingRow = b - 0x20;
        e.nEscState = WSA_ADDRESS_COLUMN;
        return 0;
    case WSA_TARVIK_ROW: return TarvikRow(t, b);
    case WSA_HASH:
    case WSA_STAR: e.nEscState = WSA_GROUND; return 0;
    default: e.nEscState = WSA_GROUND; return 0; // a state left by another emulation
    }
}

// What the byte handler does with ESC [ and its numbers, with the same stack and the same
// numbers modulo 256, on copies that are kept only when the final byte is in the chunk (the
// stack only once a number is pushed); the final byte then goes to the handler's step.
int CsiSequence(Terminal* t, const BYTE* p, int nAvail, bool* pbChanged) {
    EmulationState& e = t->emulation;
    std::uint8_t abParams[CSI_MAX_PARAMS];
    int nParams = -1;
    int bPrivate = e.bPrivate;
    unsigned n = 0;
    for (int i = 2; i < nAvail; ++i) {
        BYTE b = p[i];
        unsigned nDigit = b - '0';
        if (nDigit <= 9) {
            n = (n * 10 + nDigit) & 0xFF;
        } else if (b == ';') {
            if (nParams < 0) {
                std::memcpy(abParams, e.abParams, sizeof abParams);
                nParams = e.nParamCount;
            }
            if (nParams < CSI_MAX_PARAMS) abParams[nParams++] = static_cast<std::uint8_t>(n);
            n = 0;
        } else if (b == '?') {
            bPrivate = 1;
        } else {
            if (nParams >= 0) {
                std::memcpy(e.abParams, abParams, sizeof abParams);
                e.nParamCount = static_cast<std::uint8_t>(nParams);
            }
            e.bPrivate = bPrivate;
            e.nCurNumber = static_cast<std::uint8_t>(n);
            *pbChanged |= Csi(t, b) != 0;
            return i + 1;
        }
    }
    return 0;
}

using emulation_loop::kHigh;
using emulation_loop::kOnes;

// The high bit of each byte of x, a word of bytes each xor '0', that was no digit.
std::uint64_t NonDigits(std::uint64_t x) {
    return (((x & ~kHigh) + kOnes * (0x80 - 10)) | x) & kHigh;
}

// Modulo 256, the number whose digits are the bytes of x below the one whose high bit is
// nBit, of which at most three are not zero: they go to bytes 0 to 2, ending at 2, and one
// product sums them with their weights.
int Number(std::uint64_t x, int nBit) {
    std::uint64_t d = ((x << (63 - nBit)) << 8) >> 40;
    return static_cast<BYTE>((d * (1 + (10 << 8) + (100 << 16))) >> 16);
}

// ESC [, at most two numbers of at most three digits and the final byte, parsed from the
// word after ESC [: the numbers go through the byte handler's stack, modulo 256 as there, and
// the final byte to its step. Returns the length, or 0 for anything else.
int ShortCsi(Terminal* t, const BYTE* p, bool* pbChanged) {
    std::uint64_t w;
    std::memcpy(&w, p + 2, sizeof w);
    std::uint64_t x = w ^ (kOnes * '0');
    std::uint64_t nStops = NonDigits(x);
    int nBit = std::countr_zero(nStops);
    if (nBit > 31) return 0;
    BYTE b = static_cast<BYTE>(w >> (nBit - 7));
    int n = Number(x, nBit);
    EmulationState& e = t->emulation;
    if (b == ';') {
        std::uint64_t nSeen = (std::uint64_t{2} << nBit) - 1;
        int nBit2 = std::countr_zero(nStops & ~nSeen);
        if (nBit2 - nBit > 32) return 0;
        nBit = nBit2;
        b = static_cast<BYTE>(w >> (nBit - 7));
        if (b == ';' || b == '?') return 0;
        int n2 = Number(x & ~nSeen, nBit);
        if ((b == 'H' || b == 'f') && e.nParamCount < CSI_MAX_PARAMS) {
            // Csi's pop takes back the row just pushed: the stack is left as both leave it.
            e.abParams[e.nParamCount] = static_cast<std::uint8_t>(n);
            e.nCurNumber = 0;
            KsGotoXY(t, n2 - 1, n - 1);
            *pbChanged = true;
            return nBit / 8 + 3;
        }
        e.nCurNumber = static_cast<std::uint8_t>(n);
        PushParameter(e);
        n = n2;
    } else if (b == '?') {
        return 0;
    } else if (b == 'm' && e.nParamCount == 0) {
        // Without the sequence's general dispatch.
        e.nCurNumber = static_cast<std::uint8_t>(n);
        SgrOfOneParameter(t);
        return nBit / 8 + 3;
    }
    e.nCurNumber = static_cast<std::uint8_t>(n);
    *pbChanged |= Csi(t, b) != 0;
    return nBit / 8 + 3;
}

int WsaSequence(Terminal* t, const BYTE* p, int nAvail, bool* pbChanged) {
    if (nAvail >= 10 && p[1] == '[') {
        int n = ShortCsi(t, p, pbChanged);
        if (n > 0) return n;
    }
    if (nAvail < 2) return 0;
    if (p[1] == '[') return nAvail > 2 ? CsiSequence(t, p, nAvail, pbChanged) : 0;
    if (p[1] == 'Y' && nAvail >= 4) {
        t->emulation.nPendingRow = p[2] - 0x20;
        *pbChanged |= AddressColumn(t, p[3]) != 0;
        return 4;
    }
    *pbChanged |= AfterEsc(t, p[1]) != 0;
    return 2;
}

} // namespace

bool WsaBytes(Terminal* t, const BYTE* p, int nCount) {
    return emulation_loop::EmulateBytes<WsaByte, WsaSequence>(t, p, nCount, kWsaPrints);
}
