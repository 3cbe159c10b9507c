/*
 * Runs a modeless dialog per terminal that shows the modem lines and drives RTS, DTR and break by
 * hand. The dialog procedure finds its terminal through g_dialogs, which is filled at
 * WM_INITDIALOG and emptied on closing. Button commands change an output at once, while engine
 * ticks refresh lamps and counters and end running pulses. The output flags and pulse countdowns
 * live in the Terminal, and its dcb is the reference that closing restores. All output changes go
 * through Escape, which serves local and remote ports alike.
 */
#include "serial/port_state.h"

#include <cstdio>
#include <map>

#include "app/resources.h"
#include "app/timers.h"
#include "net/remote_serial.h"
#include "platform/dialog_lamp.h"
#include "platform/serial_port.h"
#include "platform/window.h"
#include "serial/transmit.h"

namespace {

constexpr int IDC_LAMP_CTS = 1052;
constexpr int IDC_LAMP_DSR = 1053;
constexpr int IDC_LAMP_DCD = 1054;
constexpr int IDC_LAMP_RING = 1055;
constexpr int IDC_RTS_USE = 1050;
constexpr int IDC_DTR_USE = 1051;
constexpr int IDC_RTS_ON = 1045;
constexpr int IDC_RTS_OFF = 1046;
constexpr int IDC_RTS_PULSE = 1060;
constexpr int IDC_LAMP_RTS = 1058;
constexpr int IDC_DTR_ON = 1047;
constexpr int IDC_DTR_OFF = 1048;
constexpr int IDC_DTR_PULSE = 1061;
constexpr int IDC_LAMP_DTR = 1059;
constexpr int IDC_TX_COUNT = 1056;
constexpr int IDC_RX_COUNT = 1057;
constexpr int IDC_RESET_COUNT = 1049;
constexpr int IDC_BREAK_SET = 1068;
constexpr int IDC_BREAK_CLEAR = 1069;
constexpr int IDC_BREAK_PULSE = 1070;
constexpr int IDC_LAMP_BREAK = 1115;
constexpr int IDC_SEND_NUL = 1071;
constexpr int IDC_TO_TERMINAL = 1067;
constexpr int IDC_LEGEND_PLUS = 1118;
constexpr int IDC_LEGEND_MINUS = 1119;
// Length of a pulse in engine ticks: the countdown goes from 8 to 0, so the eighth tick after the
// click ends it.
constexpr int PULSE_TICKS = 8;

// The terminal of each open dialog.
std::map<HWND, Terminal*> g_dialogs;

Terminal* TerminalOf(HWND hDlg) {
    auto it = g_dialogs.find(hDlg);
    return it == g_dialogs.end() ? nullptr : it->second;
}

HPORT PortOf(const Terminal* t) {
    return static_cast<HPORT>(t->hPort);
}

// With neither a remote nor an open local port this does nothing, yet the callers still update
// their flag and lamp.
void Escape(Terminal* t, DWORD dwFunction) {
    if (t->bRemoteSerial)
        RemoteSerialEscape(t, dwFunction);
    else if (t->hPort)
        EscapeCommFunction(PortOf(t), dwFunction);
}

// False means that *pdwStatus must not be used; OnTick then leaves the modem lamps as they were.
bool ModemStatus(const Terminal* t, DWORD* pdwStatus) {
    if (t->bRemoteSerial) return RemoteSerialModemStatus(t, pdwStatus);
    return t->hPort && GetCommModemStatus(PortOf(t), pdwStatus);
}

void EnableGroup(HWND hDlg, const int (&ids)[3], bool bEnable) {
    for (int nId : ids)
        EnableDlgItem(hDlg, nId, bEnable);
}

const int kRtsButtons[3] = {IDC_RTS_ON, IDC_RTS_OFF, IDC_RTS_PULSE};
const char* const kRtsUse[] = {"disable", "enable", "handshake", "driver ctrl"};
const int kDtrButtons[3] = {IDC_DTR_ON, IDC_DTR_OFF, IDC_DTR_PULSE};

// Line, flag and lamp change together. The flag must follow each change because a pulse computes
// its level by inverting it.
void SetRts(HWND hDlg, Terminal* t, bool bOn) {
    Escape(t, bOn ? SETRTS : CLRRTS);
    t->bRtsOn = bOn;
    SetDlgItemLamp(hDlg, IDC_LAMP_RTS, bOn ? LAMP_PLUS_12V : LAMP_MINUS_12V);
}

void SetDtr(HWND hDlg, Terminal* t, bool bOn) {
    Escape(t, bOn ? SETDTR : CLRDTR);
    t->bDtrOn = bOn;
    SetDlgItemLamp(hDlg, IDC_LAMP_DTR, bOn ? LAMP_PLUS_12V : LAMP_MINUS_12V);
}

void SetBreakState(HWND hDlg, Terminal* t, bool bOn) {
    Escape(t, bOn ? SETBREAK : CLRBREAK);
    t->bBreak = bOn;
    SetDlgItemLamp(hDlg, IDC_LAMP_BREAK, bOn ? LAMP_PLUS_12V : LAMP_NEUTRAL);
}

// The break buttons as "&Clear Break" leaves them.
void BreakButtonsIdle(HWND hDlg) {
    EnableDlgItem(hDlg, IDC_BREAK_SET, true);
    EnableDlgItem(hDlg, IDC_BREAK_PULSE, true);
    EnableDlgItem(hDlg, IDC_BREAK_CLEAR, false);
}

void ShowCounts(HWND hDlg, const Terminal* t) {
    SetDlgItemInt(hDlg, IDC_TX_COUNT, static_cast<int>(t->nTxTotal));
    SetDlgItemInt(hDlg, IDC_RX_COUNT, static_cast<int>(t->nRxTotal));
}

void InitDialog(HWND hDlg, Terminal* t) {
    SubscribeTicks(hDlg, TICK_ENGINE, 0);
    char szFormat[128];
    char szCaption[256];
    LoadLocalizedString(61765, szFormat, sizeof szFormat);
    std::snprintf(szCaption, sizeof szCaption, szFormat, t->szName);
    SetWindowText(hDlg, szCaption);
    SetDlgItemLamp(hDlg, IDC_LEGEND_PLUS, LAMP_PLUS_12V);
    SetDlgItemLamp(hDlg, IDC_LEGEND_MINUS, LAMP_MINUS_12V);

    int nRts = static_cast<int>(t->dcb.fRtsControl);
    // The mask keeps the index inside the four texts. Values 0 and 1 are levels set by hand; with
    // 2 or 3 the line is run by handshake or driver, so the buttons go off and the lamp is not
    // set.
    SetDlgItemText(hDlg, IDC_RTS_USE, kRtsUse[nRts & 3]);
    if (nRts <= 1)
        SetDlgItemLamp(hDlg, IDC_LAMP_RTS, nRts ? LAMP_PLUS_12V : LAMP_MINUS_12V);
    else
        EnableGroup(hDlg, kRtsButtons, false);
    t->bRtsOn = nRts != 0;

    int nDtr = static_cast<int>(t->dcb.fDtrControl);
    static const char* const kDtrUse[] = {"disable", "enable", "handshake", "unbekannt"};
    SetDlgItemText(hDlg, IDC_DTR_USE, kDtrUse[nDtr & 3]);
    if (nDtr <= 1)
        SetDlgItemLamp(hDlg, IDC_LAMP_DTR, nDtr ? LAMP_PLUS_12V : LAMP_MINUS_12V);
    else if (nDtr == 2)
        EnableGroup(hDlg, kDtrButtons, false);
    t->bDtrOn = nDtr != 0;

    t->bBreak = false;
    EnableDlgItem(hDlg, IDC_BREAK_CLEAR, false);
    SetDlgItemLamp(hDlg, IDC_LAMP_BREAK, LAMP_NEUTRAL);
    ShowCounts(hDlg, t);
    // A countdown left over from an earlier dialog would otherwise flip an output on a later tick
    // of this one.
    t->nRtsPulse = t->nDtrPulse = t->nBreakPulse = 0;
}

// Closing: the outputs and settings go back to the terminal's settings.
void CloseDialog(HWND hDlg, Terminal* t) {
    UnsubscribeTicks(hDlg, TICK_ENGINE);
    // Only control values 0 and 1 stand for a fixed level that can be put back by hand; for the
    // others, SetCommState below hands the line back to its configured control.
    if (t->dcb.fRtsControl <= 1) Escape(t, t->dcb.fRtsControl ? SETRTS : CLRRTS);
    if (t->dcb.fDtrControl <= 1) Escape(t, t->dcb.fDtrControl ? SETDTR : CLRDTR);
    Escape(t, CLRBREAK);
    t->bBreak = false;
    if (t->hPort) SetCommState(PortOf(t), &t->dcb);
    t->hPortStateDlg = nullptr;
    // The entry goes before the window does, so messages sent during destruction find no terminal
    // and are ignored.
    g_dialogs.erase(hDlg);
    DestroyWindow(hDlg);
}

// One pulse countdown; true when it has just run out.
bool PulseEnds(int* pnTicks) {
    // An idle countdown stays at 0 and reports false, so the end of a pulse is seen exactly once:
    // 1 becomes 0 and gives true, the next call gives false.
    if (*pnTicks <= 0) {
        *pnTicks = 0;
        return false;
    }
    return --*pnTicks == 0;
}

void OnTick(HWND hDlg, Terminal* t) {
    DWORD dwStatus = 0;
    if (ModemStatus(t, &dwStatus)) {
        const struct {
            int nId;
            DWORD dwBit;
        } lamps[] = {{IDC_LAMP_CTS, MS_CTS_ON},
                     {IDC_LAMP_DSR, MS_DSR_ON},
                     {IDC_LAMP_RING, MS_RING_ON},
                     {IDC_LAMP_DCD, MS_RLSD_ON}};
        for (const auto& l : lamps)
            SetDlgItemLamp(hDlg, l.nId, (dwStatus & l.dwBit) ? LAMP_PLUS_12V : LAMP_MINUS_12V);
    }
    ShowCounts(hDlg, t);
    if (PulseEnds(&t->nRtsPulse)) {
        EnableGroup(hDlg, kRtsButtons, true);
        // The second inversion brings back the level from before the pulse: on, off at the click,
        // on again here.
        SetRts(hDlg, t, !t->bRtsOn);
    }
    if (PulseEnds(&t->nDtrPulse)) {
        EnableGroup(hDlg, kDtrButtons, true);
        SetDtr(hDlg, t, !t->bDtrOn);
    }
    if (PulseEnds(&t->nBreakPulse)) {
        // Unlike RTS and DTR, a break pulse ends at a fixed state, break off, and not by
        // inverting.
        SetBreakState(hDlg, t, false);
        BreakButtonsIdle(hDlg);
    }
    ShowWindow(hDlg, SW_SHOW);
}

void OnCommand(HWND hDlg, Terminal* t, int nId) {
    switch (nId) {
    case IDC_RTS_ON: SetRts(hDlg, t, true); break;
    case IDC_RTS_OFF: SetRts(hDlg, t, false); break;
    case IDC_RTS_PULSE:
        // The buttons stay disabled until the pulse ends, since a change in between would make the
        // closing inversion land on the wrong level.
        EnableGroup(hDlg, kRtsButtons, false);
        SetRts(hDlg, t, !t->bRtsOn);
        t->nRtsPulse = PULSE_TICKS;
        break;
    case IDC_DTR_ON: SetDtr(hDlg, t, true); break;
    case IDC_DTR_OFF: SetDtr(hDlg, t, false); break;
    case IDC_DTR_PULSE:
        EnableGroup(hDlg, kDtrButtons, false);
        SetDtr(hDlg, t, !t->bDtrOn);
        t->nDtrPulse = PULSE_TICKS;
        break;
    // These are the terminal's own totals, not a copy for the dialog; the next tick shows the
    // zeros.
    case IDC_RESET_COUNT: t->nTxTotal = t->nRxTotal = 0; break;
    case IDC_BREAK_SET:
        EnableDlgItem(hDlg, IDC_BREAK_SET, false);
        EnableDlgItem(hDlg, IDC_BREAK_PULSE, false);
        EnableDlgItem(hDlg, IDC_BREAK_CLEAR, true);
        SetBreakState(hDlg, t, true);
        break;
    case IDC_BREAK_CLEAR:
        BreakButtonsIdle(hDlg);
        SetBreakState(hDlg, t, false);
        break;
    case IDC_BREAK_PULSE:
        EnableDlgItem(hDlg, IDC_BREAK_SET, false);
        EnableDlgItem(hDlg, IDC_BREAK_PULSE, false);
        // Clear is disabled as well, so the running pulse can't be cut short; OnTick restores the
        // idle buttons.
        EnableDlgItem(hDlg, IDC_BREAK_CLEAR, false);
        SetBreakState(hDlg, t, !t->bBreak);
        t->nBreakPulse = PULSE_TICKS;
        break;
    // The length must be given: with 0, the send path measures the data with strlen, which stops
    // at a NUL.
    case IDC_SEND_NUL: KsSendData(t, "", 1); break;
    case IDC_TO_TERMINAL: SetFocus(t->hWnd); break;
    case IDOK:
    case IDCANCEL: CloseDialog(hDlg, t); break;
    default: break;
    }
}

} // namespace

