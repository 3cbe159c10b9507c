#include "serial/transmit.h"

#include <cstring>

#include "app/app.h"
#include "net/net_socket.h"
#include "platform/serial_port.h"
#include "platform/window.h"
#include "target/error_codes.h"
#include "terminal/capture.h"

namespace {

// A windowless terminal (replay tool, tests) has its sink as its line.
bool IsConnected(const Terminal* t) {
    if (t->pfnDataSink) return true;
    return t->nKind == KIND_TELNET ? NetSocketIsOpen(&t->netTelnet) : t->hPort != nullptr;
}

// Appends to the slot that is filling; the whole block or nothing.
int AppendToSlot(char* pSlot, int* pnCount, const char* pData, int nLen) {
    if (nLen == 0) nLen = static_cast<int>(std::strlen(pData));
    if (nLen == 0 || *pnCount + nLen > TX_BUFFER_LEN) return 0;
    std::memcpy(pSlot + *pnCount, pData, static_cast<std::size_t>(nLen));
    *pnCount += nLen;
    return 1;
}

} // namespace

int KsDoOutput(Terminal* t, const char* pData, int nLen) {
    // Every block handed to the line is also the capture's sent data.
    CaptureSentBlock(t, reinterpret_cast<const BYTE*>(pData), nLen);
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
    if (nLen > TX_BUFFER_LEN) {
        PostTerminalError(t, 14, nLen);
        return 0;
    }
    if (!IsConnected(t)) {
        PostTerminalError(t, 13, 0);
        return 0;
    }
    switch (t->nTxState) {
    case 0: {
        if (nLen == 0) nLen = static_cast<int>(std::strlen(pData));
        if (nLen == 0) return 0;
        if (nLen > TX_BUFFER_LEN) {
            nLen = TX_BUFFER_LEN;
            PostTerminalError(t, 50, 0);
        }
        std::memcpy(t->pTxSlot1.get(), pData, static_cast<std::size_t>(nLen));
        t->nTxLen1 = nLen;
        int r = KsDoOutput(t, t->pTxSlot1.get(), nLen);
        if (r < 0) {
            t->nTxLen1 = 0;
            if (t->nKind == KIND_TELNET) {
                PostTerminalError(t, 33, 0);
                PostMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
            } else {
                PostTerminalError(t, 51, 1);
            }
            return 0;
        }
        if (r == 0) {
            t->nTxState = 1;
        } else {
            t->nTxLen1 = 0;
        }
        return 1;
    }
    case 1: return AppendToSlot(t->pTxSlot2.get(), &t->nTxLen2, pData, nLen);
    default: return AppendToSlot(t->pTxSlot1.get(), &t->nTxLen1, pData, nLen);
    }
}
