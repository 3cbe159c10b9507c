// Calls from input, paste and the font command into subsystems built beside them: the
// serial line's break, the command engine, the capture MRU list and the font dialog. Start-up
// points them at those subsystems; left empty, each call site does what is said at its pointer.
#pragma once

#include "platform/wintypes.h"
#include "terminal/terminal.h"

struct CHOOSEFONT;

struct TerminalServices {
    // Raises the break condition on the serial line of the terminal (SETBREAK); empty:
    // no break reaches the line.
    void (*pfnSetBreak)(Terminal* t) = nullptr;
    // Starts the command engine for t->nCommand; for a long paste (command 140 with
    // bPasteFile set) the Send file list is the one file t->szPasteFile. Empty: the
    // temporary file is deleted again and nothing is sent.
    void (*pfnStartOperating)(Terminal* t) = nullptr;
    // A click on the capture field while capture is off: starts capture with the first
    // entry of the capture MRU list (nothing while the capture dialog is open); false
    // when there is no entry. Empty: there is none, the capture file dialog opens.
    bool (*pfnCaptureFromMru)(Terminal* t) = nullptr;
    // The fixed-pitch font dialog with the check boxes "Steady Cursor" (1035) and "Block
    // Cursor" (1036): 1 confirmed, 0 cancelled, otherwise minus the common-dialog error
    // code. Empty: cancelled.
    int (*pfnChooseFontDialog)(CHOOSEFONT* pcf) = nullptr;
};

extern TerminalServices terminalServices;
