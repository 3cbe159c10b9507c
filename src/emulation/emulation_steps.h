// Steps shared by the three emulations, and their byte handlers. Each handler takes one
// byte and returns 1 when it changed the screen or the cursor, else 0.
#pragma once

#include <array>

#include "platform/wintypes.h"
#include "terminal/capture.h"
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
// nCount bytes that EmulPrint would print one by one, all on the cursor row; nAvail bytes
// from p on may be read.
void EmulPrintRun(Terminal* t, const BYTE* p, int nCount, int nAvail);
// A blank through the active set; the text-capture step sees the triggering byte.
int EmulFieldSpace(Terminal* t, BYTE b);
inline void EmulCaptureText(Terminal* t, BYTE b) {
    if (t->bCaptureOn) CaptureReceivedText(t, b);
}
void EmulBell(Terminal* t);
void EmulClearScreen(Terminal* t);
void EmulClearToEndOfLine(Terminal* t);
void EmulBlankRowsBelow(Terminal* t);

void EmulCursorUp(Terminal* t);
void EmulCursorDown(Terminal* t);
void EmulCursorLeft(Terminal* t);
void EmulCursorRight(Terminal* t);
void EmulCarriageReturn(Terminal* t);