std::intptr_t PortStateDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
        auto* t = reinterpret_cast<Terminal*>(lParam);
        // Registered once here, because later messages carry no terminal pointer and rely on this
        // entry.
        g_dialogs[hDlg] = t;
        InitDialog(hDlg, t);
        return 1;
    }
    Terminal* t = TerminalOf(hDlg);
    // Reached by messages that arrive before WM_INITDIALOG or after CloseDialog has removed the
    // entry.
    if (!t) return 0;
    switch (uMsg) {
    case WM_TIMER_TICK: OnTick(hDlg, t); return 1;
    case WM_COMMAND: OnCommand(hDlg, t, LOWORD(wParam)); return 1;
    default: return 0;
    }
}

void KsPortStateDialog(Terminal* t) {
    if (t->hPortStateDlg) {
        SetFocus(t->hPortStateDlg);
        return;
    }
    // InitDialog resets bBreak and shows break as off, which would be untrue while one is running.
    if (t->bBreak) return;
    if (const DialogTemplate* p = LoadDialogTemplate(t->hWnd, 110))
        t->hPortStateDlg =
            CreateDialogParam(p, t->hWnd, PortStateDlgProc, reinterpret_cast<LPARAM>(t));
}

void PortStateShowLine(Terminal* t) {
    HWND hDlg = t->hPortStateDlg;
    if (!hDlg) return;
    int nRts = static_cast<int>(t->dcb.fRtsControl);
    SetDlgItemText(hDlg, IDC_RTS_USE, kRtsUse[nRts & 3]);
    EnableGroup(hDlg, kRtsButtons, nRts <= 1);
    // The lamps follow the flags and not the dcb, because an output may have been switched since
    // the settings were applied.
    SetDlgItemLamp(hDlg, IDC_LAMP_RTS, t->bRtsOn ? LAMP_PLUS_12V : LAMP_MINUS_12V);
    SetDlgItemLamp(hDlg, IDC_LAMP_DTR, t->bDtrOn ? LAMP_PLUS_12V : LAMP_MINUS_12V);
    SetDlgItemLamp(hDlg, IDC_LAMP_BREAK, t->bBreak ? LAMP_PLUS_12V : LAMP_NEUTRAL);
}

void ClosePortStateDialog(Terminal* t) {
    if (t->hPortStateDlg) CloseDialog(t->hPortStateDlg, t);
}
