/*
 * Drives a serial port on another machine over a Telnet connection, using the RFC 2217 COM port
 * option. The dialog fills in host, port and line settings; once connected, RemoteSerialConnected
 * offers the options, and RemoteSerialAgreed sends the line when the server accepts. Each setting
 * sent waits in g_ports until RemoteSerialAnswer matches it with a reply. A differing reply is
 * taken over into the terminal's DCB and collected as a refusal, which a posted command shows
 * later.
 */
#include "net/remote_serial.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "app/app.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/statusbar.h"
#include "net/host_list.h"
#include "net/rfc2217.h"
#include "net/telnet_filter.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "serial/com_dialog.h"
#include "serial/com_settings.h"
#include "serial/transmit.h"
#include "terminal/terminal.h"

namespace {

constexpr int ID_HOST = 1001;
constexpr int ID_PORT = 1002;
constexpr int ID_LINE = 1003;
constexpr int ID_LINE_SETTINGS = 1004;
constexpr const char* kSection = "RemoteSerial";

// A line setting sent and not yet answered.
struct Asked {
    unsigned char cCommand;
    std::uint32_t dwValue;
};

// The state of one connection: whether the server agreed to the option, the settings awaiting an
// answer in the order sent, the refusal texts not yet shown, and the last modem state reported.
struct RemotePort {
    bool bAgreed = false;
    std::vector<Asked> asked;
    std::vector<std::string> refused;
    unsigned char cModem = 0;
};

// Keyed by the terminal's address, so RemoteSerialForget has to remove the entry before the
// terminal goes; a later terminal at the same address would otherwise find old state.
std::map<const Terminal*, RemotePort> g_ports;

// The protocol counts parity from 1 and the DCB from 0: no parity 0 becomes 1, space parity 4
// becomes 5. Values beyond that are sent as no parity.
int ParityCode(BYTE nParity) {
    return nParity <= SPACEPARITY ? nParity + 1 : 1;
}

// The two numberings differ in order, so a plain offset will not do: the DCB has 1.5 stop bits as
// 1 and two as 2, the protocol has them as 3 and 2.
int StopCode(BYTE nStopBits) {
    return nStopBits == TWOSTOPBITS ? 2 : nStopBits == ONE5STOPBITS ? 3 : 1;
}

// Gives 3 for hardware flow control, 2 for XON/XOFF and 1 for none. Hardware wins when both are
// set, since one code can name only one kind.
int FlowCode(const DCB& d) {
    return d.fOutxCtsFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE ? 3 : d.fOutX ? 2 : 1;
}

// Codes 1 to 5 pick strings 65217 to 65221. The range test matters because the neighbours are
// other texts: code 0 would fetch the flow control format 65216. Other codes appear as plain
// numbers.
std::string ParityName(std::uint32_t nCode) {
    return nCode >= 1 && nCode <= 5 ? LocalizedString(65216 + nCode) : std::to_string(nCode);
}

std::string StopName(std::uint32_t nCode) {
    return nCode == 1 ? "1" : nCode == 2 ? "2" : nCode == 3 ? "1.5" : std::to_string(nCode);
}

std::string FlowName(std::uint32_t nCode) {
    return nCode >= 1 && nCode <= 3 ? LocalizedString(65221 + nCode) : std::to_string(nCode);
}

// What a refused setting is called in the box, with the value asked and the one kept.
std::string RefusalText(unsigned char cCommand, std::uint32_t dwAsked, std::uint32_t dwKept) {
    switch (cCommand) {
    case CPO_SET_BAUDRATE: return FormatLocalized(65212, dwAsked, dwKept);
    case CPO_SET_DATASIZE: return FormatLocalized(65213, dwAsked, dwKept);
    case CPO_SET_PARITY:
        return FormatLocalized(65214, ParityName(dwAsked).c_str(), ParityName(dwKept).c_str());
    case CPO_SET_STOPSIZE:
        return FormatLocalized(65215, StopName(dwAsked).c_str(), StopName(dwKept).c_str());
    // Only the five settings sent by Ask reach this function, so what is left here is flow
    // control.
    default: return FormatLocalized(65216, FlowName(dwAsked).c_str(), FlowName(dwKept).c_str());
    }
}

// The server's value taken into the terminal's line, so that it shows the line as it is.
void TakeServerValue(Terminal* t, unsigned char cCommand, std::uint32_t dwValue) {
    DCB& d = t->dcb;
    switch (cCommand) {
    case CPO_SET_BAUDRATE: d.BaudRate = dwValue; break;
    case CPO_SET_DATASIZE: d.ByteSize = static_cast<BYTE>(dwValue); break;
    case CPO_SET_PARITY:
        // A parity code outside 1 to 5 has no DCB value, so the old parity stays.
        if (dwValue >= 1 && dwValue <= 5) d.Parity = static_cast<BYTE>(dwValue - 1);
        break;
    case CPO_SET_STOPSIZE:
        d.StopBits = dwValue == 2 ? TWOSTOPBITS : dwValue == 3 ? ONE5STOPBITS : ONESTOPBIT;
        break;
    default:
        d.fOutxCtsFlow = dwValue == 3;
        d.fOutX = d.fInX = dwValue == 2;
        // RTS handshake goes with hardware flow control. When that ends, RTS returns to plain
        // enabled; a setting other than handshake is kept.
        if (dwValue == 3)
            d.fRtsControl = RTS_CONTROL_HANDSHAKE;
        else if (d.fRtsControl == RTS_CONTROL_HANDSHAKE)
            d.fRtsControl = RTS_CONTROL_ENABLE;
        break;
    }
}

// The connection field: the server and the line it has.
void ShowLine(Terminal* t) {
    char szLine[80];
    FormatComSettings(szLine, sizeof szLine, t->dcb.BaudRate, t->dcb.Parity, t->dcb.ByteSize,
                      t->dcb.StopBits);
    std::string sText = std::string(t->netTelnet.szText) + " " + szLine;
    // The text is cut to 79 characters and kept in the terminal even when there is no status field
    // to show it.
    std::snprintf(t->szComSettings, sizeof t->szComSettings, "%.79s", sText.c_str());
    if (t->nStatusConnection >= 0)
        SetStatusText(&t->statusBar, t->nStatusConnection, t->szComSettings, SBS_USED);
}

void SendSub(Terminal* t, unsigned char cCommand, const std::string& sPayload) {
    std::string sOut;
    Rfc2217AppendSub(cCommand, sPayload, &sOut);
    // The length is passed explicitly because the payload is binary and may hold zero bytes: 9600
    // baud is 0, 0, 37, 128.
    KsSendTelnetCommand(t, sOut.data(), static_cast<int>(sOut.size()));
}

void Ask(Terminal* t, RemotePort* p, unsigned char cCommand, std::uint32_t dwValue) {
    // Recorded before it is sent, so that the answer finds its request. The value kept is the
    // protocol's code, which Answered compares directly with the reply.
    p->asked.push_back({cCommand, dwValue});
    SendSub(t, cCommand,
            cCommand == CPO_SET_BAUDRATE ? Rfc2217BaudBytes(dwValue)
                                         : std::string(1, static_cast<char>(dwValue)));
}

// For 9600 baud, 8 data bits, no parity, one stop bit and no flow control this asks for 9600, 8,
// 1, 1 and 1. The settings come from d, which need not be the terminal's own DCB.
void SendLine(Terminal* t, RemotePort* p, const DCB& d) {
    Ask(t, p, CPO_SET_BAUDRATE, d.BaudRate);
    Ask(t, p, CPO_SET_DATASIZE, d.ByteSize);
    Ask(t, p, CPO_SET_PARITY, static_cast<std::uint32_t>(ParityCode(d.Parity)));
    Ask(t, p, CPO_SET_STOPSIZE, static_cast<std::uint32_t>(StopCode(d.StopBits)));
    Ask(t, p, CPO_SET_CONTROL, static_cast<std::uint32_t>(FlowCode(d)));
}

// The answer to one of the line settings asked; SET-CONTROL answers outside the flow
// control group are the outputs', which are not asked here.
void Answered(Terminal* t, RemotePort* p, unsigned char cCommand, std::uint32_t dwValue) {
    if (cCommand == CPO_SET_CONTROL && dwValue > 3) return;
    // The oldest request for the same command is the one answered, so two lines sent in quick
    // succession are matched in order. If 115200 was asked and 9600 comes back, the refusal is
    // noted and the DCB gets 9600.
    for (auto it = p->asked.begin(); it != p->asked.end(); ++it) {
        if (it->cCommand != cCommand) continue;
        if (dwValue != it->dwValue) {
            p->refused.push_back(RefusalText(cCommand, it->dwValue, dwValue));
            TakeServerValue(t, cCommand, dwValue);
        }
        // Erasing invalidates the iterator, so the loop must end here.
        p->asked.erase(it);
        break;
    }
    // Waits for the last outstanding answer, so that the refusals of one line appear in one box.
    // The command is posted, which lets the receive step finish before the box opens.
    if (!p->asked.empty()) return;
    ShowLine(t);
    if (!p->refused.empty()) PostMessage(t->hWnd, WM_COMMAND, CMD_REMOTE_SERIAL_REFUSED, 0);
}

void ShowDialogLine(HWND hDlg, const Terminal* t) {
    char szLine[80];
    FormatComSettings(szLine, sizeof szLine, t->dcb.BaudRate, t->dcb.Parity, t->dcb.ByteSize,
                      t->dcb.StopBits);
    SetDlgItemText(hDlg, ID_LINE, szLine);
}

// The line a new remote port starts with: the one the last remote port was opened with, at
// first the local ports' defaults.
void InitLine(Terminal* t) {
    DCB& d = t->dcb;
    d = DCB{};
    // The defaults are parsed first, so a field the saved text leaves alone still has a usable
    // value.
    ParseComSettings(DEFAULT_COM_SETTINGS, &d.BaudRate, &d.Parity, &d.ByteSize, &d.StopBits);
    char szLine[80];
    GetPrivateProfileString(kSection, "Line", DEFAULT_COM_SETTINGS, szLine, sizeof szLine,
                            szIniFile);
    ParseComSettings(szLine, &d.BaudRate, &d.Parity, &d.ByteSize, &d.StopBits);
    d.fRtsControl = RTS_CONTROL_ENABLE;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    // Taken from the finished DCB, so it has to follow the RTS and DTR settings.
    t->dwDcbFlags = DcbFlowFlags(d);
}

void InitDialog(HWND hDlg, Terminal* t) {
    char sz[HOST_TEXT_LEN];
    GetPrivateProfileString(kSection, "Host", "127.0.0.1", sz, sizeof sz, szIniFile);
    SetDlgItemText(hDlg, ID_HOST, sz);
    GetPrivateProfileString(kSection, "Port", "2217", sz, sizeof sz, szIniFile);
    SetDlgItemText(hDlg, ID_PORT, sz);
    InitLine(t);
    ShowDialogLine(hDlg, t);
}

// Saves host, port and line only after the address resolved, so a mistyped host does not replace
// the last good one. The line text carries baud rate, parity, data bits and stop bits, not flow
// control. On failure, retry leaves the dialog open with its entries.
void Connect(HWND hDlg, Terminal* t) {
    HostRecord* r = &t->telnetHost;
    GetDlgItemText(hDlg, ID_HOST, r->szHost, sizeof r->szHost);
    GetDlgItemText(hDlg, ID_PORT, r->szPortText, sizeof r->szPortText);
    // ResolveHost rejects a record with another terminal type, so this must be set before the
    // call.
    std::snprintf(r->szTermType, sizeof r->szTermType, "%s", TELNET_TERMINAL_TYPE);
    if (ResolveHost(&t->netTelnet.sinAddress, r) == RESOLVE_OK) {
        char szLine[80];
        FormatComSettings(szLine, sizeof szLine, t->dcb.BaudRate, t->dcb.Parity, t->dcb.ByteSize,
                          t->dcb.StopBits);
        WritePrivateProfileString(kSection, "Host", r->szHost, szIniFile);
        WritePrivateProfileString(kSection, "Port", r->szPortText, szIniFile);
        WritePrivateProfileString(kSection, "Line", szLine, szIniFile);
        EndDialog(hDlg, 1);
        return;
    }
    if (StringBox(hDlg, 62029, nullptr, MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDCANCEL)
        EndDialog(hDlg, 0);
}

std::intptr_t RemoteSerialDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Valid only once WM_INITDIALOG has stored the terminal's pointer; before that the word holds
    // no terminal.
    auto* t = reinterpret_cast<Terminal*>(GetWindowWord0(hDlg));
    switch (uMsg) {
    case WM_INITDIALOG:
        t = reinterpret_cast<Terminal*>(lParam);
        SetWindowWord0(hDlg, lParam);
        InitDialog(hDlg, t);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: Connect(hDlg, t); return 1;
        case IDCANCEL: EndDialog(hDlg, 0); return 1;
        case ID_LINE_SETTINGS:
            KsComSettingsDialog(t);
            // Reads the DCB again to show the line as the settings dialog left it.
            ShowDialogLine(hDlg, t);
            return 1;
        default: return 0;
        }
    default: return 0;
    }
}

} // namespace

