/*
 * Turns error codes into text and shows it in message boxes. FormatErrorText is the common core:
 * it joins a prefix with the system's message for a code, and both box functions display what it
 * returns. FormatLastErrorText first looks the code up in a table of Internet error names and uses
 * the system's message only when there is no entry. Callers either pass a code they saved or let a
 * function read GetLastError, which must then happen before any other call can replace it.
 */
#include "app/errors.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/resources.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "terminal/terminal.h"

namespace {

// One row of the lookup table. InternetErrorName does a binary search on nCode, so a new row has
// to go in at its sorted place or it, and others, may not be found. szName repeats the number as
// text, so the two are edited together.
struct InternetError {
    int nCode;
    const char* szName;
};

// The codes the Internet headers define in this range, with the WinHTTP name where that
// header has one. Sorted by code.
const InternetError kInternetErrors[] = {
    {12001, "ERROR_WINHTTP_OUT_OF_HANDLES (12001)"},
    {12002, "ERROR_WINHTTP_TIMEOUT (12002)"},
    {12003, "ERROR_INTERNET_EXTENDED_ERROR (12003)"},
    {12004, "ERROR_WINHTTP_INTERNAL_ERROR (12004)"},
    {12005, "ERROR_WINHTTP_INVALID_URL (12005)"},
    {12006, "ERROR_WINHTTP_UNRECOGNIZED_SCHEME (12006)"},
    {12007, "ERROR_WINHTTP_NAME_NOT_RESOLVED (12007)"},
    {12008, "ERROR_INTERNET_PROTOCOL_NOT_FOUND (12008)"},
    {12009, "ERROR_WINHTTP_INVALID_OPTION (12009)"},
    {12010, "ERROR_INTERNET_BAD_OPTION_LENGTH (12010)"},
    {12011, "ERROR_WINHTTP_OPTION_NOT_SETTABLE (12011)"},
    {12012, "ERROR_WINHTTP_SHUTDOWN (12012)"},
    {12013, "ERROR_INTERNET_INCORRECT_USER_NAME (12013)"},
    {12014, "ERROR_INTERNET_INCORRECT_PASSWORD (12014)"},
    {12015, "ERROR_WINHTTP_LOGIN_FAILURE (12015)"},
    {12016, "ERROR_INTERNET_INVALID_OPERATION (12016)"},
    {12017, "ERROR_WINHTTP_OPERATION_CANCELLED (12017)"},
    {12018, "ERROR_WINHTTP_INCORRECT_HANDLE_TYPE (12018)"},
    {12019, "ERROR_WINHTTP_INCORRECT_HANDLE_STATE (12019)"},
    {12020, "ERROR_INTERNET_NOT_PROXY_REQUEST (12020)"},
    {12021, "ERROR_INTERNET_REGISTRY_VALUE_NOT_FOUND (12021)"},
    {12022, "ERROR_INTERNET_BAD_REGISTRY_PARAMETER (12022)"},
    {12023, "ERROR_INTERNET_NO_DIRECT_ACCESS (12023)"},
    {12024, "ERROR_INTERNET_NO_CONTEXT (12024)"},
    {12025, "ERROR_INTERNET_NO_CALLBACK (12025)"},
    {12026, "ERROR_INTERNET_REQUEST_PENDING (12026)"},
    {12027, "ERROR_INTERNET_INCORRECT_FORMAT (12027)"},
    {12028, "ERROR_INTERNET_ITEM_NOT_FOUND (12028)"},
    {12029, "ERROR_WINHTTP_CANNOT_CONNECT (12029)"},
    {12030, "ERROR_WINHTTP_CONNECTION_ERROR (12030)"},
    {12031, "ERROR_INTERNET_CONNECTION_RESET (12031)"},
    {12032, "ERROR_WINHTTP_RESEND_REQUEST (12032)"},
    {12033, "ERROR_INTERNET_INVALID_PROXY_REQUEST (12033)"},
    {12034, "ERROR_INTERNET_NEED_UI (12034)"},
    {12036, "ERROR_INTERNET_HANDLE_EXISTS (12036)"},
    {12037, "ERROR_WINHTTP_SECURE_CERT_DATE_INVALID (12037)"},
    {12038, "ERROR_WINHTTP_SECURE_CERT_CN_INVALID (12038)"},
    {12039, "ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR (12039)"},
    {12040, "ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR (12040)"},
    {12041, "ERROR_INTERNET_MIXED_SECURITY (12041)"},
    {12042, "ERROR_INTERNET_CHG_POST_IS_NON_SECURE (12042)"},
    {12043, "ERROR_INTERNET_POST_IS_NON_SECURE (12043)"},
    {12044, "ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED (12044)"},
    {12045, "ERROR_WINHTTP_SECURE_INVALID_CA (12045)"},
    {12046, "ERROR_INTERNET_CLIENT_AUTH_NOT_SETUP (12046)"},
    {12047, "ERROR_INTERNET_ASYNC_THREAD_FAILED (12047)"},
    {12048, "ERROR_INTERNET_REDIRECT_SCHEME_CHANGE (12048)"},
    {12049, "ERROR_INTERNET_DIALOG_PENDING (12049)"},
    {12050, "ERROR_INTERNET_RETRY_DIALOG (12050)"},
    {12052, "ERROR_INTERNET_HTTPS_HTTP_SUBMIT_REDIR (12052)"},
    {12053, "ERROR_INTERNET_INSERT_CDROM (12053)"},
    {12054, "ERROR_INTERNET_FORTEZZA_LOGIN_NEEDED (12054)"},
    {12055, "ERROR_INTERNET_SEC_CERT_ERRORS (12055)"},
    {12056, "ERROR_INTERNET_SEC_CERT_NO_REV (12056)"},
    {12057, "ERROR_WINHTTP_SECURE_CERT_REV_FAILED (12057)"},
    {12110, "ERROR_FTP_TRANSFER_IN_PROGRESS (12110)"},
    {12111, "ERROR_FTP_DROPPED (12111)"},
    {12112, "ERROR_FTP_NO_PASSIVE_MODE (12112)"},
    {12130, "ERROR_GOPHER_PROTOCOL_ERROR (12130)"},
    {12131, "ERROR_GOPHER_NOT_FILE (12131)"},
    {12132, "ERROR_GOPHER_DATA_ERROR (12132)"},
    {12133, "ERROR_GOPHER_END_OF_DATA (12133)"},
    {12134, "ERROR_GOPHER_INVALID_LOCATOR (12134)"},
    {12135, "ERROR_GOPHER_INCORRECT_LOCATOR_TYPE (12135)"},
    {12136, "ERROR_GOPHER_NOT_GOPHER_PLUS (12136)"},
    {12137, "ERROR_GOPHER_ATTRIBUTE_NOT_FOUND (12137)"},
    {12138, "ERROR_GOPHER_UNKNOWN_LOCATOR (12138)"},
    {12150, "ERROR_WINHTTP_HEADER_NOT_FOUND (12150)"},
    {12151, "ERROR_HTTP_DOWNLEVEL_SERVER (12151)"},
    {12152, "ERROR_WINHTTP_INVALID_SERVER_RESPONSE (12152)"},
    {12153, "ERROR_WINHTTP_INVALID_HEADER (12153)"},
    {12154, "ERROR_WINHTTP_INVALID_QUERY_REQUEST (12154)"},
    {12155, "ERROR_WINHTTP_HEADER_ALREADY_EXISTS (12155)"},
    {12156, "ERROR_WINHTTP_REDIRECT_FAILED (12156)"},
    {12157, "ERROR_WINHTTP_SECURE_CHANNEL_ERROR (12157)"},
    {12158, "ERROR_INTERNET_UNABLE_TO_CACHE_FILE (12158)"},
    {12159, "ERROR_INTERNET_TCPIP_NOT_INSTALLED (12159)"},
    {12160, "ERROR_HTTP_NOT_REDIRECTED (12160)"},
    {12161, "ERROR_HTTP_COOKIE_NEEDS_CONFIRMATION (12161)"},
    {12162, "ERROR_HTTP_COOKIE_DECLINED (12162)"},
    {12163, "ERROR_INTERNET_DISCONNECTED (12163)"},
    {12164, "ERROR_INTERNET_SERVER_UNREACHABLE (12164)"},
    {12165, "ERROR_INTERNET_PROXY_SERVER_UNREACHABLE (12165)"},
    {12166, "ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT (12166)"},
    {12167, "ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT (12167)"},
    {12168, "ERROR_HTTP_REDIRECT_NEEDS_CONFIRMATION (12168)"},
    {12169, "ERROR_WINHTTP_SECURE_INVALID_CERT (12169)"},
    {12170, "ERROR_WINHTTP_SECURE_CERT_REVOKED (12170)"},
    {12171, "ERROR_INTERNET_FAILED_DUETOSECURITYCHECK (12171)"},
    {12172, "ERROR_WINHTTP_NOT_INITIALIZED (12172)"},
    {12173, "ERROR_INTERNET_NEED_MSN_SSPI_PKG (12173)"},
    {12174, "ERROR_INTERNET_LOGIN_FAILURE_DISPLAY_ENTITY_BODY (12174)"},
};

} // namespace

