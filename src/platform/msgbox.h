// Message boxes, and the hook through which tests answer them without showing anything.
#pragma once

#include <functional>
#include <string>

#include "platform/wintypes.h"

// Shows a modal box and returns the button pressed (IDOK, IDCANCEL, ...). Without a
// display the text goes to standard error and the default button is the answer.
// A box of one button while the same owner's box is open is not nested: the same text is
// dropped, another follows once that box has closed; the call returns IDOK at once.
// The owner may be destroyed meanwhile: its destruction waits until the box has closed.
int MessageBox(HWND hOwner, const char* szText, const char* szCaption, UINT uType);
// The caption of a box shown without one, in the language of the run (default "Error").
void SetMessageBoxDefaultCaption(const char* szCaption);
// The text of a box's button by its result (IDOK ... IDNO), in the language of the run;
// null or empty: the toolkit's own text.
void SetMessageBoxButtonText(int nResult, const char* szText);
// The box of one button as a notice, shown after the current message has been handled:
// for failures found inside a send or receive step, which must not run a nested loop (nor
// be entered again from one). Dropped while the same box of the owner is open or waiting.
void PostMessageBox(HWND hOwner, const char* szText, const char* szCaption, UINT uType);

struct MessageBoxCall {
    HWND hOwner;
    std::string text;
    std::string caption;
    UINT uType;
};
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
// With a hook set every box is answered by it and never shown. Pass {} to remove.
void SetMessageBoxHook(MessageBoxHook hook);
