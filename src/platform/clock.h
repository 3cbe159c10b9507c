// Wall clock and performance counter, the two readings the program's time base joins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

// UTC time in 100-nanosecond intervals since 1601-01-01.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

constexpr std::uint64_t FileTimeValue(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
constexpr FILETIME FileTimeOf(std::uint64_t nValue) {
    return {static_cast<DWORD>(nValue & 0xFFFFFFFF), static_cast<DWORD>(nValue >> 32)};
}

// Each returns false (errno set) when the clock cannot be read.
bool GetSystemTimeAsFileTime(FILETIME* pft);
// A monotonic counter that never jumps with the wall clock, and its counts per second.
bool QueryPerformanceCounter(std::int64_t* pnCount);
bool QueryPerformanceFrequency(std::int64_t* pnFrequency);

// The local time formatted with strftime rules ("%Y-%m-%d %H:%M:%S"); false when the
// clock or the time zone cannot be read.
bool FormatLocalTime(const char* szFormat, char* szBuf, std::size_t cbBuf);
