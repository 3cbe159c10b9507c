#include "serial/receive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/app.h"
#include "emulation/emulation.h"
#include "net/com_server.h"
#include "net/net_socket.h"
#include "platform/serial_port.h"
#include "platform/socket.h"
#include "platform/window.h"
#include "serial/com_port.h"
#include "serial/transmit.h"
#include "serial/watcher.h"
#include "target/error_codes.h"
#include "target/operating_command.h"

namespace {

ReceiveTap g_pfnTap = nullptr;

HPORT PortOf(const Terminal* t) {
    return static_cast<HPORT>(t->hPort);
}

// The port vanished: what was queued for it is lost with it, and the port closes without
// reports until the device comes back.
void LosePort(Terminal* t) {
    t->bPortLost = true;
    t->nTxState = 0;
    t->nTxLen1 = 0;
    t->nTxLen2 = 0;
    CloseCom(t);
}

// A running operation sees every pass of the receive path (an empty chunk after transmit
// progress lets a send push more of its file); not while the COM server's client has the
// line.
void OfferToEngine(Terminal* t, int nResult) {
    if (!t->bServerClient && nResult == 0 && (t->nEngineFlags & ~ENGINE_DISPLAY)) KsEngineChunk(t);
}

// Statistics and the consumers of the chunk in pRxBuffer/nRxLen.
void HandOnChunk(Terminal* t, int nWant) {
    t->nRxTotal += t->nRxLen;
    t->nRxReads += 1;
    t->nRxMaxChunk = std::max(t->nRxMaxChunk, t->nRxLen);
    t->nRxMaxWant = std::max(t->nRxMaxWant, nWant);
    if (g_pfnTap && t->nRxLen > 0) g_pfnTap(t, t->pRxBuffer.get(), t->nRxLen);
    ServerRelayToClient(t, t->pRxBuffer.get(), t->nRxLen);
    if ((t->nEngineFlags & ENGINE_DISPLAY) && t->nRxLen > 0) KsEmulate(t, t->nRxLen);
}

// One finished write of a serial slot: the other slot goes out if it holds data.
void SerialSlotDone(Terminal* t, int* pnDone, int* pnOther, char* pOther, int nOtherState,
                    bool* pbFailed) {
    *pnDone = 0;
    if (*pnOther == 0) {
        t->nTxState = 0;
        return;
    }
    int r = KsDoOutput(t, pOther, *pnOther);
    if (r == 0) {
        t->nTxState = nOtherState;
        return;
    }
    if (r < 0) *pbFailed = true;
    *pnOther = 0;
    t->nTxState = 0;
}

// Serial transmit progress; returns 1 when the write in flight was aborted.
int SerialTransmitProgress(Terminal* t, bool* pbFailed) {
    if (t->dwCommErrors && t->nAutoStart == 0) {
        PostTerminalError(t, 2, static_cast<int>(t->dwCommErrors));
        t->dwCommErrors = 0;
    }
    DWORD cbWritten = 0;
    if (!GetWriteResult(PortOf(t), &cbWritten)) {
        if (errno == ERROR_OPERATION_ABORTED) return 1;
        // The write is still on its way: its slot must stay as it is.
        if (t->nTxState != 0) return 0;
    }
    if (t->nTxState == 1)
        SerialSlotDone(t, &t->nTxLen1, &t->nTxLen2, t->pTxSlot2.get(), 2, pbFailed);
    else if (t->nTxState == 2)
        SerialSlotDone(t, &t->nTxLen2, &t->nTxLen1, t->pTxSlot1.get(), 1, pbFailed);
    return 0;
}

// A write-ready socket takes what it can: both slots may go out on one event.
void TelnetSlotOut(Terminal* t, int nState, char* pSlot, int* pnCount, int nOtherCount,
                   int nOtherState, bool* pbFailed) {
    if (t->nTxState != nState) return;
    if (*pnCount == 0) {
        t->nTxState = nOtherCount ? nOtherState : 0;
        return;
    }
    int r = KsDoOutput(t, pSlot, *pnCount);
    if (r < 0) *pbFailed = true;
    if (r != 1) return;
    *pnCount = 0;
    t->nTxState = nOtherCount ? nOtherState : 0;
}

void TelnetTransmitProgress(Terminal* t, bool* pbFailed) {
    TelnetSlotOut(t, 1, t->pTxSlot1.get(), &t->nTxLen1, t->nTxLen2, 2, pbFailed);
    TelnetSlotOut(t, 2, t->pTxSlot2.get(), &t->nTxLen2, t->nTxLen1, 1, pbFailed);
}

int SerialReceive(Terminal* t) {
    int nWant = static_cast<int>(t->comStat.cbInQue);
    if (nWant > RX_BUFFER_LEN) {
        if (t->nAutoStart == 0) PostTerminalError(t, 3, 0);
        nWant = RX_BUFFER_LEN;
    }
    t->nRxLen = 0;
    if (nWant <= 0) return 0;
    DWORD cbRead = 0;
    if (!ReadFile(PortOf(t), t->pRxBuffer.get(), static_cast<DWORD>(nWant), &cbRead)) {
        if (errno == ERROR_OPERATION_ABORTED) return 1;
        if (t->nAutoStart == 0) PostTerminalError(t, 38, errno);
    }
    t->nRxLen = static_cast<int>(cbRead);
    HandOnChunk(t, nWant);
    return 0;
}

} // namespace

