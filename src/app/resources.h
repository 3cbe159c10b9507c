// Loading resources in the language of the run (wLanguage).
#pragma once

#include <cstddef>

#include "platform/accel.h"
#include "platform/dialog.h"
#include "platform/wintypes.h"

// Writes the text of a string id into the buffer (always terminated) and returns its
// length; 0 when there is none or it does not fit.
int LoadLocalizedString(UINT uId, char* szBuf, int cbBuf);
// A menu made from the template of that id, or null after the system error box.
HMENU LoadLocalizedMenu(int nId);
// The dialog template of that id, or null after the system error box owned by hOwner.
const DialogTemplate* LoadDialogTemplate(HWND hOwner, int nId);
// The named accelerator table, or null with the reason as the last error.
HACCEL LoadAccelerators(const char* szName);
// Shows string uId formatted with the arguments in a box (the box's caption may be null).
int StringBox(HWND hOwner, UINT uId, const char* szCaption, UINT uType, ...);
