/*
 * Runs a modal dialog that fills a terminal's Telnet host record and options and resolves the host
 * before it closes. RunTelnetDialog passes the terminal as the dialog parameter, WM_INITDIALOG
 * stores it in window word 0, and later commands fetch it from there. The combo boxes are filled
 * from the shared hostList, whose entry 0 supplies the initial values. Connect writes straight
 * into the terminal, and a result of 1 means its address was resolved.
 */
#include "net/telnet_dialog.h"

#include <cstdio>
#include <cstring>

#include "app/resources.h"
#include "net/host_list.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "terminal/terminal.h"

namespace {

constexpr int ID_HOST = 500;
constexpr int ID_PORT = 510;
constexpr int ID_TERM = 520;
constexpr int ID_CLEAR_ARP = 1075;
constexpr int ID_AUTO_CMD = 1076;
constexpr int ID_DONT_NAGLE = 1078;
constexpr int ID_KEEP_ALIVE = 1125;

struct StandardPort {
    const char* szName;
    int nPort;
};
constexpr StandardPort kStandardPorts[] = {{"Telnet", 23}, {"Daytime", 13}, {"Echo", 7}};

// Searches by number and returns the index into kStandardPorts, or -1 for a port without a name;
// 13 gives 1, which is "Daytime".
int StandardPortIndex(int nPort) {
    for (int i = 0; i < 3; ++i)
        if (kStandardPorts[i].nPort == nPort) return i;
    return -1;
}

Terminal* DialogTerminal(HWND hDlg) {
    return reinterpret_cast<Terminal*>(GetWindowWord0(hDlg));
}

void FillDialog(HWND hDlg, const Terminal* t) {
    for (const StandardPort& p : kStandardPorts)
        AddDlgItemString(hDlg, ID_PORT, p.szName);
    AddDlgItemString(hDlg, ID_TERM, TELNET_TERMINAL_TYPE);
    for (int i = 0; i < HOST_LIST_LEN; ++i) {
        const HostRecord& r = hostList[i];
        // HOST_EMPTY marks an unused slot; slots are skipped one by one, so used entries may
        // follow a gap.
        if (std::strcmp(r.szHost, HOST_EMPTY) == 0) continue;
        AddDlgItemString(hDlg, ID_HOST, r.szHost);
        bool bListed = StandardPortIndex(r.nPort) >= 0;
        // A port is added once: standard ones are already there by name, others count as listed
        // when an earlier used entry has the same number. Two hosts on port 8023 give one "8023"
        // line, from the first of them.
        for (int k = 0; k < i && !bListed; ++k)
            bListed =
                std::strcmp(hostList[k].szHost, HOST_EMPTY) != 0 && hostList[k].nPort == r.nPort;
        if (!bListed) AddDlgItemString(hDlg, ID_PORT, r.szPortText);
    }
    const HostRecord& r0 = hostList[0];
    if (std::strcmp(r0.szHost, HOST_EMPTY) == 0) {
        SetDlgItemText(hDlg, ID_HOST, "test");
        SetDlgItemText(hDlg, ID_PORT, "Telnet");
        SetDlgItemText(hDlg, ID_TERM, TELNET_TERMINAL_TYPE);
    } else {
        SetDlgItemText(hDlg, ID_HOST, r0.szHost);
        int nStandard = StandardPortIndex(r0.nPort);
        SetDlgItemText(hDlg, ID_PORT,
                       nStandard >= 0 ? kStandardPorts[nStandard].szName : r0.szPortText);
        SetDlgItemText(hDlg, ID_TERM, r0.szTermType);
    }
    CheckDlgButton(hDlg, ID_CLEAR_ARP, t->bTelnetClearArp != 0);
    CheckDlgButton(hDlg, ID_AUTO_CMD, t->bTelnetAutoCmd);
    // Unchecked and disabled, so the user can't set it and Connect reads it back as off.
    CheckDlgButton(hDlg, ID_DONT_NAGLE, false);
    EnableDlgItem(hDlg, ID_DONT_NAGLE, false);
    CheckDlgButton(hDlg, ID_KEEP_ALIVE, t->bTelnetUseKeepAlive != 0);
}

// Copies the fields into the terminal's own record before resolving, so a failed attempt leaves
// the typed text and the options there. The dialog stays open after a failure unless the user
// cancels the message box.
void Connect(HWND hDlg, Terminal* t) {
    HostRecord* r = &t->telnetHost;
    GetDlgItemText(hDlg, ID_HOST, r->szHost, sizeof r->szHost);
    GetDlgItemText(hDlg, ID_PORT, r->szPortText, sizeof r->szPortText);
    GetDlgItemText(hDlg, ID_TERM, r->szTermType, sizeof r->szTermType);
    SetWindowCursor(hDlg, LoadCursor(IDC_WAIT));
    int nResult = ResolveHost(&t->netTelnet.sinAddress, r);
    SetWindowCursor(hDlg, LoadCursor(IDC_ARROW));
    t->bTelnetClearArp = IsDlgButtonChecked(hDlg, ID_CLEAR_ARP);
    t->bTelnetAutoCmd = IsDlgButtonChecked(hDlg, ID_AUTO_CMD);
    t->bTelnetDontNagle = IsDlgButtonChecked(hDlg, ID_DONT_NAGLE);
    t->bTelnetUseKeepAlive = IsDlgButtonChecked(hDlg, ID_KEEP_ALIVE);
    // The program-wide defaults follow the chosen options only once the host resolved; a failed
    // attempt leaves them as they were.
    if (nResult == RESOLVE_OK) {
        bDefaultClearArp = t->bTelnetClearArp;
        bDefaultAutoCmd = t->bTelnetAutoCmd;
        bDefaultDontNagle = t->bTelnetDontNagle;
        bDefaultUseKeepAlive = t->bTelnetUseKeepAlive;
        EndDialog(hDlg, 1);
        return;
    }
    UINT uText = nResult == RESOLVE_BAD_ADDRESS    ? 62029
                 : nResult == RESOLVE_BAD_TERMINAL ? 62030
                                                   : 62031;
    if (StringBox(hDlg, uText, nullptr, MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDCANCEL)
        EndDialog(hDlg, 0);
}

} // namespace

std::intptr_t TelnetDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_INITDIALOG: {
        auto* t = reinterpret_cast<Terminal*>(lParam);
        SetWindowWord0(hDlg, reinterpret_cast<std::intptr_t>(t));
        if (t) FillDialog(hDlg, t);
        return 1;
    }
    case WM_COMMAND: {
        Terminal* t = DialogTerminal(hDlg);
        // Tested before the terminal pointer, so the dialog can be cancelled even when it was
        // opened without one.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hDlg, 0);
            return 1;
        }
        // A double click on a combo box entry connects just as OK does.
        if (t && (LOWORD(wParam) == IDOK || HIWORD(wParam) == CBN_DBLCLK)) {
            Connect(hDlg, t);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

int RunTelnetDialog(Terminal* t) {
    const DialogTemplate* pTemplate = LoadDialogTemplate(t->hWnd, 500);
    if (!pTemplate) return 0;
    // Comparing with 1 turns cancellation and any other dialog result into 0.
    return DialogBoxParam(pTemplate, t->hWnd, TelnetDlgProc, reinterpret_cast<LPARAM>(t)) == 1;
}
