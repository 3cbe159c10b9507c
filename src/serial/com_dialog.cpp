/*
 * Runs the dialog that shows and changes a terminal's line settings, and writes accepted settings
 * to the terminal and the settings file. WM_INITDIALOG fills the controls from the terminal's dcb;
 * OK builds a new DCB from them and tries it on the line. If the target need not follow, the new
 * settings are kept at once. Otherwise the port goes back to the old settings, the new ones wait
 * in dcbPending, and command 280 finishes the change. Until a change is accepted, the terminal's
 * dcb stays the record of the old line, which the way back after a refusal relies on.
 */
#include "serial/com_dialog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/app.h"
#include "app/errors.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/statusbar.h"
#include "emulation/emulation.h"
#include "net/remote_serial.h"
#include "platform/msgbox.h"
#include "platform/serial_port.h"
#include "platform/window.h"
#include "serial/com_settings.h"
#include "target/target_commands.h"

namespace {

constexpr int IDC_BAUD = 400;
constexpr int IDC_FLOW_NOTE = 1009;
constexpr int IDD_STORECONFIG = 439;
constexpr int IDC_SETRTOS = 447;
constexpr int IDC_XON_TRANSMIT = 1002;
constexpr int IDC_XON_RECEIVE = 1003;
constexpr int IDC_RX_NUL = 1004;
constexpr int IDC_CTS_TRANSMIT = 1005;
constexpr int IDC_DSR_HANDSHAKE = 1006;
constexpr int IDC_DSR_RX = 1007;
constexpr int IDC_TX_AUTO_XON = 1008;
constexpr int IDC_TIMEOUT = 1034;
constexpr int CMD_TARGET_SWITCHED = 280; // the engine: the target has switched its line
// The highest rate a termios driver is asked for by name; others go through BOTHER.
constexpr int MAX_NAMED_BAUD = 4000000;

// InitDialog adds the rates in this order, fastest first. The list does not limit the choice: a
// current rate missing here is appended to the box.
const DWORD kBaudRates[] = {115200, 57600, 38400, 19200, 14400, 9600, 7200, 4800,
                            2400,   1200,  600,   300,   150,   110,  100,  50};

// A radio group: its ids and the field value each stands for.
struct RadioGroup {
    // The two arrays run in parallel: nIds[i] is the button for nValues[i]. Groups with fewer than
    // five buttons leave zeros at the end, and nCount keeps the loops out of them.
    int nIds[5];
    int nValues[5];
    int nCount;
};
const RadioGroup kDataBits = {{418, 417, 416, 415, 414}, {8, 7, 6, 5, 4}, 5};
const RadioGroup kStopBits = {{422, 423, 424}, {ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS}, 3};
const RadioGroup kParity = {{431, 432, 433, 434}, {NOPARITY, ODDPARITY, EVENPARITY, MARKPARITY}, 4};
const RadioGroup kRts = {{440, 441, 442, 443}, {1, 0, 2, 3}, 4};
const RadioGroup kDtr = {{444, 445, 446}, {1, 0, 2}, 3};
// ClickRadio finds a button's group through this list, so a new group has to be entered here or
// its buttons will not uncheck each other. An id may belong to one group only, as the search stops
// at the first match.
const RadioGroup* const kGroups[] = {&kDataBits, &kStopBits, &kParity, &kRts, &kDtr};

// Sets every button of the group, not just the matching one, so the old choice is cleared in the
// same pass. A value without a button leaves the whole group unchecked, and CheckedRadio then
// returns its default.
void CheckRadio(HWND hDlg, const RadioGroup& g, int nValue) {
    for (int i = 0; i < g.nCount; ++i)
        CheckDlgButton(hDlg, g.nIds[i], g.nValues[i] == nValue);
}

// The value of the checked button; nDefault when none is.
int CheckedRadio(HWND hDlg, const RadioGroup& g, int nDefault) {
    for (int i = 0; i < g.nCount; ++i)
        if (IsDlgButtonChecked(hDlg, g.nIds[i])) return g.nValues[i];
    return nDefault;
}

// The buttons do not exclude each other by themselves: a click unchecks the group's others.
bool ClickRadio(HWND hDlg, int nId) {
    for (const RadioGroup* g : kGroups)
        for (int i = 0; i < g->nCount; ++i)
            if (g->nIds[i] == nId) {
                CheckRadio(hDlg, *g, g->nValues[i]);
                return true;
            }
    return false;
}

struct FlagBox {
    int nId;
    DWORD dwBit;
};
// InitDialog and SettingsOfControls both walk this table, so a box added here is shown and read
// back without further code, provided DcbFlowFlags and ApplyDcbFlowFlags handle its bit.
const FlagBox kFlagBoxes[] = {
    {IDC_XON_TRANSMIT, DCBF_OUTX},
    {IDC_XON_RECEIVE, DCBF_INX},
    {IDC_RX_NUL, DCBF_NULL},
    {IDC_CTS_TRANSMIT, DCBF_OUTX_CTS_FLOW},
    {IDC_DSR_HANDSHAKE, DCBF_OUTX_DSR_FLOW},
    {IDC_DSR_RX, DCBF_DSR_SENSITIVITY},
};

// An unsigned number of a text, or false when it holds none.
bool ParseUnsigned(const char* sz, DWORD* pdw) {
    char* pEnd = nullptr;
    unsigned long n = std::strtoul(sz, &pEnd, 10);
    // The whole text must be a number: "9600" passes, while "9600x" stops before its end and an
    // empty text consumes nothing. The minus sign is tested separately because strtoul accepts it
    // and returns the negated value as unsigned. On failure *pdw keeps its old value.
    if (pEnd == sz || *pEnd || sz[0] == '-' || n > 0xFFFFFFFFul) return false;
    *pdw = static_cast<DWORD>(n);
    return true;
}

bool ReadUnsigned(HWND hDlg, int nId, DWORD* pdw) {
    char sz[32];
    GetDlgItemText(hDlg, nId, sz, sizeof sz);
    return ParseUnsigned(sz, pdw);
}

void InitDialog(HWND hDlg, Terminal* t) {
    // Linux has no DSR flow control in the driver: the dialog says what those boxes do.
    SetDlgItemText(hDlg, IDC_FLOW_NOTE, LocalizedString(65103).c_str());
    CheckDlgButton(hDlg, IDD_STORECONFIG, false);
    CheckDlgButton(hDlg, IDC_SETRTOS, false);
    // Without a terminal only the note and the two option boxes are set; everything below reads
    // the terminal.
    if (!t) return;
    const DCB& dcb = t->dcb;
    CheckRadio(hDlg, kDataBits, dcb.ByteSize);
    CheckRadio(hDlg, kParity, dcb.Parity > MARKPARITY ? MARKPARITY : dcb.Parity);
    CheckRadio(hDlg, kStopBits, dcb.StopBits > TWOSTOPBITS ? TWOSTOPBITS : dcb.StopBits);
    CheckRadio(hDlg, kRts, static_cast<int>(dcb.fRtsControl));
    // The DTR field is two bits wide but the group has buttons for 0, 1 and 2 only, so a 3 is
    // shown as 1.
    CheckRadio(hDlg, kDtr, dcb.fDtrControl == 3 ? 1 : static_cast<int>(dcb.fDtrControl));
    DWORD dwFlags = DcbFlowFlags(dcb);
    for (const FlagBox& f : kFlagBoxes)
        CheckDlgButton(hDlg, f.nId, (dwFlags & f.dwBit) != 0);
    CheckDlgButton(hDlg, IDC_TX_AUTO_XON, t->nTxAutoXon != 0);

    char sz[32];
    int nSelected = -1;
    for (DWORD dwRate : kBaudRates) {
        std::snprintf(sz, sizeof sz, "%u", dwRate);
        int i = AddDlgItemString(hDlg, IDC_BAUD, sz);
        if (dwRate == dcb.BaudRate) nSelected = i;
    }
    // A rate outside the list, say 250000, gets an entry of its own and is selected. Without it
    // the box would show no rate, and OK would have nothing to read.
    if (nSelected < 0) {
        std::snprintf(sz, sizeof sz, "%u", dcb.BaudRate);
        nSelected = AddDlgItemString(hDlg, IDC_BAUD, sz);
    }
    SetDlgItemSelection(hDlg, IDC_BAUD, nSelected);
    std::snprintf(sz, sizeof sz, "%d", t->nTimeOutFactor);
    SetDlgItemSelection(hDlg, IDC_TIMEOUT, AddDlgItemString(hDlg, IDC_TIMEOUT, sz));
}

// Starts from a copy of the terminal's dcb so that fields without a control, such as the XON and
// XOFF characters, keep their values. The flow settings are gathered into one flags word first:
// RTS 2, DTR 1 and a checked IDC_XON_TRANSMIT give 0x2000 | 0x10 | 0x100 = 0x2110, which
// ApplyDcbFlowFlags spreads over the fields again.
DCB SettingsOfControls(HWND hDlg, const Terminal* t, DWORD dwBaud) {
    DCB dcb = t->dcb;
    dcb.StopBits = static_cast<BYTE>(CheckedRadio(hDlg, kStopBits, dcb.StopBits));
    dcb.Parity = static_cast<BYTE>(CheckedRadio(hDlg, kParity, dcb.Parity));
    dcb.ByteSize = static_cast<BYTE>(CheckedRadio(hDlg, kDataBits, dcb.ByteSize));
    DWORD dwFlags = 0;
    dwFlags |= static_cast<DWORD>(CheckedRadio(hDlg, kRts, static_cast<int>(dcb.fRtsControl)))
               << DCBF_RTS_CONTROL_SHIFT;
    dwFlags |= static_cast<DWORD>(CheckedRadio(hDlg, kDtr, static_cast<int>(dcb.fDtrControl)))
               << DCBF_DTR_CONTROL_SHIFT;
    for (const FlagBox& f : kFlagBoxes)
        if (IsDlgButtonChecked(hDlg, f.nId)) dwFlags |= f.dwBit;
    ApplyDcbFlowFlags(&dcb, dwFlags);
    dcb.BaudRate = dwBaud;
    return dcb;
}

// A remote serial port takes the line through its server, which answers later.
bool ApplyLine(Terminal* t, const DCB& dcb) {
    if (t->bRemoteSerial) return RemoteSerialSetLine(t, dcb);
    return SetCommState(static_cast<HPORT>(t->hPort), &dcb);
}

void TakeSettings(Terminal* t, const DCB& dcb, bool bStore) {
    // The dcb has to be replaced first, because StoreComSettings builds its text and flags from
    // t->dcb.
    t->dcb = dcb;
    StoreComSettings(t, bStore);
}

void OnOk(HWND hDlg, Terminal* t) {
    if (!t) {
        EndDialog(hDlg, 0);
        return;
    }
    HPORT hPort = static_cast<HPORT>(t->hPort);
    bool bStore = IsDlgButtonChecked(hDlg, IDD_STORECONFIG);
    bool bToHost = IsDlgButtonChecked(hDlg, IDC_SETRTOS);
    DWORD dwBaud = 0;
    DWORD dwFactor = 0;
    bool bBaud = ReadUnsigned(hDlg, IDC_BAUD, &dwBaud);
    bool bFactor = ReadUnsigned(hDlg, IDC_TIMEOUT, &dwFactor);
    bool bAutoXon = IsDlgButtonChecked(hDlg, IDC_TX_AUTO_XON);
    DCB dcbNew = SettingsOfControls(hDlg, t, dwBaud);

    bool bApplied = false;
    int nError = 0;
    // A text that is not a number never reaches the port; bApplied stays false, and the question
    // below is asked with error 0.
    if (bBaud) {
        bApplied = ApplyLine(t, dcbNew);
        if (!bApplied) {
            // Saved at once because later calls may overwrite errno, and the value is needed
            // twice: for this box and for the question that follows.
            nError = errno;
            char szLabel[80];
            std::snprintf(szLabel, sizeof szLabel, "SetCommState (Baudrate mx.=%d ?)",
                          MAX_NAMED_BAUD);
            ErrorBox(t, nError, szLabel);
        }
    }
    // The time-out factor and the automatic XON setting do not depend on the line. They are taken
    // even when the port refuses the new settings, and an unreadable factor leaves the old one in
    // place.
    if (!bFactor)
        StringBox(t->hWnd, 40021, nullptr, MB_ICONEXCLAMATION);
    else
        t->nTimeOutFactor = static_cast<int>(dwFactor);
    t->nTxAutoXon = bAutoXon;

    if (!bApplied) {
        int nAnswer =
            StringBox(t->hWnd, 40022, nullptr, MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, nError);
        // Ignore keeps the new settings in the terminal although they were not applied, and stores
        // them if that box is checked.
        if (nAnswer == IDIGNORE) {
            TakeSettings(t, dcbNew, bStore);
            EndDialog(hDlg, 1);
            return;
        }
        // t->dcb still holds the settings from before OK, so this puts the port back to them.
        // Retry then leaves the dialog open at the baud rate; Abort closes it with 0.
        SetCommState(hPort, &t->dcb);
        if (nAnswer == IDRETRY)
            SetDlgItemFocus(hDlg, IDC_BAUD);
        else
            EndDialog(hDlg, 0);
        return;
    }
    // The line already runs with the new settings here, so they only need to be recorded before
    // the emulation is reset.
    if (!bToHost) {
        TakeSettings(t, dcbNew, bStore);
        KsResetEmulation(t);
        EndDialog(hDlg, 1);
        return;
    }
    // The target switches its line first; the engine's countdown brings command 280 back
    // here once it has, and only then does the local port follow.
    SetCommState(hPort, &t->dcb);
    // The new settings are parked beside t->dcb, which must go on describing the line as it runs
    // until the target has switched. The choice to store them waits too, as OnTargetSwitched does
    // not read the controls again.
    t->dcbPending = dcbNew;
    t->bStorePending = bStore;
    // While another operation runs the engine takes no switch command; the dialog stays
    // open for Cancel or another try.
    if (!KsStartBaudCommand(t, hDlg, dcbNew.BaudRate, dcbNew.ByteSize, dcbNew.StopBits,
                            dcbNew.Parity))
        StringBox(t->hWnd, 62124, nullptr, MB_ICONEXCLAMATION);
}

// Second half of an OK that also switches the target. The local line follows 100 ms after the
// command arrives; the sleep blocks the calling thread for that time. dcbPending is copied to dcb
// first, since both the applying and the storing work from dcb.
void OnTargetSwitched(HWND hDlg, Terminal* t) {
    if (!t) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    t->dcb = t->dcbPending;
    ApplyLine(t, t->dcb);
    StoreComSettings(t, t->bStorePending);
    t->hBaudDialog = nullptr;
    EndDialog(hDlg, 1);
    KsResetEmulation(t);
}

} // namespace

