/*
 * Builds wall-clock time, a monotonic counter and formatted local time on the POSIX clock calls.
 */
#include "platform/clock.h"

#include <time.h>

// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t FILETIME_UNIX_EPOCH = 11644473600ULL;

// Counts 100 ns units since 1601, so 250 ns adds 2 and the rest is cut off.
bool GetSystemTimeAsFileTime(FILETIME* pft) {
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return false;
    std::uint64_t n = (static_cast<std::uint64_t>(ts.tv_sec) + FILETIME_UNIX_EPOCH) * 10000000ULL +
                      static_cast<std::uint64_t>(ts.tv_nsec) / 100;
    *pft = FileTimeOf(n);
    return true;
}

// Counts nanoseconds, matching the fixed frequency below: a difference of 1500000000 is 1.5 s.
bool QueryPerformanceCounter(std::int64_t* pnCount) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    *pnCount = static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    return true;
}

bool QueryPerformanceFrequency(std::int64_t* pnFrequency) {
    *pnFrequency = 1000000000LL;
    return true;
}

bool FormatLocalTime(const char* szFormat, char* szBuf, std::size_t cbBuf) {
    time_t tNow = time(nullptr);
    tm tmNow{};
    if (!localtime_r(&tNow, &tmNow)) return false;
    // strftime returns 0 when the text and its terminator don't fit, which becomes false.
    return strftime(szBuf, cbBuf, szFormat, &tmNow) > 0;
}
