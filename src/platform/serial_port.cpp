#include "platform/serial_port.h"

#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// Bytes read ahead from the tty. The reading thread fills the free span outside the port's
// lock (holding readMutex, which also keeps Clear and Reserve away); taking and the counts
// change under the port's lock. The head only ever advances, so a span handed out stays
// free while it is filled.
class InputRing {
  public:
    void Reserve(std::size_t nCapacity) {
        if (buf_.size() == nCapacity) return;
        buf_.assign(nCapacity, 0);
        head_ = size_ = 0;
    }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return buf_.size(); }
    std::size_t Room() const { return buf_.size() - size_; }
    // The free part that follows the queued bytes, in one span or, across the edge, two;
    // returns how many.
    int FreeSpans(iovec* pSpans) {
        std::size_t nTail = (head_ + size_) % buf_.size();
        std::size_t cbFirst = std::min(Room(), buf_.size() - nTail);
        pSpans[0] = {buf_.data() + nTail, cbFirst};
        pSpans[1] = {buf_.data(), Room() - cbFirst};
        return pSpans[1].iov_len ? 2 : 1;
    }
    void Commit(std::size_t cb) { size_ += cb; }
    std::size_t Take(char* p, std::size_t cb) {
        cb = std::min(cb, size_);
        if (cb == 0) return 0;
        std::size_t cbFirst = std::min(cb, buf_.size() - head_);
        std::memcpy(p, buf_.data() + head_, cbFirst);
        std::memcpy(p + cbFirst, buf_.data(), cb - cbFirst);
        head_ = (head_ + cb) % buf_.size();
        size_ -= cb;
        return cb;
    }
    void Clear() { head_ = size_ = 0; }

  private:
    std::vector<char> buf_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

// What the reading thread may hold beyond SetupComm's size (counts and reads stay bounded
// by it): room to go on reading while the main thread is held up. A pty delivers over
// 100 MB/s; 64 KiB lasted half a millisecond, and every longer pause of the main thread (a
// paint, a turn of another process) stopped the sender.
constexpr std::size_t kReadAheadBytes = 1 << 20;

} // namespace

// The port record. The main thread calls the port functions; the thread waiting on the
// bound event runs PortStep. Everything below fd is guarded by mutex. Reads of the
// descriptor hold readMutex (taken before mutex), so that bytes enter the input queue in
// the order they arrived. The event's own lock is taken before the port's (in the wait),
// so port functions release theirs before they touch the event.
struct KsPortTag {
    int fd = -1;
    std::mutex readMutex;
    std::mutex mutex;
    DCB dcb;
    COMMTIMEOUTS timeouts;
    DWORD dwInQueue = 0;
    DWORD dwOutQueue = 0;
    // The driver's input queue, filled by the waiting thread as a driver fills its buffer:
    // the main thread then takes a whole chunk with one copy instead of the tty's 4 KiB
    // pieces with system calls of its own.
    InputRing inQueue;
    bool bReaderParked = false; // the waiting thread stopped reading: the queue was full
    CommOutputState output;
    bool bRs485 = false;
    bool bLost = false;

    DWORD dwMask = 0;
    HEVENT hEvent = nullptr;
    bool bWaitArmed = false;
    DWORD dwWaitResult = 0;
    std::chrono::steady_clock::time_point tLastDone;  // a wait last completed
    std::chrono::steady_clock::time_point tHeldSince; // received bytes held back, or zero

    const char* pWrite = nullptr;
    DWORD cbWriteLeft = 0;
    DWORD cbWriteDone = 0;
    bool bWriteAborted = false;
    bool bTxEmptyDue = false;
    bool bOutEmpty = true; // nothing written since the driver's queue was last seen empty

    bool bCounters = false; // the driver keeps line-error counters
    serial_icounter_struct counters{};
    DWORD dwErrors = 0; // error bits found by a wait, not yet collected
};

namespace {

bool IsVanished(int nError) {
    return nError == EIO || nError == ENODEV || nError == ENXIO;
}

// Marks the port lost; a write in flight ends aborted.
void LoseLocked(HPORT p) {
    p->bLost = true;
    if (p->cbWriteLeft) p->bWriteAborted = true;
    p->cbWriteLeft = 0;
}

// Fails with errno of a system call, as ERROR_OPERATION_ABORTED when the device vanished.
bool FailLocked(HPORT p) {
    if (IsVanished(errno)) {
        LoseLocked(p);
        errno = ERROR_OPERATION_ABORTED;
    }
    return false;
}

// Gives the driver more of a pending write; false when the device vanished.
bool PushWriteLocked(HPORT p) {
    while (p->cbWriteLeft) {
        ssize_t n = write(p->fd, p->pWrite + p->cbWriteDone, p->cbWriteLeft);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return true;
            LoseLocked(p);
            return false;
        }
        p->cbWriteDone += static_cast<DWORD>(n);
        p->cbWriteLeft -= static_cast<DWORD>(n);
        if (n > 0) {
            p->bTxEmptyDue = true;
            p->bOutEmpty = false;
        }
    }
    return true;
}