// Gives 1 only after Connect resolved the address, which is then in the terminal's Telnet record.
// A cancel or a missing template gives 0.
int RunRemoteSerialDialog(Terminal* t) {
    const DialogTemplate* pTemplate = LoadDialogTemplate(t->hWnd, IDD_REMOTE_SERIAL);
    if (!pTemplate) return 0;
    return DialogBoxParam(pTemplate, t->hWnd, RemoteSerialDlgProc, reinterpret_cast<LPARAM>(t)) ==
           1;
}

void RemoteSerialConnected(Terminal* t) {
    // A new connection starts from empty state, so requests still open from an earlier one cannot
    // be matched with its answers.
    g_ports[t] = RemotePort{};
    // The options are recorded as on when they are offered, without waiting for the peer's reply.
    t->telnetOwnOption[TELOPT_BINARY] = TELNET_OPTION_ON;
    t->telnetPeerOption[TELOPT_BINARY] = TELNET_OPTION_ON;
    t->telnetOwnOption[TELOPT_COM_PORT] = TELNET_OPTION_ON;
    // Three Telnet commands of three bytes: WILL BINARY, DO BINARY and WILL COM-PORT. Binary in
    // both directions lets serial data pass as full 8-bit bytes.
    const char offer[9] = {'\xFF',        '\xFB', TELOPT_BINARY, '\xFF',         '\xFD',
                           TELOPT_BINARY, '\xFF', '\xFB',        TELOPT_COM_PORT};
    KsSendTelnetCommand(t, offer, sizeof offer);
}

