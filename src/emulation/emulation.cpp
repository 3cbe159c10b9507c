// The dispatcher: every received chunk that is to be shown passes here to the terminal's
// emulation (emulation_loop.h).
#include "emulation/emulation.h"

#include "emulation/emulation_loop.h"
#include "emulation/emulation_steps.h"
#include "terminal/capture.h"
#include "terminal/screen_ring.h"
#include "terminal/time_stamps.h"

namespace {

// Without an emulation every byte is dropped, but the cursor still wraps before each.
bool IgnoreBytes(Terminal* t, int nCount) {
    bool bChanged = false;
    for (int i = 0; i < nCount; ++i)
        bChanged |= emulation_loop::WrapCursor(t);
    return bChanged;
}

} // namespace

void KsResetEmulation(Terminal* t) {
    EmulationState& e = t->emulation;
    e.nEscState = 0;
    e.nParamCount = 0;
    e.nCurNumber = 0;
    e.bPrivate = 0;
    e.nCurAttr = 0;
    e.nCharSet = 0;
    e.nSavedCharSet = 0;
}

void KsSelectEmulation(Terminal* t, int nKind) {
    if (nKind == t->nEmulationKind) return;
    t->nEmulationKind = nKind;
    KsResetEmulation(t);
}

void KsEmulate(Terminal* t, int nCount) {
    const BYTE* p = reinterpret_cast<const BYTE*>(t->pRxBuffer.get());
    if (t->bCaptureOn) CaptureReceivedChunk(t, p, nCount);
    KsTimeStampsBegin(t);
    KsBeginAttrBatch(t);
    bool bChanged;
    switch (t->nEmulationKind) {
    case EMUL_TELEVIDEO: bChanged = TelevideoBytes(t, p, nCount); break;
    case EMUL_WSA: bChanged = WsaBytes(t, p, nCount); break;
    case EMUL_TELERAY: bChanged = TelerayBytes(t, p, nCount); break;
    default: bChanged = IgnoreBytes(t, nCount); break;
    }
    if (bChanged) {
        KsFinishCursorRow(t);
        if (t->bCursorVisible)
            KsShowCursor(t, t->nCursorCol, t->nCursorRow);
        else
            KsHideCursor(t);
    }
    // Whatever reads the screen from here on finds the cursor cell as the bytes left it.
    KsSettleCursorCell(t);
    KsEndAttrBatch(t);
    KsTimeStampsEnd(t);
}
