// Serial ports on termios, shaped after the communications calls the program was designed
// around: a device control block for the line settings, error bits and queue counts, modem
// lines, break and XON, and an "overlapped" wait for receive, transmit-empty and error
// events that the watcher thread completes while it waits on the port's event.
//
// A port is opened exclusively and non-blocking. Reads return at once with what the queue
// holds. A write puts what the driver takes at once and leaves the rest to the waits on the
// port's event (or to later calls on the port), so that the caller's buffer must stay as
// it is until the write has completed. A device that vanished (hang-up, unplugged adapter)
// makes pending and later operations fail with ERROR_OPERATION_ABORTED.
#pragma once

#include <cerrno>
#include <cstddef>

#include "platform/thread.h"
#include "platform/wintypes.h"

struct KsPortTag;
using HPORT = KsPortTag*;

// System error codes (errno values) the serial logic tells apart.
constexpr int ERROR_INVALID_FUNCTION = ENOTTY; // the driver lacks the function
constexpr int ERROR_OPERATION_ABORTED = ECANCELED;
constexpr int ERROR_IO_INCOMPLETE = EALREADY;
constexpr int ERROR_IO_PENDING = EINPROGRESS;
constexpr int ERROR_BUSY = EBUSY;

// Parity, stop bits, DTR and RTS control as in the device control block.
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// Line settings. The flag fields keep the bit positions of the classic flags word (the
// settings file stores them that way); ByteSize 5 to 8; Parity and StopBits as above.
struct DCB {
    DWORD DCBlength = sizeof(DCB);
    DWORD BaudRate = 0;
    DWORD fBinary : 1 = 1;
    DWORD fParity : 1 = 0;
    DWORD fOutxCtsFlow : 1 = 0;
    DWORD fOutxDsrFlow : 1 = 0;
    DWORD fDtrControl : 2 = 0;
    DWORD fDsrSensitivity : 1 = 0;
    DWORD fTXContinueOnXoff : 1 = 0;
    DWORD fOutX : 1 = 0;
    DWORD fInX : 1 = 0;
    DWORD fErrorChar : 1 = 0;
    DWORD fNull : 1 = 0;
    DWORD fRtsControl : 2 = 0;
    DWORD fAbortOnError : 1 = 0;
    DWORD fDummy2 : 17 = 0;
    WORD wReserved = 0;
    WORD XonLim = 0;
    WORD XoffLim = 0;
    BYTE ByteSize = 8;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    WORD wReserved1 = 0;
};

// Kept for the program's sake; reads and writes never wait, whatever they say.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

struct COMSTAT {
    DWORD cbInQue = 0;
    DWORD cbOutQue = 0; // the driver's queue plus what a pending write still holds
};

// Event mask bits.
constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD EV_TXEMPTY = 0x0004;
constexpr DWORD EV_ERR = 0x0080;

// Error bits of ClearCommError.
constexpr DWORD CE_RXOVER = 0x0001;
constexpr DWORD CE_OVERRUN = 0x0002;
constexpr DWORD CE_RXPARITY = 0x0004;
constexpr DWORD CE_FRAME = 0x0008;
constexpr DWORD CE_BREAK = 0x0010;
constexpr DWORD CE_TXFULL = 0x0100;
constexpr DWORD CE_MODE = 0x8000;

constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;

// EscapeCommFunction codes.
constexpr DWORD SETXOFF = 1;
constexpr DWORD SETXON = 2;
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;
constexpr DWORD SETBREAK = 8;
constexpr DWORD CLRBREAK = 9;

// Modem status bits.
constexpr DWORD MS_CTS_ON = 0x0010;
constexpr DWORD MS_DSR_ON = 0x0020;
constexpr DWORD MS_RING_ON = 0x0040;
constexpr DWORD MS_RLSD_ON = 0x0080;

// The device behind a port name: a path is used as it is, "COMn" (any case, n from 1) is
// /dev/ttyS(n-1), any other name is a device below /dev. False when it does not fit.
bool PortDevicePath(const char* szName, char* szPath, std::size_t cbPath);