void RemoteSerialAgreed(Terminal* t, bool bAgreed) {
    RemotePort& p = g_ports[t];
    if (!bAgreed) {
        p.bAgreed = false;
        p.refused.push_back(LocalizedString(65211));
        PostMessage(t->hWnd, WM_COMMAND, CMD_REMOTE_SERIAL_REFUSED, 0);
        return;
    }
    // A repeated agreement must not send the line a second time.
    if (p.bAgreed) return;
    p.bAgreed = true;
    SendLine(t, &p, t->dcb);
}

// The first byte is the command and the rest its value. The server answers with the client's
// command number plus CPO_SERVER, which is taken off before the comparison. By RFC 2217 the bytes
// 101, 0, 0, 37, 128 therefore mean a baud rate of 9600. Shorter or unrelated messages are
// dropped.
void RemoteSerialAnswer(Terminal* t, const std::string& sSub) {
    auto it = g_ports.find(t);
    if (it == g_ports.end() || sSub.size() < 2) return;
    auto cCommand = static_cast<unsigned char>(sSub[0]);
    if (cCommand < CPO_SERVER) return;
    cCommand = static_cast<unsigned char>(cCommand - CPO_SERVER);
    if (cCommand == CPO_NOTIFY_MODEMSTATE) {
        it->second.cModem = static_cast<unsigned char>(sSub[1]);
        return;
    }
    if (cCommand < CPO_SET_BAUDRATE || cCommand > CPO_SET_CONTROL) return;
    // The cast keeps a byte of 128 or more from turning negative and then into a huge unsigned
    // value.
    std::uint32_t dwValue = static_cast<unsigned char>(sSub[1]);
    if (cCommand == CPO_SET_BAUDRATE) {
        if (sSub.size() < 5) return;
        dwValue = Rfc2217BaudOf(sSub.substr(1));
    }
    Answered(t, &it->second, cCommand, dwValue);
}

