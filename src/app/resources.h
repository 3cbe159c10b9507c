// Loading resources in the language of the run (wLanguage).
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

// Writes the text of a string id into the buffer (always terminated) and returns its
// length; 0 when there is none or it does not fit.
int LoadLocalizedString(UINT uId, char* szBuf, int cbBuf);
// A menu made from the template of that id, or null.
HMENU LoadLocalizedMenu(int nId);
// Shows string uId formatted with the arguments in a box (the box's caption may be null).
int StringBox(HWND hOwner, UINT uId, const char* szCaption, UINT uType, ...);
