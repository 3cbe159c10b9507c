// Facts about the process and the system: program path, user's UI language, clocks,
// errors and the bell.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

// Full path of the running program file; false when it cannot be read (errno set).
bool GetProgramPath(char* szBuf, std::size_t cbBuf);
// The user's UI language as a 16-bit language id, from LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG (first one set): de_DE 0x0407, de_CH 0x0807, de_AT 0x0C07, de_LU 0x1007,
// de_LI 0x1407, other German 0x0407; English variants and everything else 0x0409.
WORD GetUserUiLanguage();
// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
// Milliseconds field (0..999) of the current UTC time.
int GetUtcMilliseconds();
std::int64_t GetUnixSeconds();
int GetProcessId();
// The calling thread's last system error code (errno) and its text.
int GetLastError();
void SetLastError(int nError);
void Beep();
// The system's message for an error code; false when the system has no text for it.
bool GetSystemErrorMessage(int nCode, char* szBuf, std::size_t cbBuf);
