/*
 * Lets the user choose the active terminal's emulation kind, modem init string and default modem
 * port in a modal dialog. Opening it copies the terminal's values into the controls; OK gathers
 * the controls into one EmulationChoice for ApplyEmulationChoice, while Cancel closes without
 * applying anything. The terminal is looked up afresh at both points, not kept in between.
 */
#include "emulation/emulation_dialog.h"

#include "app/app.h"
#include "app/errors.h"
#include "app/resources.h"
#include "emulation/emulation_settings.h"
#include "platform/dialog.h"
#include "platform/system.h"
#include "platform/window.h"
#include "terminal/terminal.h"

namespace {

// The radio button ids follow the order of the emulation kinds, so an id minus 1079 is the kind:
// 1081 gives 2, EMUL_TELERAY.
constexpr int ID_TELEVIDEO = 1079;
constexpr int ID_TELERAY = 1081;
constexpr int ID_STORE = 1082;
constexpr int ID_MODEM_INIT = 1120;
constexpr int ID_DEFAULT_PORT = 1124;

Terminal* ActiveTerminal() {
    HWND hActive = reinterpret_cast<HWND>(SendMessage(hMdiClient, WM_MDIGETACTIVE, 0, 0));
    return hActive ? TerminalOfWindow(hActive) : nullptr;
}

void OnInit(HWND hDlg) {
    Terminal* t = ActiveTerminal();
    if (!t) return;
    int nRadio = ID_TELEVIDEO + t->nEmulationKind;
    if (!HasDlgItem(hDlg, nRadio)) {
        ErrorBox(t, GetLastError(), "IDC_EMUL_TELEVIDEO\n");
    } else {
        CheckRadioButton(hDlg, ID_TELEVIDEO, ID_TELERAY, nRadio);
    }
    CheckDlgButton(hDlg, ID_DEFAULT_PORT, IsDefaultModemPort(t));
    SetDlgItemText(hDlg, ID_MODEM_INIT, t->szModemInitString);
}

void OnOk(HWND hDlg) {
    Terminal* t = ActiveTerminal();
    if (t) {
        char szInit[sizeof t->szModemInitString];
        GetDlgItemText(hDlg, ID_MODEM_INIT, szInit, sizeof szInit);
        // The current kind stays if no radio button is checked. The choice only points to szInit,
        // so that buffer must live until ApplyEmulationChoice returns.
        EmulationChoice choice{t->nEmulationKind, IsDlgButtonChecked(hDlg, ID_STORE), szInit,
                               IsDlgButtonChecked(hDlg, ID_DEFAULT_PORT)};
        for (int nId = ID_TELEVIDEO; nId <= ID_TELERAY; ++nId)
            if (IsDlgButtonChecked(hDlg, nId)) {
                choice.nKind = nId - ID_TELEVIDEO;
                break;
            }
        ApplyEmulationChoice(t, choice);
    }
    // Closes with 1 even when no terminal was active and nothing was applied.
    EndDialog(hDlg, 1);
}

} // namespace

std::intptr_t EmulationDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
    switch (uMsg) {
    case WM_INITDIALOG: OnInit(hDlg); return 1;
    case WM_COMMAND: {
        int nId = LOWORD(wParam);
        if (nId >= ID_TELEVIDEO && nId <= ID_TELERAY) {
            // The three radio buttons form one group: choosing one clears the others.
            CheckRadioButton(hDlg, ID_TELEVIDEO, ID_TELERAY, nId);
            return 1;
        }
        if (nId == IDOK) {
            OnOk(hDlg);
            return 1;
        }
        if (nId == IDCANCEL) {
            EndDialog(hDlg, 0);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

void RunEmulationDialog(Terminal* t) {
    if (const DialogTemplate* p = LoadDialogTemplate(t->hWnd, 123))
        DialogBoxParam(p, t->hWnd, EmulationDlgProc, 0);
}