// Before the agreement nothing is sent and the result is still true; RemoteSerialAgreed sends the
// terminal's own DCB when the server accepts.
bool RemoteSerialSetLine(Terminal* t, const DCB& dcb) {
    auto it = g_ports.find(t);
    if (it != g_ports.end() && it->second.bAgreed) SendLine(t, &it->second, dcb);
    return true;
}

// Translates a Windows escape function into a SET-CONTROL value. It goes out through SendSub and
// not Ask, so no answer is awaited; Answered ignores the replies because these values are above 3.
// Returns false before the agreement or for other functions.
bool RemoteSerialEscape(Terminal* t, DWORD dwFunction) {
    auto it = g_ports.find(t);
    if (it == g_ports.end() || !it->second.bAgreed) return false;
    unsigned char cValue = 0;
    switch (dwFunction) {
    case SETBREAK: cValue = 5; break;
    case CLRBREAK: cValue = 6; break;
    case SETDTR: cValue = 8; break;
    case CLRDTR: cValue = 9; break;
    case SETRTS: cValue = 11; break;
    case CLRRTS: cValue = 12; break;
    default: return false;
    }
    SendSub(t, CPO_SET_CONTROL, std::string(1, static_cast<char>(cValue)));
    return true;
}

// The server's modem byte has the same bit layout as the Windows status. The mask keeps the four
// line states and drops the low change bits: 0x31 becomes 0x30, CTS and DSR on. Until the first
// report the state is 0.
bool RemoteSerialModemStatus(const Terminal* t, DWORD* pdwStatus) {
    auto it = g_ports.find(t);
    if (it == g_ports.end() || !it->second.bAgreed) return false;
    *pdwStatus = it->second.cModem & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON);
    return true;
}

void RemoteSerialShowRefusal(Terminal* t) {
    auto it = g_ports.find(t);
    if (it == g_ports.end() || it->second.refused.empty()) return;
    std::string sList;
    for (const std::string& s : it->second.refused)
        sList += (sList.empty() ? "" : "\n") + s;
    // Cleared before the box opens, because messages are still handled while it is up: new
    // refusals then start a fresh list, and the entry itself may be gone afterwards. Nothing after
    // the box uses the iterator.
    it->second.refused.clear();
    std::string sText = FormatLocalized(65210, t->netTelnet.szText, sList.c_str());
    MessageBox(t->hWnd, sText.c_str(), nullptr, MB_ICONEXCLAMATION);
}

// Does nothing for a terminal without an entry, so NetDestroy can call it for any kind of
// terminal.
void RemoteSerialForget(Terminal* t) {
    g_ports.erase(t);
}