DWORD CounterErrors(const serial_icounter_struct& a, const serial_icounter_struct& b) {
    DWORD dw = 0;
    if (a.frame != b.frame) dw |= CE_FRAME;
    if (a.overrun != b.overrun) dw |= CE_OVERRUN;
    if (a.parity != b.parity) dw |= CE_RXPARITY;
    if (a.brk != b.brk) dw |= CE_BREAK;
    if (a.buf_overrun != b.buf_overrun) dw |= CE_RXOVER;
    return dw;
}

// Collects new line errors into dwErrors; false when the device vanished.
bool ReadCountersLocked(HPORT p) {
    if (!p->bCounters) return true;
    serial_icounter_struct now{};
    if (ioctl(p->fd, TIOCGICOUNT, &now) < 0) return !IsVanished(errno);
    p->dwErrors |= CounterErrors(now, p->counters);
    p->counters = now;
    return true;
}

// What a look at the line found: the due events of the mask and the queue counts (the
// output queue only while a transmit-empty is due).
struct LineState {
    DWORD dwFired = 0;
    int nIn = 0;
    int nOut = 0;
};

// The thread waiting on the bound event reads the tty ahead into the input queue; then no
// other thread reads the tty or asks it for its count. A read that finds the tty empty
// waits in the kernel for the pending hand-over of received data, which on the main thread
// would stall the window while the waiting thread has the bytes on their way anyway.
bool ReadsAheadLocked(HPORT p) {
    return p->hEvent && p->inQueue.Capacity() > 0;
}

// Moves a pending write on and finds which events of the mask are due. Returns false when
// the device vanished.
bool CheckLocked(HPORT p, LineState* pState) {
    *pState = {};
    if (p->bLost || !PushWriteLocked(p)) return false;
    // Queued bytes are enough to know; asking the tty would also contend with the
    // read-ahead for its lock.
    if (p->inQueue.Size() == 0 && !ReadsAheadLocked(p) &&
        ioctl(p->fd, FIONREAD, &pState->nIn) < 0) {
        if (IsVanished(errno)) LoseLocked(p);
        return !p->bLost;
    }
    pState->nIn += static_cast<int>(p->inQueue.Size());
    if ((p->dwMask & EV_RXCHAR) && pState->nIn > 0) pState->dwFired |= EV_RXCHAR;
    if ((p->dwMask & EV_TXEMPTY) && p->bTxEmptyDue && !p->cbWriteLeft) {
        if (ioctl(p->fd, TIOCOUTQ, &pState->nOut) < 0) {
            if (IsVanished(errno)) LoseLocked(p);
            return !p->bLost;
        }
        if (pState->nOut == 0) {
            pState->dwFired |= EV_TXEMPTY;
            p->bTxEmptyDue = false;
            p->bOutEmpty = true;
        }
    }
    if (p->dwMask & EV_ERR) {
        if (!ReadCountersLocked(p)) {
            LoseLocked(p);
            return false;
        }
        if (p->dwErrors) pState->dwFired |= EV_ERR;
    }
    return true;
}

// Moves what the tty holds into the input queue, as far as it has room; the system call
// runs without the port's lock. A hang-up or a vanished device is left for the poll or the
// next read to find. With bForWait, reading stops once a wait for received bytes has a
// chunk of the queue's size to report: a stream would else keep the main thread waiting
// until the tty ran dry or the read-ahead was full.
void ReadAhead(HPORT p, bool bForWait) {
    std::lock_guard<std::mutex> reading(p->readMutex);
    for (;;) {
        iovec spans[2];
        int nSpans;
        {
            std::lock_guard<std::mutex> lock(p->mutex);
            if (p->bLost || p->inQueue.Room() == 0) return;
            if (bForWait && p->bWaitArmed && (p->dwMask & EV_RXCHAR) &&
                p->inQueue.Size() >= p->dwInQueue)
                return;
            nSpans = p->inQueue.FreeSpans(spans);
        }
        // All the room in one request: a read stops at the end of what it was given, and a
        // short span at the ring's edge would cost a system call of its own.
        ssize_t n = readv(p->fd, spans, nSpans);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::lock_guard<std::mutex> lock(p->mutex);
        p->inQueue.Commit(static_cast<std::size_t>(n));
    }
}

