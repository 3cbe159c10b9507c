#include "app/cmdline.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/resources.h"
#include "app/settings.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "resources/resources.h"

char szDialId[MAX_PATH_LEN];

namespace {

constexpr UINT IDS_USAGE_TITLE = 62100;
constexpr UINT IDS_USAGE_OPTIONS = 62101;
constexpr UINT IDS_DIAL_OPEN = 62042;
constexpr UINT IDS_DIAL_READ = 62043;
constexpr UINT IDS_DIAL_SCAN = 62044;

// The scan widths in ReadDialParameters are this less one and have to change with it.
constexpr int DIAL_LINE_LEN = 2048;

// Measures with a null buffer first, then formats into one of that size plus the terminator, so no
// text is cut. szFormat may come from the string resources and must ask for no argument beyond a
// single %s.
std::string FormatText(const char* szFormat, const char* szArgument) {
    int n = std::snprintf(nullptr, 0, szFormat, szArgument);
    if (n < 0) return {};
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::snprintf(buf.data(), buf.size(), szFormat, szArgument);
    return buf.data();
}

// The system error box for a dial-parameter file, its prefix string formatted with one text.
void DialErrorBox(int nCode, UINT uId, const char* szArgument) {
    char szFormat[256];
    LoadLocalizedString(uId, szFormat, sizeof szFormat);
    ErrorBox(nullptr, nCode, FormatText(szFormat, szArgument).c_str());
}

} // namespace

void ShowUsage(const char* szExtra) {
    // English only for an English run; every other language gets the German text.
    WORD wUsageLanguage = wLanguage == LANG_ENGLISH_ID ? LANG_ENGLISH_ID : LANG_GERMAN_ID;
    const char* szTitle = FindStringResource(IDS_USAGE_TITLE, wUsageLanguage);
    const char* szOptions = FindStringResource(IDS_USAGE_OPTIONS, wUsageLanguage);
    std::string sText = FormatText(szTitle ? szTitle : "%s", szVersion);
    sText += "\n";
    sText += szOptions ? szOptions : "";
    if (szExtra) sText += szExtra;
    MessageBox(nullptr, sText.c_str(), "Kestrel", MB_OK);
}

int IsValidStartupCommand(const char*) {
    return 0;
}

char* ExpandEnvVars(const char* szText) {
    std::size_t nRemaining = std::strlen(szText);
    std::size_t cbOut = 2 * nRemaining + 1;
    char* pOut = new (std::nothrow) char[cbOut];
    if (!pOut) return nullptr;
    std::size_t nOut = 0;
    // Invariant: cbOut > nOut + nRemaining, so copying input through unchanged always fits;
    // only an expansion needs a check.
    const char* p = szText;
    while (*p) {
        if (*p != '%') {
            pOut[nOut++] = *p++;
            --nRemaining;
            continue;
        }
        const char* pClose = std::strchr(p + 1, '%');
        if (!pClose) {
            std::memcpy(pOut + nOut, p, nRemaining);
            nOut += nRemaining;
            nRemaining = 0;
            break;
        }
        std::size_t nReference = static_cast<std::size_t>(pClose - p) + 1;
        std::string sName(p + 1, pClose);
        const char* szValue = std::getenv(sName.c_str());
        nRemaining -= nReference;
        if (szValue) {
            std::size_t nValue = std::strlen(szValue);
            // For "%A%" with a ten-character value, cbOut is 7 and 11 bytes are needed, so the
            // buffer grows to 22. Counting the unread input here keeps the invariant true after
            // the copy.
            if (nOut + nValue + nRemaining + 1 > cbOut) {
                std::size_t cbNew = 2 * (nOut + nValue + nRemaining + 1);
                char* pNew = new (std::nothrow) char[cbNew];
                if (!pNew) {
                    delete[] pOut;
                    return nullptr;
                }
                std::memcpy(pNew, pOut, nOut);
                delete[] pOut;
                pOut = pNew;
                cbOut = cbNew;
            }
            // The value goes in as it is; a % inside it is not expanded again.
            std::memcpy(pOut + nOut, szValue, nValue);
            nOut += nValue;
        } else {
            // The closing % is used up even when the name is unset: with x unset and A set,
            // "%x%A%" comes back unchanged.
            std::memcpy(pOut + nOut, p, nReference);
            nOut += nReference;
        }
        p = pClose + 1;
    }
    pOut[nOut] = 0;
    return pOut;
}

