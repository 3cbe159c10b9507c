/*
 * Converts line settings between text, DCB fields and a packed flags word. Parsing and formatting
 * mirror each other for the stored form, while the target's form is only written. The flow-control
 * settings go from a DCB to one integer per key and from there to the flags word, and
 * ApplyDcbFlowFlags leads back to the DCB. The functions keep no state, and the parser does not
 * check ranges: the caller applies HeldBaudRate to the rate.
 */
#include "serial/com_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* ParityText(int nParity) {
    switch (nParity) {
    case ODDPARITY: return "o";
    case EVENPARITY: return "e";
    default: return "n";
    }
}

const char* StopBitsText(int nStopBits) {
    switch (nStopBits) {
    case ONE5STOPBITS: return "1.5";
    case TWOSTOPBITS: return "2";
    default: return "1";
    }
}

int Fitted(int n, std::size_t cbOut) {
    // snprintf returns the length the full text needs, without the terminating null, so a length
    // equal to cbOut has already lost its last character. "19200,n,8,1" has 11 characters and
    // needs a buffer of 12.
    return n >= 0 && static_cast<std::size_t>(n) < cbOut ? n : -1;
}

} // namespace

void ParseComSettings(const char* szSettings, DWORD* pdwBaud, BYTE* pnParity, BYTE* pnDataBits,
                      BYTE* pnStopBits) {
    const char* p = szSettings;
    // Takes at most four fields; text after a fourth comma is ignored. An empty field still counts
    // as present: "9600,,7" sets 9600, no parity and 7 data bits, and leaves the stop bits alone.
    for (int nField = 0; p && nField < 4; ++nField) {
        const char* pEnd = std::strchr(p, ',');
        std::string sField = pEnd ? std::string(p, pEnd) : std::string(p);
        switch (nField) {
        case 0:
            if (pdwBaud) *pdwBaud = static_cast<DWORD>(std::strtoul(sField.c_str(), nullptr, 0));
            break;
        case 1:
            if (pnParity) {
                // Only lower-case "e" and "o" are recognised; every other letter, and an empty
                // field, means no parity.
                char c = sField.empty() ? 0 : sField[0];
                *pnParity = c == 'e' ? EVENPARITY : c == 'o' ? ODDPARITY : NOPARITY;
            }
            break;
        case 2:
            if (pnDataBits)
                *pnDataBits = static_cast<BYTE>(std::strtol(sField.c_str(), nullptr, 0));
            break;
        default:
            if (pnStopBits) {
                // Decided by the first character and the length: "1" is one stop bit, anything
                // longer that starts with 1, such as "1.5", is one and a half.
                char c = sField.empty() ? 0 : sField[0];
                *pnStopBits = c == '1'   ? (sField.size() > 1 ? ONE5STOPBITS : ONESTOPBIT)
                              : c == '2' ? TWOSTOPBITS
                                         : ONESTOPBIT;
            }
            break;
        }
        p = pEnd ? pEnd + 1 : nullptr;
    }
}

DWORD HeldBaudRate(DWORD dwBaud) {
    return std::clamp(dwBaud, MIN_BAUD_RATE, MAX_BAUD_RATE);
}

int FormatComSettings(char* szOut, std::size_t cbOut, DWORD dwBaud, int nParity, int nDataBits,
                      int nStopBits) {
    std::string sParity = std::string(ParityText(nParity)) + ",";
    return Fitted(std::snprintf(szOut, cbOut, "%u,%s%d,%s", dwBaud, sParity.c_str(), nDataBits,
                                StopBitsText(nStopBits)),
                  cbOut);
}

int FormatTargetComSettings(char* szOut, std::size_t cbOut, DWORD dwBaud, int nParity,
                            int nDataBits, int nStopBits) {
    return Fitted(std::snprintf(szOut, cbOut, "%u %d %s %s", dwBaud, nDataBits,
                                StopBitsText(nStopBits), ParityText(nParity)),
                  cbOut);
}

// The masks keep an out-of-range key from spilling into neighbouring bits: an nRts of 5 counts as
// 1. The default keys give 0x1000 | 0x10 | 0x100 | 0x200 | 0x800 = 0x1B10.
DWORD ComFlagsFromKeys(const ComFlagKeys& k) {
    return (static_cast<DWORD>(k.nRts & 3) << DCBF_RTS_CONTROL_SHIFT) |
           (static_cast<DWORD>(k.nDtr & 3) << DCBF_DTR_CONTROL_SHIFT) |
           ((k.nTxXon & 1) ? DCBF_OUTX : 0) | ((k.nRxXon & 1) ? DCBF_INX : 0) |
           ((k.nNul & 1) ? DCBF_NULL : 0) | ((k.nCts & 1) ? DCBF_OUTX_CTS_FLOW : 0) |
           ((k.nDsrFlow & 1) ? DCBF_OUTX_DSR_FLOW : 0) |
           ((k.nDsrSensitivity & 1) ? DCBF_DSR_SENSITIVITY : 0);
}

ComFlagKeys ComKeysFromDcb(const DCB& d) {
    ComFlagKeys k;
    k.nRts = static_cast<int>(d.fRtsControl);
    k.nDtr = static_cast<int>(d.fDtrControl);
    k.nTxXon = static_cast<int>(d.fOutX);
    k.nRxXon = static_cast<int>(d.fInX);
    k.nNul = static_cast<int>(d.fNull);
    k.nCts = static_cast<int>(d.fOutxCtsFlow);
    k.nDsrFlow = static_cast<int>(d.fOutxDsrFlow);
    k.nDsrSensitivity = static_cast<int>(d.fDsrSensitivity);
    return k;
}

DWORD DcbFlowFlags(const DCB& dcb) {
    return ComFlagsFromKeys(ComKeysFromDcb(dcb));
}

// The reverse of DcbFlowFlags. From 0x1B10 the shifts by 4 and by 12 each leave 1 for DTR and RTS.
// Bits of dw outside the eight settings are ignored.
void ApplyDcbFlowFlags(DCB* pDcb, DWORD dw) {
    pDcb->fOutxCtsFlow = (dw & DCBF_OUTX_CTS_FLOW) ? 1 : 0;
    pDcb->fOutxDsrFlow = (dw & DCBF_OUTX_DSR_FLOW) ? 1 : 0;
    pDcb->fDtrControl = (dw >> DCBF_DTR_CONTROL_SHIFT) & 3;
    pDcb->fDsrSensitivity = (dw & DCBF_DSR_SENSITIVITY) ? 1 : 0;
    pDcb->fOutX = (dw & DCBF_OUTX) ? 1 : 0;
    pDcb->fInX = (dw & DCBF_INX) ? 1 : 0;
    pDcb->fNull = (dw & DCBF_NULL) ? 1 : 0;
    pDcb->fRtsControl = (dw >> DCBF_RTS_CONTROL_SHIFT) & 3;
}
