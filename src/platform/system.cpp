/*
 * Answers small questions about the process and its surroundings from Linux, the C library and the
 * standard clocks, keeping no state of its own. GetLastError and SetLastError work directly on
 * errno, so a caller must read an error before another library call overwrites it.
 */
#include "platform/system.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <QApplication>

bool GetProgramPath(char* szBuf, std::size_t cbBuf) {
    if (cbBuf == 0) return false;
    ssize_t n = readlink("/proc/self/exe", szBuf, cbBuf - 1);
    if (n < 0) return false;
    // readlink cuts silently and adds no terminator, so a result that fills the space counts as
    // cut: with cbBuf 16, a path of 14 bytes passes and one of 15 is refused.
    if (static_cast<std::size_t>(n) >= cbBuf - 1) {
        errno = ENAMETOOLONG;
        return false;
    }
    szBuf[n] = 0;
    return true;
}

// Language id of a locale name such as "de_AT.UTF-8" or "de_CH@euro".
static WORD LanguageOfLocale(const std::string& sLocale) {
    if (sLocale.size() < 2 || sLocale.compare(0, 2, "de") != 0) return 0x0409;
    // The language part must end after two letters, so "deu" is not taken as German.
    if (sLocale.size() > 2 && sLocale[2] != '_' && sLocale[2] != '.' && sLocale[2] != '@')
        return 0x0409;
    // "de_AT.UTF-8" yields "AT"; plain "de" yields no region and falls through to 0x0407.
    std::string sRegion = sLocale.size() >= 5 && sLocale[2] == '_' ? sLocale.substr(3, 2) : "";
    if (sRegion == "CH") return 0x0807;
    if (sRegion == "AT") return 0x0C07;
    if (sRegion == "LU") return 0x1007;
    if (sRegion == "LI") return 0x1407;
    return 0x0407;
}

WORD GetUserUiLanguage() {
    for (const char* szVar : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* szValue = std::getenv(szVar);
        if (!szValue || !*szValue) continue;
        std::string sValue(szValue);
        // LANGUAGE is a colon-separated priority list; its first entry decides.
        sValue = sValue.substr(0, sValue.find(':'));
        // The first non-empty variable decides even when it is not German: "en:de" gives 0x0409.
        return LanguageOfLocale(sValue);
    }
    return 0x0409;
}

DWORD GetTickCount() {
    auto t = std::chrono::steady_clock::now().time_since_epoch();
    // Unsigned subtraction keeps intervals right across the wrap: 5 - 0xFFFFFFFB is 10.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

int GetUtcMilliseconds() {
    auto t = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count() %
                            1000);
}

std::int64_t GetUnixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int GetProcessId() {
    return static_cast<int>(getpid());
}
int GetLastError() {
    return errno;
}
void SetLastError(int nError) {
    errno = nError;
}

void Beep() {
    // qApp is null while no application object exists.
    if (qApp) QApplication::beep();
}

bool GetSystemErrorMessage(int nCode, char* szBuf, std::size_t cbBuf) {
    const char* szText = nCode > 0 ? strerrordesc_np(nCode) : nullptr;
    if (!szText || cbBuf == 0) return false;
    std::snprintf(szBuf, cbBuf, "%s", szText);
    return true;
}