// Brings everything derived from t->dcb up to date. The mode string has the port name in front, as
// in "COM1:19200,n,8,1", and KsOpenCom parses what follows the colon, so a reset reopens the port
// with these settings even if they were not stored. The "Baud" key gets the part without the name.
// The section is the port name itself.
void StoreComSettings(Terminal* t, bool bStore) {
    const DCB& dcb = t->dcb;
    char szSettings[80];
    FormatComSettings(szSettings, sizeof szSettings, dcb.BaudRate, dcb.Parity, dcb.ByteSize,
                      dcb.StopBits);
    std::string sMode = std::string(t->szName) + ":" + szSettings;
    std::snprintf(t->szComSettings, sizeof t->szComSettings, "%.79s", sMode.c_str());
    // A negative index means the terminal has no connection pane.
    if (t->nStatusConnection >= 0)
        SetStatusText(&t->statusBar, t->nStatusConnection, t->szComSettings, SBS_USED);
    t->dwDcbFlags = DcbFlowFlags(dcb);
    if (!bStore) return;
    const char* s = t->szName;
    WritePrivateProfileString(s, "Baud", szSettings, szIniFile);
    ComFlagKeys keys = ComKeysFromDcb(dcb);
    WriteProfileInt(s, "RTS", keys.nRts, szIniFile);
    WriteProfileInt(s, "DTR", keys.nDtr, szIniFile);
    WriteProfileInt(s, "TXXON", keys.nTxXon, szIniFile);
    WriteProfileInt(s, "RXXON", keys.nRxXon, szIniFile);
    WriteProfileInt(s, "NUL", keys.nNul, szIniFile);
    WriteProfileInt(s, "CTS", keys.nCts, szIniFile);
    WriteProfileInt(s, "DSRFLOW", keys.nDsrFlow, szIniFile);
    WriteProfileInt(s, "DSRSENSITIVITY", keys.nDsrSensitivity, szIniFile);
    WriteProfileInt(s, "TIME_OUT_FACTOR", t->nTimeOutFactor, szIniFile);
    WriteProfileInt(s, "TX_AUTO_XON", t->nTxAutoXon, szIniFile);
}