int SetIniFileOption(const char* szRest) {
    // The = is optional and only one is dropped. An empty rest returns 0, which makes
    // ParseCommandLine show the usage box.
    if (*szRest == '=') ++szRest;
    if (!*szRest) return 0;
    std::unique_ptr<char[]> szExpanded(ExpandEnvVars(szRest));
    if (!szExpanded) return 0;
    std::string sName = szExpanded.get();
    // The profile functions look for a bare name in the system folder; the user meant the
    // file here.
    std::string sCurrent;
    if (sName[0] != '/' && CurrentDirectory(&sCurrent)) sName = sCurrent + "/" + sName;
    // The folder the user named may not exist yet.
    MakeDirectories(sName.c_str());
    // A directory, FIFO or device is no settings file (reading one would block or never end).
    FileIdentity identity;
    // ENOENT is let through because a missing file is created below.
    if (!QueryFileIdentity(sName.c_str(), &identity) && errno != ENOENT) return 0;
    // "r+" opens an existing file without emptying it; "w+", which would truncate, is tried only
    // after that has failed.
    std::FILE* pFile = std::fopen(sName.c_str(), "r+");
    if (!pFile) pFile = std::fopen(sName.c_str(), "w+");
    if (!pFile) return 0;
    std::fclose(pFile);
    if (sName.size() < MAX_PATH_LEN) {
        std::memcpy(szIniFile, sName.c_str(), sName.size() + 1);
        bIniFromCommandLine = true;
    } else {
        bIniFromCommandLine = false;
    }
    return 1;
}

int ReadDialParameters(const char* szFile) {
    std::FILE* pFile = std::fopen(szFile, "r");
    if (!pFile) {
        DialErrorBox(GetLastError(), IDS_DIAL_OPEN, szFile);
        return 0;
    }
    int nResult = 0;
    // Zeroed so that strlen is valid even when fgets stores nothing, as with an empty file.
    char szLine[DIAL_LINE_LEN] = {};
    bool bRead = std::fgets(szLine, sizeof szLine, pFile) != nullptr;
    std::size_t nLength = std::strlen(szLine);
    // A length of 2047 means the buffer is full and the line may have been cut, so it is refused
    // rather than scanned in part.
    if (!bRead || nLength == 0 || nLength >= DIAL_LINE_LEN - 1) {
        DialErrorBox(GetLastError(), IDS_DIAL_READ, szFile);
    } else {
        // Each word is shorter than the line, so the buffers cannot overflow.
        char szNumber[DIAL_LINE_LEN];
        char szId[DIAL_LINE_LEN];
        // Blanks in the format match any run of white space, even none, but the order is fixed:
        // "-t 123 -id 7" gives "123" and "7". A word ends at white space, so neither value can
        // contain any.
        if (std::sscanf(szLine, " -t %2047s -id %2047s ", szNumber, szId) < 2) {
            DialErrorBox(GetLastError(), IDS_DIAL_SCAN, szLine);
        } else if (std::strlen(szNumber) >= MAX_PATH_LEN || std::strlen(szId) >= MAX_PATH_LEN) {
            MessageBox(nullptr, "dial params size limit (ignoring paras)", "KESTREL command line",
                       MB_OK);
        } else {
            // Both lengths have been checked by now, at most 516 characters each, so the two
            // globals change together or not at all.
            std::strcpy(szDialNumber, szNumber);
            std::strcpy(szDialId, szId);
            nResult = 1;
        }
    }
    std::fclose(pFile);
    return nResult;
}

int ParseCommandLine(int argc, char** argv) {
    int nStop = 0;
    for (int i = 1; i < argc && !nStop; ++i) {
        const char* szArg = argv[i];
        if (szArg[0] != '-') {
            bDialMode = ReadDialParameters(szArg) != 0;
            continue;
        }
        // Letters may be grouped and the later one wins: "-Bb" leaves bBatchEnabled false.
        for (const char* p = szArg + 1; *p && !nStop; ++p) {
            switch (*p) {
            case 'B': bBatchEnabled = true; break;
            case 'b': bBatchEnabled = false; break;
            case 'F': bFlashEnabled = true; break;
            case 'f': bFlashEnabled = false; break;
            case 'K': bKioskMode = true; break;
            case 'k': bKioskMode = false; break;
            case 'M': bTarvik9Mode = true; break;
            case 'm': bTarvik9Mode = false; break;
            case 'P': bDynamicPortScreen = true; break;
            case 'p': bDynamicPortScreen = false; break;
            case 'R': bPraxenMode = true; break;
            case 'r': bPraxenMode = false; break;
            case 'T': bDynamicPortMenu = true; break;
            case 't': bDynamicPortMenu = false; break;
            case 'U': bLiveUpdateEnabled = true; break;
            case 'u': bLiveUpdateEnabled = false; break;
            case 'I':
            case 'i':
            case 'S':
            case 's': {
                // Both take the rest of the argument; the message names the whole argument.
                bool bIni = *p == 'I' || *p == 'i';
                if (bIni ? SetIniFileOption(p + 1) : IsValidStartupCommand(p + 1)) {
                    p += std::strlen(p) - 1;
                } else {
                    nStop = 1;
                    ShowUsage(FormatText(bIni ? "\n-I: specifying INI-file requires -I[=]file. "
                                                "Found: '%s'\n"
                                              : "\n-S: no valid startup-command: '%s'\n",
                                         szArg)
                                  .c_str());
                }
                break;
            }
            default:
                // The help letters, and every letter not above.
                nStop = 1;
                ShowUsage(nullptr);
                break;
            }
        }
    }
    return nStop ? 0 : 1;
}