void SetReceiveTap(ReceiveTap pfnTap) {
    g_pfnTap = pfnTap;
}

int KsHandleCom(Terminal* t, DWORD dwMask) {
    int nResult = 0;
    bool bTelnet = t->nKind == KIND_TELNET;
    bool bProgress = bTelnet ? (t->netTelnet.nLastEvent == FD_WRITE || (dwMask & EV_TXEMPTY))
                             : (dwMask & EV_TXEMPTY) != 0;
    if (bProgress) {
        bool bFailed = false;
        if (bTelnet)
            TelnetTransmitProgress(t, &bFailed);
        else
            nResult = SerialTransmitProgress(t, &bFailed);
        if (bFailed) PostTerminalError(t, 51, 0);
        t->nRxLen = 0;
        if (bTelnet && bFailed)
            PostMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
        if (!bTelnet) t->nXoffTicks = 0;
        // Client data waiting for the port is offered again once the port has drained.
        if (t->bServerClient && t->nTxState == 0)
            PostMessage(t->hWnd, WM_SERVER_SOCKET, 0,
                        static_cast<LPARAM>((NET_SELF_POSTED << 16) | FD_READ));
    }
    // A Telnet chunk is read and filtered by the Telnet client, which hands it to
    // KsProcessReceivedChunk.
    if (!bTelnet && nResult == 0 && t->hPort) nResult = SerialReceive(t);
    OfferToEngine(t, nResult);
    return nResult;
}

void KsProcessReceivedChunk(Terminal* t, const char* pData, int nLen) {
    nLen = std::clamp(nLen, 0, RX_BUFFER_LEN);
    if (pData != t->pRxBuffer.get() && nLen > 0)
        std::memmove(t->pRxBuffer.get(), pData, static_cast<std::size_t>(nLen));
    t->nRxLen = nLen;
    HandOnChunk(t, nLen);
    OfferToEngine(t, 0);
}

void KsSerialEvent(Terminal* t) {
    HPORT hPort = PortOf(t);
    if (!hPort) return;
    if (t->dwEvtMask == 0 && !GetCommEventResult(hPort, &t->dwEvtMask)) {
        if (errno == ERROR_OPERATION_ABORTED) LosePort(t);
        return;
    }
    DWORD dwMask = t->dwEvtMask;
    if (!ClearCommError(hPort, &t->dwCommErrors, &t->comStat)) {
        PostTerminalError(t, 47, errno);
    } else {
        const COMSTAT& cs = t->comStat;
        if (cs.cbOutQue > 0 && (dwMask & EV_TXEMPTY)) {
            dwMask &= ~EV_TXEMPTY;
            ++t->nTxEmptyDropped;
        } else if (cs.cbOutQue == 0 && !(dwMask & EV_TXEMPTY) && t->nTxState != 0) {
            dwMask |= EV_TXEMPTY;
            ++t->nTxEmptyAdded;
        }
        if (cs.cbInQue > 0 && !(dwMask & EV_RXCHAR)) {
            dwMask |= EV_RXCHAR;
            ++t->nRxCharAdded;
        }
    }
    t->dwEvtMask = 0;
    if (KsHandleCom(t, dwMask) == 1) {
        LosePort(t);
        return;
    }
    // The wait reports what is queued, not what arrived since: arming it after the read
    // keeps one event from being handled twice. A port reset while handling (an abort)
    // has freed the old handle, and the reopened port arms its own wait.
    if (PortOf(t) != hPort) return;
    if (WaitCommEvent(hPort, t->ovlEvent.hEvent, &t->dwEvtMask)) {
        if (t->dwEvtMask)
            PostMessage(t->hWnd, WM_SERIAL_EVENT, 0, reinterpret_cast<LPARAM>(t->hPort));
    } else if (errno != ERROR_IO_PENDING && t->nAutoStart == 0) {
        PostTerminalError(t, 45, errno);
    }
}
