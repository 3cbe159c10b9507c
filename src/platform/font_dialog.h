// The font dialog: fixed-pitch fonts only, with two extra check boxes of the program's own.
#pragma once

#include <functional>

#include "platform/paint.h"
#include "platform/wintypes.h"

struct FontDialogRequest {
    HWND hOwner = nullptr;
    LOGFONT* plf = nullptr;    // in: the current font; out: the chosen one
    const char* szCheck1 = ""; // texts of the two check boxes
    const char* szCheck2 = "";
    bool* pbCheck1 = nullptr; // in and out: their states
    bool* pbCheck2 = nullptr;
    COLORREF* pcrText = nullptr;    // in and out: the text colour; null: no colour button
    const char* szColorButton = ""; // text of the colour button
    // A number field below the check boxes, shown when pnNumber is set: its label, in and
    // out its value, and its range.
    const char* szNumberLabel = "";
    int* pnNumber = nullptr;
    int nNumberMin = 0;
    int nNumberMax = 0;
};

// 1 when the user chose a font, 0 when cancelled.
int ChooseFixedFont(const FontDialogRequest& request);

// Tests answer the dialog through a hook that may change the request's font and check
// boxes and returns the result; nothing is shown. Pass {} to remove.
using FontDialogHook = std::function<int(const FontDialogRequest&)>;
void SetFontDialogHook(FontDialogHook hook);