std::intptr_t ComSettingsDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The terminal of the dialog, kept from WM_INITDIALOG; one dialog is open at a time.
    static Terminal* s_pTerminal = nullptr;
    switch (uMsg) {
    case WM_INITDIALOG:
        s_pTerminal = reinterpret_cast<Terminal*>(lParam);
        InitDialog(hDlg, s_pTerminal);
        return 1;
    case WM_COMMAND: {
        int nId = LOWORD(wParam);
        // A double click on a rate in the list counts as OK.
        if (nId == IDOK || (nId == IDC_BAUD && HIWORD(wParam) == CBN_DBLCLK)) {
            OnOk(hDlg, s_pTerminal);
            return 1;
        }
        if (nId == IDCANCEL) {
            // Cleared before closing, as in OnTargetSwitched, so that the terminal does not keep
            // the handle of a closed dialog.
            if (s_pTerminal) s_pTerminal->hBaudDialog = nullptr;
            EndDialog(hDlg, 0);
            return 1;
        }
        if (nId == CMD_TARGET_SWITCHED) {
            OnTargetSwitched(hDlg, s_pTerminal);
            return 1;
        }
        return ClickRadio(hDlg, nId) ? 1 : 0;
    }
    default: return 0;
    }
}

// Needs a terminal, unlike the dialog procedure, because its window owns the dialog. If the
// template cannot be loaded, nothing is opened.
void KsComSettingsDialog(Terminal* t) {
    if (const DialogTemplate* p = LoadDialogTemplate(t->hWnd, 128))
        DialogBoxParam(p, t->hWnd, ComSettingsDlgProc, reinterpret_cast<LPARAM>(t));
}
