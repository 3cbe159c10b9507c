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
// The text for the calling thread's last error: the prefix, "\n" and the symbolic name
// when the code is an Internet error code, else FormatErrorText.
std::string FormatLastErrorText(const char* szPrefix);
// "ERROR_WINHTTP_TIMEOUT (12002)" and the like for the Internet error codes 12001 to
// 12174; null for any other code.
const char* InternetErrorName(int nCode);
// The system error box for the calling thread's last error, with a localized prefix.
void SystemErrorBox(HWND hOwner, UINT uPrefixId);
