// Message boxes, and the hook through which tests answer them without showing anything.
#pragma once

#include <functional>
#include <string>

#include "platform/wintypes.h"

// Shows a modal box and returns the button pressed (IDOK, IDCANCEL, ...). Without a
// display the text goes to standard error and the default button is the answer.
int MessageBox(HWND hOwner, const char* szText, const char* szCaption, UINT uType);
// The caption of a box shown without one, in the language of the run (default "Error").
void SetMessageBoxDefaultCaption(const char* szCaption);
// The text of a box's button by its result (IDOK ... IDNO), in the language of the run;
// null or empty: the toolkit's own text.
void SetMessageBoxButtonText(int nResult, const char* szText);

struct MessageBoxCall {
    HWND hOwner;
    std::string text;
    std::string caption;
    UINT uType;
};
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
// With a hook set every box is answered by it and never shown. Pass {} to remove.
void SetMessageBoxHook(MessageBoxHook hook);
