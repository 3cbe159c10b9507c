// Error texts: the caller's prefix line followed by the system's message for a code.
#pragma once

#include <string>

#include "platform/wintypes.h"

struct Terminal;

constexpr int ERROR_TEXT_LEN = 512;

// Prefix (or "Error"), "\n", then the system's message for the code, all within 511
// characters. For a code the system has no text for, a diagnostic line stands instead.
std::string FormatErrorText(int nCode, const char* szPrefix);
// Shows FormatErrorText in a box with the stop icon and no caption.
void ErrorBox(Terminal* pOwner, int nCode, const char* szPrefix);
// The system error box for the calling thread's last error, with a localized prefix.
void SystemErrorBox(HWND hOwner, UINT uPrefixId);