// Takes queued bytes; asks the waiting thread to read on once the queue is half empty.
std::size_t TakeQueuedLocked(HPORT p, char* pb, std::size_t cb, HEVENT* phRefill) {
    std::size_t n = p->inQueue.Take(pb, cb);
    if (p->bReaderParked && p->inQueue.Size() <= p->inQueue.Capacity() / 2) {
        p->bReaderParked = false;
        *phRefill = p->hEvent;
    }
    return n;
}

// Milliseconds until a driver queue of nBytes should have left the line, within 1-100.
int DrainMilliseconds(const DCB& dcb, int nBytes) {
    unsigned nBits = 1u + dcb.ByteSize + (dcb.Parity != NOPARITY) + (dcb.StopBits ? 2u : 1u);
    unsigned nBaud = dcb.BaudRate ? dcb.BaudRate : 9600;
    unsigned long long ms = 1000ull * nBits * static_cast<unsigned>(nBytes) / nBaud;
    return ms < 1 ? 1 : ms > 100 ? 100 : static_cast<int>(ms);
}

// While a stream arrives (a wait completed moments ago), a wait due only to received bytes
// completes once they fill a chunk of the queue's size or have waited kRxHold: a main
// thread quicker than the tty would else be woken for each piece the reader got and spend
// a pass on it. The first bytes after a quiet spell go at once. Returns the milliseconds
// to hold on, 0 to complete now.
constexpr auto kStreamGap = std::chrono::milliseconds(2);
constexpr auto kRxHold = std::chrono::milliseconds(1);

int RxHoldLocked(HPORT p, const LineState& state) {
    auto now = std::chrono::steady_clock::now();
    if (state.dwFired != EV_RXCHAR || !ReadsAheadLocked(p) ||
        static_cast<DWORD>(state.nIn) >= p->dwInQueue || now - p->tLastDone > kStreamGap)
        return 0;
    if (p->tHeldSince == std::chrono::steady_clock::time_point{}) p->tHeldSince = now;
    auto left = kRxHold - (now - p->tHeldSince);
    if (left <= decltype(left)::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Runs on the thread that waits on the port's event: keeps the input queue filled, and
// completes an armed wait.
bool PortStep(void* pContext, short nRevents, int* pnFd, short* pnEvents, int* pnTimeout) {
    HPORT p = static_cast<HPORT>(pContext);
    bool bHungUp = nRevents & (POLLHUP | POLLERR | POLLNVAL);
    if (!bHungUp) ReadAhead(p, true);
    std::lock_guard<std::mutex> lock(p->mutex);
    if (bHungUp) LoseLocked(p);
    bool bRoom = !p->bLost && p->inQueue.Room() > 0;
    p->bReaderParked = !p->bLost && !bRoom;
    if (!p->bWaitArmed) {
        if (bRoom) {
            *pnFd = p->fd;
            *pnEvents = POLLIN;
        }
        return false;
    }
    LineState state;
    bool bAlive = CheckLocked(p, &state);
    if (!bAlive) LoseLocked(p);
    int nHoldMs = bAlive ? RxHoldLocked(p, state) : 0;
    if (!nHoldMs && (!bAlive || state.dwFired)) {
        p->bWaitArmed = false;
        p->dwWaitResult = state.dwFired;
        p->tLastDone = std::chrono::steady_clock::now();
        p->tHeldSince = {};
        return true;
    }
    *pnFd = p->fd;
    if (nHoldMs) {
        *pnEvents = static_cast<short>(POLLIN | (p->cbWriteLeft ? POLLOUT : 0));
        *pnTimeout = nHoldMs;
        return false;
    }
    // Line errors come with a received byte; while bytes wait unread, a mask without
    // EV_RXCHAR must not poll for them, or the wait would spin.
    bool bPollIn = bRoom || (p->dwMask & EV_RXCHAR) || ((p->dwMask & EV_ERR) && state.nIn == 0);
    *pnEvents = static_cast<short>((bPollIn ? POLLIN : 0) | (p->cbWriteLeft ? POLLOUT : 0));
    // The driver tells no one when its queue ran empty: look again when it should have.
    if (state.nOut > 0) *pnTimeout = DrainMilliseconds(p->dcb, state.nOut);
    return false;
}

// Raw mode with the line left at its speed; the receiver on, modem lines ignored so that
// a dropped carrier does not hang the line up.
void MakeRaw(termios2* pt) {
    pt->c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                     IXANY | INPCK | IGNPAR | IUCLC | IMAXBEL);
    pt->c_oflag &= ~OPOST;
    pt->c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    pt->c_cflag |= CLOCAL | CREAD;
    // One byte wanted: an empty non-blocking read then fails with EAGAIN, and 0 means the
    // line hung up.
    pt->c_cc[VMIN] = 1;
    pt->c_cc[VTIME] = 0;
}

void DecodeTermios(const termios2& t, DCB* pDcb) {
    pDcb->BaudRate = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
    case CS5: pDcb->ByteSize = 5; break;
    case CS6: pDcb->ByteSize = 6; break;
    case CS7: pDcb->ByteSize = 7; break;
    default: pDcb->ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        pDcb->Parity = NOPARITY;
    else if (t.c_cflag & CMSPAR)
        pDcb->Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        pDcb->Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    pDcb->StopBits =
        (t.c_cflag & CSTOPB) ? (pDcb->ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS) : ONESTOPBIT;
    pDcb->fBinary = 1;
    pDcb->fParity = (t.c_iflag & INPCK) ? 1 : 0;
    bool bRtsCts = t.c_cflag & CRTSCTS;
    pDcb->fOutxCtsFlow = bRtsCts;
    pDcb->fRtsControl = bRtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    pDcb->fDtrControl = DTR_CONTROL_ENABLE;
    pDcb->fOutX = (t.c_iflag & IXON) ? 1 : 0;
    pDcb->fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    pDcb->XonChar = static_cast<char>(t.c_cc[VSTART]);
    pDcb->XoffChar = static_cast<char>(t.c_cc[VSTOP]);
}

// Sets or clears a modem output; drivers without modem lines leave it out.
bool SetModemLineLocked(HPORT p, int nLine, bool bOn) {
    if (ioctl(p->fd, bOn ? TIOCMBIS : TIOCMBIC, &nLine) == 0) return true;
    return errno == ENOTTY || errno == EINVAL;
}

bool PortValid(HPORT hPort) {
    if (hPort) return true;
    errno = EBADF;
    return false;
}

} // namespace