// Builds prefix, line feed, message. A null prefix becomes "Error", while an empty one stays empty
// and leaves the text starting with the line feed. The result is at most ERROR_TEXT_LEN - 1
// characters long, so it fits a buffer of ERROR_TEXT_LEN with its terminator.
std::string FormatErrorText(int nCode, const char* szPrefix) {
    char szMessage[ERROR_TEXT_LEN];
    // A code the system has no text for still gives a usable message, with the number in hex and
    // decimal: 12035 ends in "0x00002f03 (12035)."
    if (!GetSystemErrorMessage(nCode, szMessage, sizeof szMessage))
        std::snprintf(szMessage, sizeof szMessage,
                      "FormatMessage: no message text for error 0x%08x (%d).",
                      static_cast<unsigned>(nCode), nCode);
    // One cut for the whole text: a long prefix leaves no room for the message.
    std::string sText = std::string(szPrefix ? szPrefix : "Error") + "\n" + szMessage;
    if (sText.size() > ERROR_TEXT_LEN - 1) sText.resize(ERROR_TEXT_LEN - 1);
    return sText;
}

// Takes the code from the caller, so it can be saved at the point of failure and shown later. A
// null pOwner gives a box without an owner window. Names from the Internet table are not used
// here.
void ErrorBox(Terminal* pOwner, int nCode, const char* szPrefix) {
    std::string sText = FormatErrorText(nCode, szPrefix);
    MessageBox(pOwner ? pOwner->hWnd : nullptr, sText.c_str(), nullptr, MB_ICONSTOP);
}