// Opens the port of a name (see PortDevicePath) for reading and writing, exclusively and
// non-blocking, in raw mode. Null on failure with the last error set: ERROR_BUSY when
// another program or terminal holds the port, EACCES without permission, ENOTTY when the
// device is no terminal line.
HPORT OpenCommPort(const char* szName);
// Cancels a pending wait and write and closes the port; false when close failed.
bool CloseCommPort(HPORT hPort);

// The settings as last applied (the driver's state after opening).
bool GetCommState(HPORT hPort, DCB* pDcb);
// Applies every field it can to the line. Fails with EINVAL for data bits other than
// 5 to 8, one and a half stop bits with more than five data bits, and unknown parity or
// stop-bit codes, or with the driver's error; the port then keeps its previous settings.
// Modem-line control a driver lacks (a pty) is left out; DSR flow control and DSR
// sensitivity have no termios counterpart and are kept in the record only.
bool SetCommState(HPORT hPort, const DCB* pDcb);
bool GetCommTimeouts(HPORT hPort, COMMTIMEOUTS* pTimeouts);
bool SetCommTimeouts(HPORT hPort, const COMMTIMEOUTS* pTimeouts);
// Queue sizes are the driver's; the request is kept.
bool SetupComm(HPORT hPort, DWORD dwInQueue, DWORD dwOutQueue);

// Error bits since the last call (from the driver's counters where it keeps them) and the
// queue counts.
bool ClearCommError(HPORT hPort, DWORD* pdwErrors, COMSTAT* pStat);
bool PurgeComm(HPORT hPort, DWORD dwFlags);
// SETXON releases output held by a received XOFF; SETXOFF holds it; SETRTS ... CLRBREAK
// drive the outputs. A driver without modem lines fails with ERROR_INVALID_FUNCTION.
bool EscapeCommFunction(HPORT hPort, DWORD dwFunction);
bool GetCommModemStatus(HPORT hPort, DWORD* pdwStatus);

// What the program last asked of the outputs, for lines a driver cannot show.
struct CommOutputState {
    bool bBreak = false;
    bool bRts = false;
    bool bDtr = false;
    int nXonReleases = 0; // SETXON calls since opening
};
bool GetCommOutputState(HPORT hPort, CommOutputState* pState);

// Reads what the queue holds, at most cbWant bytes; 0 bytes is success.
bool ReadFile(HPORT hPort, void* pBuf, DWORD cbWant, DWORD* pcbRead);
// Writes all of the data. True when the driver took it at once; false with
// ERROR_IO_PENDING when the rest goes out later (pData must stay valid until
// GetWriteResult reports the end), or with another error. One write at a time.
bool WriteFile(HPORT hPort, const void* pData, DWORD cbData, DWORD* pcbWritten);
// True when no write is pending any more; false with ERROR_IO_INCOMPLETE while one is,
// or ERROR_OPERATION_ABORTED when it ended with the device vanishing or a purge.
bool GetWriteResult(HPORT hPort, DWORD* pcbWritten);

// The events a wait reports (EV_RXCHAR while bytes are queued, EV_TXEMPTY once after
// written data has left the driver, EV_ERR on new line errors). Changing the mask cancels
// a pending wait without completing it.
bool SetCommMask(HPORT hPort, DWORD dwMask);
// Arms the wait on hEvent (a manual-reset event; the first call binds it to the port).
// True when an event is due at once (*pdwEvtMask holds it, the event is not set); false
// with ERROR_IO_PENDING while the wait is pending: a thread waiting on hEvent (the
// watcher's WaitForAnyEvent) completes it and the event is set; a device that vanished
// completes it too. Other errors: false with that error. The port must be closed before
// its event.
bool WaitCommEvent(HPORT hPort, HEVENT hEvent, DWORD* pdwEvtMask);
// The result of the last wait: true with its mask once it has completed; false with
// ERROR_IO_INCOMPLETE while pending, ERROR_OPERATION_ABORTED when the device vanished.
bool GetCommEventResult(HPORT hPort, DWORD* pdwEvtMask);

// Name of the group that owns the device of a port name; false when unknown.
bool PortDeviceGroup(const char* szName, char* szGroup, std::size_t cbGroup);