bool PortDevicePath(const char* szName, char* szPath, std::size_t cbPath) {
    if (!szName || !*szName) return false;
    int n = 0;
    if (std::strchr(szName, '/')) {
        n = std::snprintf(szPath, cbPath, "%s", szName);
    } else if (strncasecmp(szName, "COM", 3) == 0 && szName[3] >= '1' && szName[3] <= '9' &&
               std::strspn(szName + 3, "0123456789") == std::strlen(szName + 3)) {
        n = std::snprintf(szPath, cbPath, "/dev/ttyS%ld", std::strtol(szName + 3, nullptr, 10) - 1);
    } else {
        n = std::snprintf(szPath, cbPath, "/dev/%s", szName);
    }
    return n > 0 && static_cast<std::size_t>(n) < cbPath;
}

HPORT OpenCommPort(const char* szName) {
    char szPath[4096];
    if (!PortDevicePath(szName, szPath, sizeof szPath)) {
        errno = szName && *szName ? ENAMETOOLONG : ENOENT;
        return nullptr;
    }
    int fd = open(szPath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto fail = [fd](int nError) -> HPORT {
        close(fd);
        errno = nError;
        return nullptr;
    };
    if (!isatty(fd)) return fail(ENOTTY);
    // The lock keeps out programs that honour it (and a second terminal of ours, even as
    // root); TIOCEXCL keeps out every other opener without the privilege to override it.
    if (flock(fd, LOCK_EX | LOCK_NB) < 0) return fail(errno == EWOULDBLOCK ? ERROR_BUSY : errno);
    if (ioctl(fd, TIOCEXCL) < 0) return fail(errno);
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) < 0) return fail(errno);
    MakeRaw(&t);
    // Read back what the driver made of it (a pty keeps eight data bits, no parity).
    if (ioctl(fd, TCSETS2, &t) < 0 || ioctl(fd, TCGETS2, &t) < 0) return fail(errno);
    auto* p = new (std::nothrow) KsPortTag;
    if (!p) return fail(ENOMEM);
    p->fd = fd;
    DecodeTermios(t, &p->dcb);
    p->output.bRts = p->output.bDtr = true;
    p->bCounters = ioctl(fd, TIOCGICOUNT, &p->counters) == 0;
    return p;
}

