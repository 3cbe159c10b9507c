// Loading resources in the language of the run (wLanguage).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/accel.h"
#include "platform/dialog.h"
#include "platform/wintypes.h"

// Writes the text of a string id into the buffer (always terminated) and returns its
// length; 0 when there is none or it does not fit.
int LoadLocalizedString(UINT uId, char* szBuf, int cbBuf);
// The text of a string id; empty when there is none.
std::string LocalizedString(UINT uId);
// String uId as the format of the arguments, at any length.
template <typename... T>
std::string FormatLocalized(UINT uId, T... args) {
    std::string sFormat = LocalizedString(uId);
    int n = std::snprintf(nullptr, 0, sFormat.c_str(), args...);
    if (n <= 0) return sFormat;
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), sFormat.c_str(), args...);
    s.resize(static_cast<std::size_t>(n));
    return s;
}
// A menu made from the template of that id, or null after the system error box.
HMENU LoadLocalizedMenu(int nId);
// The dialog template of that id, or null after the system error box owned by hOwner.
const DialogTemplate* LoadDialogTemplate(HWND hOwner, int nId);
// The named accelerator table, or null with the reason as the last error.
HACCEL LoadAccelerators(const char* szName);
// Shows string uId formatted with the arguments in a box (the box's caption may be null).
int StringBox(HWND hOwner, UINT uId, const char* szCaption, UINT uType, ...);
