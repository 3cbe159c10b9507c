// The desktop's clipboard and, where the display server has one, the X11 PRIMARY
// selection: Unicode text in and out as UTF-8.
#pragma once

#include <string>

// Whether the clipboard holds text (the Paste items are enabled by it).
bool ClipboardHasText();
// pfnChanged runs on the main thread whenever the clipboard's content changes, in this
// program or another; null stops that.
void SetClipboardChangeHandler(void (*pfnChanged)());
// Replaces the clipboard's content; false when there is no clipboard.
bool SetClipboardText(const std::string& sUtf8);
// The text of the clipboard; false when it holds none.
bool GetClipboardText(std::string* psUtf8);
// The PRIMARY selection: set by marking, pasted by the middle button. Without one (not
// X11) the calls return false.
bool SetPrimarySelectionText(const std::string& sUtf8);
bool GetPrimarySelectionText(std::string* psUtf8);
