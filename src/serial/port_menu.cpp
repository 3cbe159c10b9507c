/*
 * Brings the port list up to date and shows it in menus and in a dialog. UpdatePortMenu first
 * makes portList current in one of three ways (fixed, rebuilt from enumeration, or probed again),
 * then writes it to both popups, either by graying fixed items or by replacing the items. The
 * selection dialog reads the same list without probing, so its names are as fresh as the last
 * update.
 */
#include "serial/port_menu.h"

#include <cstdio>

#include "app/app.h"
#include "app/frame.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "platform/menu.h"
#include "platform/port_enum.h"
#include "serial/com_port.h"

PortList portList;

namespace {

constexpr int IDC_PORT_NAME = 1077;

const PortProbes kProbes = {IsSerialPortDevice, ProbePort};

void ApplyFixedItems(HMENU hMenu) {
    std::vector<bool> states = FixedPortMenuStates(portList);
    for (int i = 0; i < PORT_MENU_ITEMS; ++i)
        EnableMenuItem(hMenu, static_cast<UINT>(PORT_MENU_FIRST_ID + i),
                       MF_BYCOMMAND |
                           (states[static_cast<std::size_t>(i)] ? MF_ENABLED : MF_GRAYED));
}

void ApplyDynamicItems(HMENU hMenu, const std::vector<PortMenuItem>& items) {
    // Old items go by id before new ones come in; otherwise a shorter list would leave leftovers
    // and ids would occur twice. The new items then fill positions from 0, ahead of whatever else
    // the popup holds.
    for (int i = 0; i < PORT_MENU_ITEMS; ++i)
        DeleteMenu(hMenu, static_cast<UINT>(PORT_MENU_FIRST_ID + i), MF_BYCOMMAND);
    UINT uPos = 0;
    for (const PortMenuItem& item : items)
        InsertMenuItem(hMenu, uPos++,
                       MF_BYPOSITION | MF_STRING | (item.bEnabled ? MF_ENABLED : MF_GRAYED),
                       static_cast<UINT>(item.nId), item.text.c_str());
}

} // namespace

int ProbePort(const char* szName) {
    HPORT hPort = SerialCreateFile(szName);
    if (!hPort) return 0;
    CloseCommPort(hPort);
    return 1;
}

void UpdatePortMenu(HMENU hFramePopup, HMENU hTerminalPopup) {
    if (!bDynamicPortScreen) {
        FreePortList(&portList);
        MakeFixedPortList(&portList);
    } else if (bPortsAdded) {
        std::vector<std::string> names;
        FreePortList(&portList);
        // The list is already freed here, so a failed enumeration leaves it empty and the popups
        // keep the items they have.
        if (EnumerateSerialPorts(&names)) BuildPortList(&portList, names, kProbes);
    } else {
        RefreshPortList(&portList, kProbes);
    }
    bPortsAdded = false;
    if (portList.entries.empty()) return;
    if (!bDynamicPortMenu) {
        for (HMENU h : {hFramePopup, hTerminalPopup})
            if (h) ApplyFixedItems(h);
        return;
    }
    std::vector<PortMenuItem> items = DynamicPortMenuItems(portList);
    for (HMENU h : {hFramePopup, hTerminalPopup})
        if (h) ApplyDynamicItems(h, items);
}

std::intptr_t SelectPortDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM) {
    switch (uMsg) {
    case WM_INITDIALOG:
        for (const PortEntry& e : portList.entries)
            AddDlgItemString(hDlg, IDC_PORT_NAME, e.name.c_str());
        if (!portList.entries.empty()) SetDlgItemSelection(hDlg, IDC_PORT_NAME, 0);
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK ||
            (LOWORD(wParam) == IDC_PORT_NAME && HIWORD(wParam) == CBN_DBLCLK)) {
            GetDlgItemText(hDlg, IDC_PORT_NAME, szSelectedPort, sizeof szSelectedPort);
            EndDialog(hDlg, szSelectedPort[0] ? 1 : 0);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            // Clears a name left by an earlier selection, so that cancelling leaves none behind.
            szSelectedPort[0] = 0;
            EndDialog(hDlg, 0);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

int SelectPort(HWND hOwner) {
    const DialogTemplate* p = LoadDialogTemplate(hOwner, 122);
    if (!p) return 0;
    // Only 1 counts as a choice; a negative failure value from the dialog call becomes 0 too.
    return DialogBoxParam(p, hOwner, SelectPortDlgProc, 0) == 1 ? 1 : 0;
}