// Reads the last error before anything else runs. A code in the table gives its name instead of
// the system's message; that path does not go through FormatErrorText, so neither the "Error"
// default nor the length limit applies, and a null prefix leaves the first line empty.
std::string FormatLastErrorText(const char* szPrefix) {
    int nCode = GetLastError();
    const char* szName = InternetErrorName(nCode);
    if (!szName) return FormatErrorText(nCode, szPrefix);
    return std::string(szPrefix ? szPrefix : "") + "\n" + szName;
}

// The result points at a string literal, so it stays valid for the whole run and must not be
// freed; null means the code has no entry.
const char* InternetErrorName(int nCode) {
    auto it = std::lower_bound(std::begin(kInternetErrors), std::end(kInternetErrors), nCode,
                               [](const InternetError& e, int n) { return e.nCode < n; });
    // lower_bound gives the first row whose code is not smaller, which need not be a match: 12035
    // lands on 12036 and is turned down by the comparison. A code above 12174 gives the end of the
    // table, so that test has to come before the row is read.
    if (it == std::end(kInternetErrors) || it->nCode != nCode) return nullptr;
    return it->szName;
}

void SystemErrorBox(HWND hOwner, UINT uPrefixId) {
    // Fetched first, because loading the prefix string could change the last error and the box
    // would then describe the wrong failure.
    int nCode = GetLastError();
    char szPrefix[ERROR_TEXT_LEN];
    LoadLocalizedString(uPrefixId, szPrefix, sizeof szPrefix);
    std::string sText = FormatErrorText(nCode, szPrefix);
    MessageBox(hOwner, sText.c_str(), nullptr, MB_ICONSTOP);
}
