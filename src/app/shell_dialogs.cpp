/*
 * Runs two dialogs, each through one procedure that returns 1 for a message it handled and 0
 * otherwise. The About side reads the maker's addresses from the settings whenever it needs them,
 * so nothing is kept between opening the dialog and clicking a link. The Autostart side fills its
 * controls from the shared nAutoStartKeys array and, on OK, copies them back to the array and from
 * there to the TERMSTART section. Slots 0 to 8 of that array belong to the COM boxes, slot 9 to
 * the Telnet count and slot 10 to the start-last box.
 */
#include "app/shell_dialogs.h"

#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/frame.h"
#include "app/news.h"
#include "app/resources.h"
#include "app/settings.h"
#include "platform/dialog.h"
#include "platform/shell.h"

namespace {

// The maker's addresses are settings; an empty one leaves its link disabled.
void ReadMakerAddress(const char* szKey, char* szBuf, int cbBuf) {
    GetPrivateProfileString("Maker", szKey, "", szBuf, static_cast<DWORD>(cbBuf), szIniFile);
}

// The COM boxes have consecutive ids, 1003 to 1011, so box i is ID_FIRST_COM + i and also slot i
// of nAutoStartKeys.
constexpr int kComBoxes = 9;
constexpr int ID_FIRST_COM = 1003;
constexpr int ID_STARTLAST = 1019;
constexpr int ID_TELNETS = 1021;
// Enabled and disabled together with the COM boxes; 1021 is the Telnet count itself (ID_TELNETS).
const int kLastDependents[] = {1021, 1022, 1023, 1024};

void EnableAutostartChoices(HWND hDlg, bool bEnable) {
    for (int i = 0; i < kComBoxes; ++i)
        EnableDlgItem(hDlg, ID_FIRST_COM + i, bEnable);
    for (int nId : kLastDependents)
        EnableDlgItem(hDlg, nId, bEnable);
}

// Text that is no number counts as 0, as the classic integer reader does.
int TelnetCount(HWND hDlg) {
    char sz[32];
    // atoi stops at the first character that is no digit, so "3x" counts as 3 and an empty field
    // as 0.
    GetDlgItemText(hDlg, ID_TELNETS, sz, sizeof sz);
    return std::atoi(sz);
}

// The count is checked before anything is stored, so a refused one changes neither the array nor
// the file. False means the dialog stays open after Retry, or was ended with result 0 after
// Cancel.
bool SaveAutostart(HWND hDlg) {
    int n = TelnetCount(hDlg);
    if (n < 0 || n > 8) {
        if (StringBox(hDlg, 40020, nullptr, MB_RETRYCANCEL | MB_ICONEXCLAMATION, n) == IDCANCEL)
            EndDialog(hDlg, 0);
        return false;
    }
    // The order must match the slots of nAutoStartKeys, because the save loop uses one index for
    // both; AUTOSTART_KEYS must not exceed these eleven names.
    static const char* const kKeys[] = {"STARTCOM1", "STARTCOM2",    "STARTCOM3", "STARTCOM4",
                                        "STARTCOM5", "STARTCOM6",    "STARTCOM7", "STARTCOM8",
                                        "STARTCOM9", "STARTTELNETS", "STARTLAST"};
    for (int i = 0; i < kComBoxes; ++i)
        nAutoStartKeys[i] = IsDlgButtonChecked(hDlg, ID_FIRST_COM + i);
    // The boxes and the count are read even while the start-last box has them disabled, so those
    // choices are saved along with it.
    nAutoStartKeys[9] = n;
    nAutoStartKeys[10] = IsDlgButtonChecked(hDlg, ID_STARTLAST);
    for (int i = 0; i < AUTOSTART_KEYS; ++i)
        WriteProfileInt("TERMSTART", kKeys[i], nAutoStartKeys[i], szIniFile);
    EndDialog(hDlg, 1);
    return true;
}

} // namespace

std::intptr_t AboutDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
    char szAddress[512];
    switch (uMsg) {
    case WM_INITDIALOG: {
        char szLine[320];
        std::snprintf(szLine, sizeof szLine, "KSX, Version %s, %s", szVersion, "RELEASE");
        SetDlgItemText(hDlg, 1062, szLine);
        ReadMakerAddress("WebPage", szAddress, sizeof szAddress);
        SetDlgItemText(hDlg, 1065, szAddress);
        EnableDlgItem(hDlg, 1065, szAddress[0] != 0);
        ReadMakerAddress("SupportMail", szAddress, sizeof szAddress);
        SetDlgItemText(hDlg, 1066, szAddress);
        EnableDlgItem(hDlg, 1066, szAddress[0] != 0);
        return 1;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1065:
            // The address is read again on the click, and the test for an empty one is repeated,
            // because the setting may have changed since the dialog opened.
            ReadMakerAddress("WebPage", szAddress, sizeof szAddress);
            if (szAddress[0]) OpenUrl(szAddress);
            return 1;
        case 1066: {
            ReadMakerAddress("SupportMail", szAddress, sizeof szAddress);
            if (!szAddress[0]) return 1;
            char szUrl[800];
            std::snprintf(szUrl, sizeof szUrl, "mailto:%s?subject=KSX, V %s:", szAddress,
                          szVersion);
            OpenUrl(szUrl);
            return 1;
        }
        case 1025: ShowNews(hDlg); return 1;
        case IDOK:
        case IDCANCEL: EndDialog(hDlg, 0); return 1;
        default: return 0;
        }
    default: return 0;
    }
}

std::intptr_t AutostartDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
    switch (uMsg) {
    case WM_INITDIALOG:
        SetDlgItemRange(hDlg, 1022, 0, 8);
        SetDlgItemInt(hDlg, ID_TELNETS, nAutoStartKeys[9]);
        for (int i = 0; i < kComBoxes; ++i)
            CheckDlgButton(hDlg, ID_FIRST_COM + i, nAutoStartKeys[i] != 0);
        CheckDlgButton(hDlg, ID_STARTLAST, nAutoStartKeys[10] != 0);
        // A saved start-last choice opens the dialog with the other choices already disabled, the
        // same state a click on the box gives.
        if (nAutoStartKeys[10]) EnableAutostartChoices(hDlg, false);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ID_STARTLAST:
            EnableAutostartChoices(hDlg, !IsDlgButtonChecked(hDlg, ID_STARTLAST));
            return 1;
        // The message counts as handled even when the save was refused; SaveAutostart alone
        // decides whether the dialog ends.
        case IDOK: SaveAutostart(hDlg); return 1;
        case IDCANCEL: EndDialog(hDlg, 0); return 1;
        default: return 0;
        }
    default: return 0;
    }
}
