#include "target/error_codes.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/errors.h"
#include "app/resources.h"
#include "platform/msgbox.h"
#include "platform/serial_port.h"
#include "platform/window.h"
#include "serial/com_port.h"
#include "target/command_executor.h"
#include "terminal/terminal.h"

namespace {

constexpr std::size_t REPORT_TEXT_MAX = ERROR_TEXT_LEN - 1;

// How a row's string is completed.
enum class Args {
    None,    // shown as it stands
    Detail,  // formatted with the detail
    Name,    // formatted with the terminal's name
    FdClose, // formatted with the socket event's name
};

struct ErrorRow {
    int nCode;
    UINT uStringId;
    Args args;
    bool bSystem; // the detail is a system error code whose message follows the text
};

// Codes with one text each; 2, 26, 34, 49 and 51 build theirs in ErrorTextOf.
const ErrorRow kErrorRows[] = {
    {1, 61894, Args::Detail, false},  {3, 61948, Args::None, false},
    {6, 61918, Args::None, false},    {7, 61951, Args::None, true},
    {8, 61924, Args::None, false},    {9, 61950, Args::None, true},
    {10, 61952, Args::None, false},   {11, 61953, Args::None, false},
    {12, 61954, Args::None, false},   {13, 61955, Args::None, false},
    {14, 61995, Args::Detail, false}, {15, 61956, Args::None, false},
    {17, 61957, Args::None, false},   {18, 61997, Args::Detail, false},
    {19, 61958, Args::None, false},   {20, 61907, Args::None, false},
    {21, 61908, Args::None, false},   {22, 61909, Args::None, false},
    {23, 61910, Args::None, false},   {24, 61911, Args::None, false},
    {25, 61912, Args::None, false},   {27, 61913, Args::None, false},
    {28, 61914, Args::None, false},   {29, 61915, Args::None, false},
    {30, 61916, Args::None, false},   {31, 61917, Args::None, false},
    {32, 62000, Args::Name, true},    {33, 61919, Args::None, false},
    {35, 61922, Args::None, true},    {36, 61923, Args::None, true},
    {37, 61924, Args::None, false},   {38, 62001, Args::Name, true},
    {39, 62002, Args::Name, true},    {40, 61925, Args::None, true},
    {41, 61926, Args::None, true},    {42, 61927, Args::None, true},
    {43, 61928, Args::None, true},    {44, 61929, Args::None, true},
    {45, 61930, Args::None, true},    {46, 61931, Args::None, true},
    {47, 61932, Args::None, true},    {50, 61937, Args::None, false},
    {52, 62004, Args::Name, true},    {55, 61891, Args::FdClose, false},
    {56, 61936, Args::None, false},
};

// Serial line error bits of code 2 and their lines, in the order they are listed.
constexpr int CE_MODE = 0x8000;
struct BitLine {
    int nBit;
    UINT uStringId;
};
const BitLine kCommErrorLines[] = {
    {0x0010, 61897}, // CE_BREAK
    {0x0008, 61900}, // CE_FRAME
    {0x0002, 61901}, // CE_OVERRUN
    {0x0001, 61903}, // CE_RXOVER
    {0x0004, 61904}, // CE_RXPARITY
    {0x0100, 61905}, // CE_TXFULL
};

std::string LoadText(UINT uId) {
    char szText[ERROR_TEXT_LEN];
    LoadLocalizedString(uId, szText, sizeof szText);
    return szText;
}

template <typename... T>
std::string FormatText(UINT uId, T... args) {
    std::string sFormat = LoadText(uId);
    if (sFormat.empty()) return sFormat;
    char szText[ERROR_TEXT_LEN];
    std::snprintf(szText, sizeof szText, sFormat.c_str(), args...);
    return szText;
}

const ErrorRow* FindRow(int nCode) {
    for (const ErrorRow& r : kErrorRows)
        if (r.nCode == nCode) return &r;
    return nullptr;
}

std::string UnknownCodeText(int nCode) {
    return FormatText(62005, nCode);
}

std::string CommErrorText(int nDetail) {
    std::string s = FormatText(61895, static_cast<unsigned>(nDetail));
    if (nDetail & CE_MODE) return s + LoadText(61896);
    for (const BitLine& line : kCommErrorLines)
        if (nDetail & line.nBit) s += LoadText(line.uStringId);
    return s;
}

// The text of a code without its system part; bSystem tells whether one belongs to it.
std::string ErrorTextOf(const char* szName, int nCode, int nDetail, bool* pbSystem) {
    *pbSystem = false;
    switch (nCode) {
    case 2: return CommErrorText(nDetail);
    case 26: return FormatText(61999, nDetail, OperatingStateName(nDetail));
    case 34: return LoadText(nDetail == 0 ? 61920 : 61921);
    case 49:
        switch (nDetail) {
        case 0: return LoadText(61933);
        case 1: return LoadText(61934);
        case 2: return LoadText(61935);
        // A selector nobody raises still must not pass silently.
        default: return UnknownCodeText(nCode);
        }
    case 51: return LoadText(nDetail == 0 ? 61938 : 61939);
    default: break;
    }
    const ErrorRow* pRow = FindRow(nCode);
    if (!pRow) return UnknownCodeText(nCode);
    *pbSystem = pRow->bSystem;
    switch (pRow->args) {
    case Args::Detail: return FormatText(pRow->uStringId, nDetail);
    case Args::Name: return FormatText(pRow->uStringId, szName);
    case Args::FdClose: return FormatText(pRow->uStringId, "FD_CLOSE");
    case Args::None: break;
    }
    return LoadText(pRow->uStringId);
}

// Without permission for a port the user is told which group owns its device.
std::string PermissionLine(const char* szName) {
    char szDevice[MAX_PATH_LEN];
    char szGroup[256];
    MapPortName(szName ? szName : "", szDevice, sizeof szDevice);
    if (!PortDeviceGroup(szDevice, szGroup, sizeof szGroup)) return {};
    return FormatText(62003, szGroup);
}

} // namespace

