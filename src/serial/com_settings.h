// Line settings as text: the settings string stored under "Baud" ("19200,n,8,1"), the
// form sent to the target's line switch ("19200 8 1 n"), and the flow-control bits kept in
// the flags-word positions of the device control block.
#pragma once

#include <cstddef>

#include "platform/serial_port.h"

constexpr const char* DEFAULT_COM_SETTINGS = "19200,n,8,1";

// Parses "baud,parity,data bits,stop bits"; every output may be null. Numbers take a
// leading 0x as hexadecimal and a leading 0 as octal. Fields the text lacks leave their
// outputs as they were.
void ParseComSettings(const char* szSettings, DWORD* pdwBaud, BYTE* pnParity, BYTE* pnDataBits,
                      BYTE* pnStopBits);
// The rates a stored settings string is held to: from the slowest the dialog offers to above
// what the fastest UARTs make (15.625 MBd).
constexpr DWORD MIN_BAUD_RATE = 50;
constexpr DWORD MAX_BAUD_RATE = 16000000;
// A rate outside those, none (0) included, is taken as the nearest bound.
DWORD HeldBaudRate(DWORD dwBaud);
// The settings string; parity other than odd and even is written as "n", stop bits other
// than 1.5 and 2 as "1". Returns the length, or -1 when it did not fit.
int FormatComSettings(char* szOut, std::size_t cbOut, DWORD dwBaud, int nParity, int nDataBits,
                      int nStopBits);
// The target's form: baud rate, data bits, stop bits, parity letter.
int FormatTargetComSettings(char* szOut, std::size_t cbOut, DWORD dwBaud, int nParity,
                            int nDataBits, int nStopBits);

// Flow-control bits in their flags-word positions.
constexpr DWORD DCBF_OUTX_CTS_FLOW = 1u << 2;
constexpr DWORD DCBF_OUTX_DSR_FLOW = 1u << 3;
constexpr DWORD DCBF_DTR_CONTROL_SHIFT = 4; // two bits
constexpr DWORD DCBF_DSR_SENSITIVITY = 1u << 6;
constexpr DWORD DCBF_OUTX = 1u << 8;
constexpr DWORD DCBF_INX = 1u << 9;
constexpr DWORD DCBF_NULL = 1u << 11;
constexpr DWORD DCBF_RTS_CONTROL_SHIFT = 12; // two bits

// The eight flow-control settings as the settings file keeps them, one key each.
struct ComFlagKeys {
    int nRts = 1;            // "RTS"
    int nDtr = 1;            // "DTR"
    int nTxXon = 1;          // "TXXON"
    int nRxXon = 1;          // "RXXON"
    int nNul = 1;            // "NUL"
    int nCts = 0;            // "CTS"
    int nDsrFlow = 0;        // "DSRFLOW"
    int nDsrSensitivity = 0; // "DSRSENSITIVITY"
};
// Each key masked to its width (two bits for RTS and DTR, one for the others).
DWORD ComFlagsFromKeys(const ComFlagKeys& keys);
ComFlagKeys ComKeysFromDcb(const DCB& dcb);
// The flow-control fields of a DCB as flag bits, and the other way round; fields outside
// the eight are not touched.
DWORD DcbFlowFlags(const DCB& dcb);
void ApplyDcbFlowFlags(DCB* pDcb, DWORD dwFlags);
