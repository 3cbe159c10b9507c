// The clipboard.
#pragma once

// True when the clipboard offers text.
bool ClipboardHasText();