bool CloseCommPort(HPORT hPort) {
    if (!PortValid(hPort)) return false;
    if (hPort->hEvent) ClearEventSource(hPort->hEvent);
    // Closing waits for the driver's queue to drain, for half a minute on a line held by
    // XOFF; whoever closes has given up on what is still queued. A failed flush (the device
    // is gone) leaves nothing to drain.
    ioctl(hPort->fd, TCFLSH, TCOFLUSH);
    int rc = close(hPort->fd);
    int nError = errno;
    delete hPort;
    errno = nError;
    return rc == 0;
}

bool GetCommState(HPORT hPort, DCB* pDcb) {
    if (!PortValid(hPort)) return false;
    std::lock_guard<std::mutex> lock(hPort->mutex);
    *pDcb = hPort->dcb;
    return true;
}

bool SetCommState(HPORT hPort, const DCB* pDcb) {
    if (!PortValid(hPort)) return false;
    const DCB& d = *pDcb;
    if (d.BaudRate == 0 || d.ByteSize < 5 || d.ByteSize > 8 || d.Parity > SPACEPARITY ||
        d.StopBits > TWOSTOPBITS || (d.StopBits == ONE5STOPBITS && d.ByteSize != 5)) {
        errno = EINVAL;
        return false;
    }
    std::lock_guard<std::mutex> lock(hPort->mutex);
    if (hPort->bLost) {
        errno = ERROR_OPERATION_ABORTED;
        return false;
    }
    termios2 old{};
    if (ioctl(hPort->fd, TCGETS2, &old) < 0) return FailLocked(hPort);
    termios2 t = old;
    MakeRaw(&t);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | CIBAUD);
    t.c_cflag |= kSizes[d.ByteSize - 5] | BOTHER;
    switch (d.Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (d.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    // Linux couples CTS flow and RTS handshake in one flag.
    if (d.fOutxCtsFlow || d.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
    if (d.fOutX) t.c_iflag |= IXON;
    if (d.fInX) t.c_iflag |= IXOFF;
    if (d.fParity && d.Parity != NOPARITY) t.c_iflag |= INPCK;
    t.c_cc[VSTART] = static_cast<cc_t>(d.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(d.XoffChar);
    t.c_ispeed = t.c_ospeed = d.BaudRate;
    if (ioctl(hPort->fd, TCSETS2, &t) < 0) return FailLocked(hPort);
    // Drivers round a rate they cannot make to the nearest they can: more than 3 % off
    // counts as refused, as it would garble the line.
    termios2 now{};
    if (ioctl(hPort->fd, TCGETS2, &now) < 0) return FailLocked(hPort);
    long nDiff = static_cast<long>(now.c_ospeed) - static_cast<long>(d.BaudRate);
    if (std::labs(nDiff) * 100 > 3L * d.BaudRate) {
        ioctl(hPort->fd, TCSETS2, &old);
        errno = EINVAL;
        return false;
    }
    bool bToggle = d.fRtsControl == RTS_CONTROL_TOGGLE;
    if (bToggle || hPort->bRs485) {
        serial_rs485 rs{};
        if (bToggle) rs.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
        if (ioctl(hPort->fd, TIOCSRS485, &rs) < 0) {
            int nError = errno;
            ioctl(hPort->fd, TCSETS2, &old);
            errno = nError;
            return FailLocked(hPort);
        }
        hPort->bRs485 = bToggle;
    }
    if (d.fDtrControl != DTR_CONTROL_DISABLE || hPort->output.bDtr) {
        bool bDtr = d.fDtrControl != DTR_CONTROL_DISABLE;
        if (!SetModemLineLocked(hPort, TIOCM_DTR, bDtr)) return FailLocked(hPort);
        hPort->output.bDtr = bDtr;
    }
    if (d.fRtsControl == RTS_CONTROL_ENABLE || d.fRtsControl == RTS_CONTROL_DISABLE) {
        bool bRts = d.fRtsControl == RTS_CONTROL_ENABLE;
        if (!SetModemLineLocked(hPort, TIOCM_RTS, bRts)) return FailLocked(hPort);
        hPort->output.bRts = bRts;
    }
    hPort->dcb = d;
    return true;
}

bool GetCommTimeouts(HPORT hPort, COMMTIMEOUTS* pTimeouts) {
    if (!PortValid(hPort)) return false;
    std::lock_guard<std::mutex> lock(hPort->mutex);
    *pTimeouts = hPort->timeouts;
    return true;
}

bool SetCommTimeouts(HPORT hPort, const COMMTIMEOUTS* pTimeouts) {
    if (!PortValid(hPort)) return false;
    std::lock_guard<std::mutex> lock(hPort->mutex);
    hPort->timeouts = *pTimeouts;
    return true;
}

bool SetupComm(HPORT hPort, DWORD dwInQueue, DWORD dwOutQueue) {
    if (!PortValid(hPort)) return false;
    std::lock_guard<std::mutex> reading(hPort->readMutex);
    std::lock_guard<std::mutex> lock(hPort->mutex);
    if (hPort->inQueue.Size() == 0)
        hPort->inQueue.Reserve(dwInQueue ? std::max<std::size_t>(dwInQueue, kReadAheadBytes) : 0);
    hPort->dwInQueue = dwInQueue;
    hPort->dwOutQueue = dwOutQueue;
    return true;
}

bool ClearCommError(HPORT hPort, DWORD* pdwErrors, COMSTAT* pStat) {
    if (!PortValid(hPort)) return false;
    // A tty counts at most 4 KiB as readable; the queue shows what a driver would hold.
    // With a wait bound, the waiting thread keeps it filled.
    bool bReader;
    {
        std::lock_guard<std::mutex> lock(hPort->mutex);
        bReader = ReadsAheadLocked(hPort);
    }
    if (!bReader) ReadAhead(hPort, false);
    std::lock_guard<std::mutex> lock(hPort->mutex);
    if (hPort->bLost || !PushWriteLocked(hPort) || !ReadCountersLocked(hPort)) {
        LoseLocked(hPort);
        errno = ERROR_OPERATION_ABORTED;
        return false;
    }
    int nIn = 0;
    int nOut = 0;
    // The queue's size bounds the count, as a driver's queue would: a full queue needs no
    // look at the tty, nor does a queue the waiting thread fills (a read takes queued bytes
    // only), and an output queue seen empty stays so until the next write.
    bool bInKnown = bReader || (hPort->dwInQueue && hPort->inQueue.Size() >= hPort->dwInQueue);
    if ((!bInKnown && ioctl(hPort->fd, FIONREAD, &nIn) < 0) ||
        (!hPort->bOutEmpty && ioctl(hPort->fd, TIOCOUTQ, &nOut) < 0))
        return FailLocked(hPort);
    if (nOut == 0 && !hPort->cbWriteLeft) hPort->bOutEmpty = true;
    nIn += static_cast<int>(hPort->inQueue.Size());
    if (hPort->dwInQueue) nIn = std::min(nIn, static_cast<int>(hPort->dwInQueue));
    if (pdwErrors) *pdwErrors = hPort->dwErrors;
    hPort->dwErrors = 0;
    if (pStat) {
        pStat->cbInQue = static_cast<DWORD>(nIn);
        pStat->cbOutQue = static_cast<DWORD>(nOut) + hPort->cbWriteLeft;
    }
    return true;
}

bool PurgeComm(HPORT hPort, DWORD dwFlags) {
    if (!PortValid(hPort)) return false;
    std::lock_guard<std::mutex> reading(hPort->readMutex);
    std::lock_guard<std::mutex> lock(hPort->mutex);
    if ((dwFlags & PURGE_TXABORT) && hPort->cbWriteLeft) {
        hPort->cbWriteLeft = 0;
        hPort->bWriteAborted = true;
    }
    if ((dwFlags & PURGE_TXCLEAR) && ioctl(hPort->fd, TCFLSH, TCOFLUSH) < 0)
        return FailLocked(hPort);
    if (dwFlags & PURGE_RXCLEAR) {
        hPort->inQueue.Clear();
        if (ioctl(hPort->fd, TCFLSH, TCIFLUSH) < 0) return FailLocked(hPort);
    }
    return true;
}

bool EscapeCommFunction(HPORT hPort, DWORD dwFunction) {
    if (!PortValid(hPort)) return false;
    std::lock_guard<std::mutex> lock(hPort->mutex);
    int nLine = 0;
    int rc;
    switch (dwFunction) {
    case SETXON:
        // TCOON alone restarts only output stopped by TCOOFF; stopping it that way first
        // makes the restart also lift the hold of a received XOFF.
        ++hPort->output.nXonReleases;
        rc = ioctl(hPort->fd, TCXONC, TCOOFF);
        if (rc == 0) rc = ioctl(hPort->fd, TCXONC, TCOON);
        break;
    case SETXOFF: rc = ioctl(hPort->fd, TCXONC, TCOOFF); break;
    case SETRTS:
    case CLRRTS:
        hPort->output.bRts = dwFunction == SETRTS;
        nLine = TIOCM_RTS;
        rc = ioctl(hPort->fd, dwFunction == SETRTS ? TIOCMBIS : TIOCMBIC, &nLine);
        break;
    case SETDTR:
    case CLRDTR:
        hPort->output.bDtr = dwFunction == SETDTR;
        nLine = TIOCM_DTR;
        rc = ioctl(hPort->fd, dwFunction == SETDTR ? TIOCMBIS : TIOCMBIC, &nLine);
        break;
    case SETBREAK:
    case CLRBREAK:
        hPort->output.bBreak = dwFunction == SETBREAK;
        rc = ioctl(hPort->fd, dwFunction == SETBREAK ? TIOCSBRK : TIOCCBRK);
        break;
    default: errno = EINVAL; return false;
    }
    if (rc == 0) return true;
    if (errno == EINVAL) errno = ERROR_INVALID_FUNCTION;
    return FailLocked(hPort);
}

bool GetCommModemStatus(HPORT hPort, DWORD* pdwStatus) {
    if (!PortValid(hPort)) return false;
    std::lock_guard<std::mutex> lock(hPort->mutex);
    int nLines = 0;
    if (ioctl(hPort->fd, TIOCMGET, &nLines) < 0) {
        if (errno == EINVAL) errno = ERROR_INVALID_FUNCTION;
        return FailLocked(hPort);
    }
    *pdwStatus = ((nLines & TIOCM_CTS) ? MS_CTS_ON : 0) | ((nLines & TIOCM_DSR) ? MS_DSR_ON : 0) |
                 ((nLines & TIOCM_RI) ? MS_RING_ON : 0) | ((nLines & TIOCM_CD) ? MS_RLSD_ON : 0);
    return true;
}

bool GetCommOutputState(HPORT hPort, CommOutputState* pState) {
    if (!PortValid(hPort)) return false;
    std::lock_guard<std::mutex> lock(hPort->mutex);
    *pState = hPort->output;
    return true;
}

bool ReadFile(HPORT hPort, void* pBuf, DWORD cbWant, DWORD* pcbRead) {
    *pcbRead = 0;
    if (!PortValid(hPort)) return false;
    auto* pb = static_cast<char*>(pBuf);
    HEVENT hRefill = nullptr;
    ssize_t n = 0;
    bool bNull;
    bool bReader;
    {
        std::lock_guard<std::mutex> lock(hPort->mutex);
        if (hPort->bLost) {
            errno = ERROR_OPERATION_ABORTED;
            return false;
        }
        if (cbWant == 0) return true;
        if (hPort->dwInQueue) cbWant = std::min(cbWant, hPort->dwInQueue);
        bNull = hPort->dcb.fNull;
        // Queued bytes first; what the tty holds beyond them waits for the next read.
        n = static_cast<ssize_t>(TakeQueuedLocked(hPort, pb, cbWant, &hRefill));
        bReader = ReadsAheadLocked(hPort);
    }
    if (n == 0 && !bReader) {
        std::lock_guard<std::mutex> reading(hPort->readMutex);
        std::lock_guard<std::mutex> lock(hPort->mutex);
        // A read-ahead that was running may have queued bytes meanwhile.
        n = static_cast<ssize_t>(TakeQueuedLocked(hPort, pb, cbWant, &hRefill));
        if (n == 0) {
            do {
                n = read(hPort->fd, pBuf, cbWant);
            } while (n < 0 && errno == EINTR);
            if (n < 0) return errno == EAGAIN ? true : FailLocked(hPort);
            if (n == 0) {
                LoseLocked(hPort);
                errno = ERROR_OPERATION_ABORTED;
                return false;
            }
        }
    }
    if (bNull && std::memchr(pb, '\0', static_cast<std::size_t>(n)))
        n = std::remove(pb, pb + n, '\0') - pb;
    *pcbRead = static_cast<DWORD>(n);
    if (hRefill) KickEventSource(hRefill);
    return true;
}

bool WriteFile(HPORT hPort, const void* pData, DWORD cbData, DWORD* pcbWritten) {
    *pcbWritten = 0;
    if (!PortValid(hPort)) return false;
    HEVENT hEvent;
    {
        std::lock_guard<std::mutex> lock(hPort->mutex);
        if (hPort->bLost) {
            errno = ERROR_OPERATION_ABORTED;
            return false;
        }
        if (hPort->cbWriteLeft) {
            errno = ERROR_BUSY;
            return false;
        }
        hPort->pWrite = static_cast<const char*>(pData);
        hPort->cbWriteLeft = cbData;
        hPort->cbWriteDone = 0;
        hPort->bWriteAborted = false;
        if (!PushWriteLocked(hPort)) {
            errno = ERROR_OPERATION_ABORTED;
            return false;
        }
        *pcbWritten = hPort->cbWriteDone;
        hEvent = hPort->hEvent;
    }
    // A pending wait now also has to see the driver take the rest, and the transmit-empty
    // event is due also after a write the driver took at once.
    if (hEvent) KickEventSource(hEvent);
    if (*pcbWritten == cbData) return true;
    errno = ERROR_IO_PENDING;
    return false;
}

bool GetWriteResult(HPORT hPort, DWORD* pcbWritten) {
    if (!PortValid(hPort)) return false;
    std::lock_guard<std::mutex> lock(hPort->mutex);
    PushWriteLocked(hPort);
    *pcbWritten = hPort->cbWriteDone;
    if (hPort->bWriteAborted) {
        errno = ERROR_OPERATION_ABORTED;
        return false;
    }
    if (hPort->cbWriteLeft) {
        errno = ERROR_IO_INCOMPLETE;
        return false;
    }
    return true;
}

bool SetCommMask(HPORT hPort, DWORD dwMask) {
    if (!PortValid(hPort)) return false;
    HEVENT hEvent;
    {
        std::lock_guard<std::mutex> lock(hPort->mutex);
        hPort->dwMask = dwMask;
        hPort->bWaitArmed = false;
        hPort->dwWaitResult = 0;
        hEvent = hPort->hEvent;
    }
    if (hEvent) KickEventSource(hEvent);
    return true;
}

bool WaitCommEvent(HPORT hPort, HEVENT hEvent, DWORD* pdwEvtMask) {
    *pdwEvtMask = 0;
    if (!PortValid(hPort)) return false;
    HEVENT hOld;
    {
        std::lock_guard<std::mutex> lock(hPort->mutex);
        hOld = hPort->hEvent;
    }
    if (hOld != hEvent) {
        if (hOld) ClearEventSource(hOld);
        SetEventSource(hEvent, PortStep, hPort);
        std::lock_guard<std::mutex> lock(hPort->mutex);
        hPort->hEvent = hEvent;
    }
    bool bLost;
    {
        std::lock_guard<std::mutex> lock(hPort->mutex);
        LineState state;
        bLost = !CheckLocked(hPort, &state);
        if (bLost) LoseLocked(hPort);
        hPort->dwWaitResult = state.dwFired;
        hPort->bWaitArmed = !bLost && !state.dwFired;
        hPort->tHeldSince = {};
        if (state.dwFired) {
            hPort->tLastDone = std::chrono::steady_clock::now();
            *pdwEvtMask = state.dwFired;
            return true;
        }
    }
    // A vanished device completes the wait at once, as the system would.
    if (bLost)
        SetEvent(hEvent);
    else
        KickEventSource(hEvent);
    errno = ERROR_IO_PENDING;
    return false;
}

bool GetCommEventResult(HPORT hPort, DWORD* pdwEvtMask) {
    *pdwEvtMask = 0;
    if (!PortValid(hPort)) return false;
    std::lock_guard<std::mutex> lock(hPort->mutex);
    if (hPort->bLost) {
        errno = ERROR_OPERATION_ABORTED;
        return false;
    }
    if (hPort->bWaitArmed) {
        errno = ERROR_IO_INCOMPLETE;
        return false;
    }
    *pdwEvtMask = hPort->dwWaitResult;
    return true;
}

bool PortDeviceGroup(const char* szName, char* szGroup, std::size_t cbGroup) {
    char szPath[4096];
    struct stat st {};
    if (!PortDevicePath(szName, szPath, sizeof szPath) || stat(szPath, &st) < 0) return false;
    std::vector<char> buf(16384);
    group gr{};
    group* pResult = nullptr;
    if (getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &pResult) != 0 || !pResult) return false;
    int n = std::snprintf(szGroup, cbGroup, "%s", gr.gr_name);
    return n > 0 && static_cast<std::size_t>(n) < cbGroup;
}

bool PortDevicePresent(const char* szName) {
    char szPath[4096];
    struct stat st {};
    return PortDevicePath(szName, szPath, sizeof szPath) && stat(szPath, &st) == 0 &&
           S_ISCHR(st.st_mode);
}
