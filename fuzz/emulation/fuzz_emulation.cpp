// Feeds arbitrary chunks through KsEmulate and checks the screen after every chunk: the
// cursor on the screen (column 80 only as the wrap still to come), byte 80 of every ring
// line 0, nothing owed to the cursor cell or a field space, the cursor mark in no other cell
// (until Teleray, whose fields carry the bit, has run), and no message box (an out-of-range
// cell given to the ring).
//
// Input: one mode byte (bit 0 Tarvik9, bit 1 Praxen), then records of a control byte,
// optional extra bytes and the chunk: control bit 7 switches the emulation (next byte: 0..3
// picks Televideo, WSA, Teleray or the unknown kind 5); bit 6 takes the chunk length from two
// more bytes (1..8192), else it is (control & 0x3F) + 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "emulation/emulation.h"
#include "emulation/emulation_state.h"
#include "platform/msgbox.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"

namespace {

void Fail(const char* szWhat) {
    std::fprintf(stderr, "fuzz_emulation: %s\n", szWhat);
    std::abort();
}

// Rows leave the screen unchanged, so after each chunk the screen rows suffice; the whole
// ring is checked once at the end.
void CheckScreen(Terminal* t, int nFirstRow, bool bTelerayRan) {
    if (t->nCursorRow < 0 || t->nCursorRow >= SCREEN_ROWS) Fail("cursor row off the screen");
    if (t->nCursorCol < 0 || t->nCursorCol > SCREEN_COLUMNS) Fail("cursor column off the screen");
    if (t->nCursorKeep != 0xFF || t->nCursorSet != 0) Fail("cursor cell left owing");
    if (t->bFieldSpaceDue) Fail("field space left owing");
    for (int nRow = nFirstRow; nRow < SCREEN_ROWS; ++nRow) {
        char* pChars;
        BYTE* pAttrs;
        KsLinePointers(t, nRow, &pChars, &pAttrs);
        if (pChars[SCREEN_COLUMNS] != 0) Fail("ring line not terminated at column 80");
        if (bTelerayRan) continue;
        for (int nCol = 0; nCol < LINE_LEN; ++nCol)
            if ((pAttrs[nCol] & ATTR_CURSOR) && (nRow != t->nCursorRow || nCol != t->nCursorCol))
                Fail("cursor mark left in a cell the cursor is not on");
    }
}

int KindOfSelector(std::uint8_t b) {
    static const int kKinds[] = {EMUL_TELEVIDEO, EMUL_WSA, EMUL_TELERAY, 5};
    return kKinds[b % 4];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    static bool bHooked = false;
    if (!bHooked) {
        SetMessageBoxHook([](const MessageBoxCall& c) -> int {
            std::fprintf(stderr, "message box: %s\n", c.text.c_str());
            std::abort();
        });
        bHooked = true;
    }
    if (nSize == 0) return 0;
    bTarvik9Mode = pData[0] & 1;
    bPraxenMode = pData[0] & 2;
    Terminal* t = AllocTerminal(nullptr);
    if (!t) return 0;
    t->nEmulationKind = FUZZ_KIND;
    bool bTelerayRan = false;
    KsResetEmulation(t);
    KsShowCursor(t, 0, 0);
    t->pfnDataSink = [](Terminal*, const char*, int) {};
    std::size_t i = 1;
    while (i < nSize) {
        std::uint8_t nControl = pData[i++];
        if ((nControl & 0x80) && i < nSize) {
            int nKind = KindOfSelector(pData[i++]);
            if (nKind != t->nEmulationKind) {
                t->nEmulationKind = nKind;
                KsResetEmulation(t);
            }
        }
        std::size_t nLen = (nControl & 0x3F) + 1u;
        if ((nControl & 0x40) && i + 2 <= nSize) {
            nLen = ((static_cast<std::size_t>(pData[i]) << 8 | pData[i + 1]) % RX_BUFFER_LEN) + 1;
            i += 2;
        }
        if (nLen > nSize - i) nLen = nSize - i;
        if (nLen == 0) break;
        std::memcpy(t->pRxBuffer.get(), pData + i, nLen);
        bTelerayRan |= t->nEmulationKind == EMUL_TELERAY;
        KsEmulate(t, static_cast<int>(nLen));
        i += nLen;
        CheckScreen(t, 0, bTelerayRan);
    }
    CheckScreen(t, -SCROLLBACK_ROWS, bTelerayRan);
    FreeTerminal(t);
    return 0;
}
