#include "serial/transmit.h"

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "net/net_socket.h"
#include "platform/serial_port.h"
#include "platform/window.h"
#include "target/error_codes.h"
#include "terminal/capture.h"

namespace {

constexpr char IAC = '\xFF';

// A windowless terminal (replay tool, tests) has its sink as its line.
bool IsConnected(const Terminal* t) {
    if (t->pfnDataSink) return true;
    return t->nKind == KIND_TELNET ? NetSocketIsOpen(&t->netTelnet) : t->hPort != nullptr;
}

// The bytes the data takes on the line: a Telnet peer reads 255 as a command unless it is
// doubled.
int WireLength(const char* pData, int nLen, bool bEscape) {
    if (!bEscape) return nLen;
    return nLen + static_cast<int>(std::count(pData, pData + nLen, IAC));
}

// Puts data into a slot of nCapacity bytes as far as it fits without splitting a doubled
// 255; returns the number of data bytes taken and adds the slot bytes to *pnCount. The runs
// between 255s are copied whole.
int Encode(char* pSlot, int nCapacity, int* pnCount, const char* pData, int nLen, bool bEscape) {
    int nOut = *pnCount;
    int i = 0;
    while (i < nLen && nOut < nCapacity) {
        int nRun = std::min(nLen - i, nCapacity - nOut);
        if (bEscape) {
            const void* pIac = std::memchr(pData + i, IAC, static_cast<std::size_t>(nRun));
            if (pIac) nRun = static_cast<int>(static_cast<const char*>(pIac) - (pData + i));
        }
        std::memcpy(pSlot + nOut, pData + i, static_cast<std::size_t>(nRun));
        nOut += nRun;
        i += nRun;
        if (!bEscape || i == nLen || pData[i] != IAC) continue;
        if (nOut + 2 > nCapacity) break;
        pSlot[nOut++] = IAC;
        pSlot[nOut++] = IAC;
        ++i;
    }
    *pnCount = nOut;
    return i;
}

// Appends to the slot that is filling; the whole block or nothing.
int AppendToSlot(char* pSlot, int* pnCount, const char* pData, int nLen, bool bEscape) {
    if (*pnCount + WireLength(pData, nLen, bEscape) > TX_BUFFER_LEN) return 0;
    Encode(pSlot, TX_BUFFER_LEN, pnCount, pData, nLen, bEscape);
    return 1;
}

void LineFailed(Terminal* t) {
    t->nTxLen1 = 0;
    if (t->nKind == KIND_TELNET) {
        PostTerminalError(t, 33, 0);
        PostMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
    } else {
        PostTerminalError(t, 51, 1);
    }
}

// Nothing is on the line: the block goes out through slot 1, which has room for it with
// every 255 doubled.
int SendIdle(Terminal* t, const char* pData, int nLen, bool bEscape) {
    t->nTxLen1 = 0;
    Encode(t->pTxSlot1.get(), TX_SLOT1_LEN, &t->nTxLen1, pData, nLen, bEscape);
    int r = KsDoOutput(t, t->pTxSlot1.get(), t->nTxLen1);
    if (r < 0) {
        LineFailed(t);
        return 0;
    }
    if (r == 0)
        t->nTxState = 1;
    else
        t->nTxLen1 = 0;
    return 1;
}

int SendBlock(Terminal* t, const char* pData, int nLen, bool bEscape) {
    if (nLen > TX_BUFFER_LEN) {
        PostTerminalError(t, 14, nLen);
        return 0;
    }
    if (!IsConnected(t)) {
        PostTerminalError(t, 13, 0);
        return 0;
    }
    if (nLen == 0) nLen = static_cast<int>(std::strlen(pData));
    if (nLen == 0) return 0;
    int r = 0;
    switch (t->nTxState) {
    case 0:
        if (nLen > TX_BUFFER_LEN) {
            nLen = TX_BUFFER_LEN;
            PostTerminalError(t, 50, 0);
        }
        r = SendIdle(t, pData, nLen, bEscape);
        break;
    case 1: r = AppendToSlot(t->pTxSlot2.get(), &t->nTxLen2, pData, nLen, bEscape); break;
    default: r = AppendToSlot(t->pTxSlot1.get(), &t->nTxLen1, pData, nLen, bEscape); break;
    }
    // The capture holds the data as sent, without the line's doubling.
    if (r) CaptureSentBlock(t, reinterpret_cast<const BYTE*>(pData), nLen);
    return r;
}

} // namespace

int KsDoOutput(Terminal* t, const char* pData, int nLen) {
    if (t->pfnDataSink) {
        t->pfnDataSink(t, pData, nLen);
        t->nTxTotal += nLen;
        return 1;
    }
    if (t->nKind == KIND_TELNET) {
        int nError = 0;
        if (My_send(t->hWnd, &t->netTelnet, "KsDoOutput", t->nAutoStart, pData, nLen, &nError) >= 0)
            return 1;
        return nError == WSAEWOULDBLOCK ? 0 : -1;
    }
    DWORD cbWritten = 0;
    int r = 1;
    if (!WriteFile(static_cast<HPORT>(t->hPort), pData, static_cast<DWORD>(nLen), &cbWritten)) {
        if (errno != ERROR_IO_PENDING) {
            PostTerminalError(t, 32, errno);
            return -1;
        }
        r = 0;
    }
    t->nTxTotal += nLen;
    return r;
}

int KsSendData(Terminal* t, const char* pData, int nLen) {
    return SendBlock(t, pData, nLen, t->nKind == KIND_TELNET);
}

int KsSendTelnetCommand(Terminal* t, const char* pData, int nLen) {
    return SendBlock(t, pData, nLen, false);
}

int KsSendFileData(Terminal* t, const char* pData, int nLen) {
    // A remote serial port's server takes the COM-PORT-OPTION's Telnet data, which doubles
    // 255, and hands the target the file raw.
    return SendBlock(t, pData, nLen, t->nKind == KIND_TELNET && t->bRemoteSerial);
}
