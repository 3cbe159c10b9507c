/*
 * Turns two function keys into a one-byte key position for the target. KeySwitchKey either runs
 * the password dialog or goes straight to off, and both paths end in KsSetKeySwitch, which records
 * the position, sends it and repaints. The dialog hands its verdict back as the value given to
 * EndDialog: 1 is a match, and a cancel, a wrong password or a missing template all count as off.
 */
#include "kiosk/key_switch.h"

#include <cstring>

#include "app/app.h"
#include "app/resources.h"
#include "app/settings.h"
#include "platform/dialog.h"
#include "platform/password_hash.h"
#include "platform/window.h"
#include "serial/transmit.h"

const char KEY_SWITCH_SECTION[] = "Kiosk";
const char KEY_SWITCH_HASH_KEY[] = "KeySwitchHash";

bool KeySwitchPasswordMatches(const char* szText) {
    char szStored[PASSWORD_HASH_TEXT_LEN];
    GetPrivateProfileString(KEY_SWITCH_SECTION, KEY_SWITCH_HASH_KEY, "", szStored, sizeof szStored,
                            szIniFile);
    return PasswordMatchesHash(szText, std::strlen(szText), szStored);
}

std::intptr_t KeySwitchDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
    if (uMsg == WM_INITDIALOG) {
        SetDlgItemText(hDlg, IDC_KEY_PASSWORD, "");
        SetDlgItemFocus(hDlg, IDC_KEY_PASSWORD);
        return 1;
    }
    if (uMsg != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
    case IDOK: {
        // Room for more than the longest password, so that a longer text fails instead of
        // matching by its first 79 characters.
        char szText[KEY_SWITCH_PASSWORD_MAX + 2];
        int nLen = GetDlgItemText(hDlg, IDC_KEY_PASSWORD, szText, sizeof szText);
        // The buffer holds 81 bytes, so a text of 80 or more characters gives a length above 79
        // and fails before the hash is computed.
        if (nLen > 0)
            EndDialog(hDlg,
                      nLen <= KEY_SWITCH_PASSWORD_MAX && KeySwitchPasswordMatches(szText) ? 1 : 0);
        WipeSecret(szText, sizeof szText);
        return 1;
    }
    case IDCANCEL: EndDialog(hDlg, 0); return 1;
    default: return 0;
    }
}

int RunKeySwitchDialog(Terminal* t) {
    const DialogTemplate* pTemplate = LoadDialogTemplate(t->hWnd, IDD_KEY_SWITCH);
    if (!pTemplate) return 0;
    return DialogBoxParam(pTemplate, t->hWnd, KeySwitchDlgProc, 0) == 1 ? 1 : 0;
}

void KsSetKeySwitch(Terminal* t, bool bOn) {
    t->bKeyOn = bOn;
    KsSendData(t, bOn ? &KEY_SWITCH_ON : &KEY_SWITCH_OFF, 1);
    if (t->hWnd) InvalidateRect(t->hWnd, nullptr, true);
}

bool KeySwitchKey(Terminal* t, int nVirtKey) {
    if (!bTarvik9Mode || bPraxenMode) return false;
    if (nVirtKey == VK_F1) {
        // A cancelled or failed dialog sends the off byte too, even if the key was on before.
        KsSetKeySwitch(t, RunKeySwitchDialog(t) == 1);
        return true;
    }
    if (nVirtKey == VK_F1 + 1) { // F2
        KsSetKeySwitch(t, false);
        return true;
    }
    return false;
}