const char* OperatingStateName(int nState) {
    static const char* const kNames[] = {
        "OS_WAIT_FOR_CLEAN_PORT", "OS_GET_USER_PROMPT", "OS_SEND_COMMAND",    "OS_END_COMMAND",
        "OS_SEND_FILE",           "OS_END_SEND",        "OS_GET_NEXT_PROMPT", "OS_SEND_SD_COMMAND",
        "OS_END_SD_COMMAND",      "OS_READ_TO_FILE"};
    if (nState < 1 || nState > 10) return "?";
    return kNames[nState - 1];
}

std::string TerminalErrorText(const char* szName, int nCode, int nDetail) {
    bool bSystem;
    std::string s = ErrorTextOf(szName ? szName : "", nCode, nDetail, &bSystem);
    if (s.size() > REPORT_TEXT_MAX) s.resize(REPORT_TEXT_MAX);
    if (bSystem) {
        // A line break and the system's message for the detail, as far as it fits.
        std::string sSystem = FormatErrorText(nDetail, "");
        s += sSystem.substr(0, REPORT_TEXT_MAX - s.size());
    }
    if (nCode == 39 && nDetail == EACCES) s += PermissionLine(szName);
    if (s.size() > REPORT_TEXT_MAX) s.resize(REPORT_TEXT_MAX);
    return s;
}

void PostTerminalError(Terminal* t, int nCode, int nDetail) {
    if (!t) return;
    // A running command file stops at its first error, also at one that is dropped here.
    KsCommandFileError(t, nCode);
    if (t->bErrorPending) return;
    t->bErrorPending = true;
    // A report that cannot be queued must not block every later one.
    if (!PostMessage(t->hWnd, WM_TERM_ERROR, static_cast<WPARAM>(static_cast<unsigned>(nCode)),
                     nDetail))
        t->bErrorPending = false;
}

void KsShowTerminalError(HWND hWnd, int nCode, int nDetail) {
    Terminal* t = TerminalOfWindow(hWnd);
    if (!t) return;
    std::string sText = TerminalErrorText(t->szName, nCode, nDetail);
    if (!sText.empty()) {
        std::string sCaption = FormatText(61906, t->szName);
        MessageBox(hWnd, sText.c_str(), sCaption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
    // The box let other messages run; the window may have lost its terminal meanwhile.
    if ((t = TerminalOfWindow(hWnd))) t->bErrorPending = false;
}

std::string DialogErrorText(DWORD dwCode) {
    struct DialogError {
        DWORD dwCode;
        UINT uStringId;
    };
    static const DialogError kDialogErrors[] = {
        {0xFFFF, 61789}, // CDERR_DIALOGFAILURE
        {1, 61801},      // CDERR_STRUCTSIZE
        {2, 61791},      // CDERR_INITIALIZATION
        {3, 61799},      // CDERR_NOTEMPLATE
        {4, 61797},      // CDERR_NOHINSTANCE
        {5, 61794},      // CDERR_LOADSTRFAILURE
        {6, 61790},      // CDERR_FINDRESFAILURE
        {7, 61792},      // CDERR_LOADRESFAILURE
        {8, 61793},      // CDERR_LOCKRESFAILURE
        {9, 61795},      // CDERR_MEMALLOCFAILURE
        {10, 61796},     // CDERR_MEMLOCKFAILURE
        {11, 61798},     // CDERR_NOHOOK
        {12, 61800},     // CDERR_REGISTERMSGFAIL
        {0x1001, 61819}, // PDERR_SETUPFAILURE
        {0x1002, 61816}, // PDERR_PARSEFAILURE
        {0x1003, 61818}, // PDERR_RETDEFFAILURE
        {0x1004, 61813}, // PDERR_LOADDRVFAILURE
        {0x1005, 61811}, // PDERR_GETDEVMODEFAIL
        {0x1006, 61812}, // PDERR_INITFAILURE
        {0x1007, 61815}, // PDERR_NODEVICES
        {0x1008, 61814}, // PDERR_NODEFAULTPRN
        {0x1009, 61810}, // PDERR_DNDMMISMATCH
        {0x100A, 61808}, // PDERR_CREATEICFAILURE
        {0x100B, 61817}, // PDERR_PRINTERNOTFOUND
        {0x100C, 61809}, // PDERR_DEFAULTDIFFERENT
        {0x2001, 61802}, // CFERR_NOFONTS
        {0x2002, 61803}, // CFERR_MAXLESSTHANMIN
        {0x3001, 61806}, // FNERR_SUBCLASSFAILURE
        {0x3002, 61805}, // FNERR_INVALIDFILENAME
        {0x3003, 61804}, // FNERR_BUFFERTOOSMALL
        {0x4001, 61807}, // FRERR_BUFFERLENGTHZERO
    };
    for (const DialogError& e : kDialogErrors)
        if (e.dwCode == dwCode) return LoadText(e.uStringId);
    return FormatText(61820, static_cast<unsigned long>(dwCode));
}
