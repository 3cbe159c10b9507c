/*
 * Runs non-blocking IPv4 TCP sockets on the Qt event loop and reports their readiness as window
 * messages with Winsock error numbers. Each socket has a SocketState in g_sockets; the Sock calls
 * change its flags, and Update then turns the notifiers on or off to match. A notifier leads to
 * OnReadable or OnWritable, which clears the flag and posts one message, and a later receive,
 * accept or blocked send sets the flag again. The table has no lock, so socket calls and the event
 * loop belong on one thread. Name look-ups run on detached threads and return through an event to
 * LookupSink.
 */
#include "platform/socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include "platform/window.h"

namespace {

constexpr int WSAENOTSOCK = 10038;
constexpr int WSANOTINITIALISED = 10093;

// Kept for each thread and written only by Fail; a call that succeeds leaves the old value in
// place.
thread_local int t_nLastError = 0;

struct ErrnoMapping {
    int nErrno;
    int nWsa;
};
// The Winsock number of each errno a socket call can give.
constexpr ErrnoMapping kErrnoMap[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},
    {EPERM, 10013},        {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},       {ENFILE, 10024},          {EAGAIN, 10035},
    {EINPROGRESS, 10036},  {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},   {EPIPE, 10054},           {ENOBUFS, 10055},
    {ENOMEM, 10055},       {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
    {EUSERS, 10068},       {EDQUOT, 10069},          {ESTALE, 10070},
    {EREMOTE, 10071},
};

// Several errno values can share a number: ECONNRESET and EPIPE both give 10054. Zero stays zero,
// since FD_CONNECT carries the result of a successful connect through here too.
int WsaErrorOf(int nErrno) {
    if (nErrno == 0) return 0;
    if (nErrno == EWOULDBLOCK) nErrno = EAGAIN;
    for (const ErrnoMapping& m : kErrnoMap)
        if (m.nErrno == nErrno) return m.nWsa;
    // Not a socket error at all; the caller shows it as an unknown code.
    return nErrno;
}

// Records the error and gives the failure value, so a caller can do both in its return statement.
int Fail(int nWsa) {
    t_nLastError = nWsa;
    return SOCKET_ERROR;
}
int FailErrno() {
    return Fail(WsaErrorOf(errno));
}

// Port and address are copied without swapping, so both must already be in network byte order.
sockaddr_in ToSystem(const SOCKADDR_IN* p) {
    sockaddr_in sin{};
    sin.sin_family = static_cast<sa_family_t>(p->sin_family);
    sin.sin_port = p->sin_port;
    sin.sin_addr.s_addr = p->sin_addr;
    return sin;
}

// What the layer knows about one of its sockets: the chosen notification and which
// events are owed, so that each readiness becomes exactly one message.
struct SocketState {
    SOCKET s = INVALID_SOCKET;
    HWND hWnd = nullptr;
    UINT uMsg = 0;
    int nEvents = 0;
    bool bListening = false;
    bool bConnectPending = false;
    bool bConnected = false;
    bool bReadArmed = true;   // FD_READ may be posted (cleared when posted, set by recv)
    bool bWriteArmed = true;  // FD_WRITE is owed (after connect or a would-block)
    bool bAcceptArmed = true; // FD_ACCEPT may be posted (set by accept)
    bool bCloseSeen = false;  // FD_CLOSE or a failed connect: no more events
    std::vector<char> unsent; // the rest of a send the system took only in part
    int nUnsentError = 0;     // error met while completing it, reported by the next send
    std::unique_ptr<QSocketNotifier> pReadNotifier;
    std::unique_ptr<QSocketNotifier> pWriteNotifier;
};

// Owns the states. The map holds pointers, so a SocketState stays where it is when other sockets
// are added, until SockClose erases it.
std::unordered_map<SOCKET, std::unique_ptr<SocketState>> g_sockets;

SocketState* FindState(SOCKET s) {
    auto it = g_sockets.find(s);
    return it == g_sockets.end() ? nullptr : it->second.get();
}

// The socket goes in wParam, the event in the low word of lParam and the error in the high word.
// Without a window, or for an event not selected, nothing is posted, though the caller has changed
// its flags all the same.
void Post(SocketState* st, int nEvent, int nError) {
    if (st->hWnd && (st->nEvents & nEvent))
        PostMessage(st->hWnd, st->uMsg, static_cast<WPARAM>(st->s),
                    MAKELPARAM(static_cast<unsigned>(nEvent), static_cast<unsigned>(nError)));
}

void OnReadable(SOCKET s);
void OnWritable(SOCKET s);

void SetNotifier(std::unique_ptr<QSocketNotifier>& p, SOCKET s, QSocketNotifier::Type type,
                 bool bOn) {
    if (!bOn) {
        if (p) p->setEnabled(false);
        return;
    }
    // Windowless tools have no event loop to watch sockets with.
    if (!QCoreApplication::instance()) return;
    if (!p) {
        // Made on first use and afterwards only switched. The handler captures the descriptor, not
        // the state, and looks it up again, so it never holds a pointer to an erased state.
        p = std::make_unique<QSocketNotifier>(s, type);
        if (type == QSocketNotifier::Read)
            QObject::connect(p.get(), &QSocketNotifier::activated, [s] { OnReadable(s); });
        else
            QObject::connect(p.get(), &QSocketNotifier::activated, [s] { OnWritable(s); });
    }
    p->setEnabled(true);
}

// Watches exactly the readiness that would produce an owed message; the notifiers are
// level-triggered, so anything else would fire again on every loop pass.
void Update(SocketState* st) {
    bool bSelected = st->hWnd && st->nEvents;
    bool bRead = false;
    bool bWrite = false;
    if (st->bListening) {
        bRead = bSelected && (st->nEvents & FD_ACCEPT) && st->bAcceptArmed;
    } else {
        // FD_CLOSE needs read readiness as well, because the end of the stream shows up as
        // readable. While an FD_READ is unanswered the socket is not watched, so a close is
        // noticed only after the next SockRecv.
        bRead = bSelected && st->bConnected && !st->bCloseSeen && st->bReadArmed &&
                (st->nEvents & (FD_READ | FD_CLOSE));
        // Unsent bytes are watched for even without a window or selected events, because they were
        // already reported to the caller as sent.
        bWrite =
            !st->unsent.empty() ||
            (bSelected && (st->bConnectPending || (st->bConnected && !st->bCloseSeen &&
                                                   st->bWriteArmed && (st->nEvents & FD_WRITE))));
    }
    SetNotifier(st->pReadNotifier, st->s, QSocketNotifier::Read, bRead);
    SetNotifier(st->pWriteNotifier, st->s, QSocketNotifier::Write, bWrite);
}

void OnReadable(SOCKET s) {
    SocketState* st = FindState(s);
    if (!st) return;
    if (st->bListening) {
        // The waiting connection keeps the socket readable, so without this the notifier would
        // post again on every pass until SockAccept takes it.
        st->bAcceptArmed = false;
        Post(st, FD_ACCEPT, 0);
        Update(st);
        return;
    }
    char c;
    // Peeking tells data from the end of the stream without taking the byte from the program. The
    // result is 0 only once all queued data has been read, so FD_CLOSE comes after the last
    // FD_READ. A would-block or an interruption changes nothing, and the notifier stays on.
    ssize_t n = recv(s, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        st->bReadArmed = false;
        Post(st, FD_READ, 0);
    } else if (n == 0) {
        st->bCloseSeen = true;
        Post(st, FD_CLOSE, 0);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        st->bCloseSeen = true;
        Post(st, FD_CLOSE, WsaErrorOf(errno));
    }
    Update(st);
}

// Sends until the rest is gone or the system takes no more. With 1000 bytes left and 600 taken,
// 400 stay for the next round; a would-block leaves them for OnWritable. A hard error drops the
// rest, which also ends the loop, and is kept for the next SockSend.
void SendUnsent(SocketState* st) {
    while (!st->unsent.empty()) {
        ssize_t n = send(st->s, st->unsent.data(), st->unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            st->unsent.erase(st->unsent.begin(), st->unsent.begin() + n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else if (errno != EINTR) {
            st->nUnsentError = WsaErrorOf(errno);
            st->unsent.clear();
        }
    }
}

void OnWritable(SOCKET s) {
    SocketState* st = FindState(s);
    if (!st) return;
    if (st->bConnectPending) {
        int nError = 0;
        socklen_t nLen = sizeof nError;
        // A non-blocking connect signals its end by becoming writable, whether it worked or not;
        // SO_ERROR holds the outcome.
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &nError, &nLen) != 0) nError = errno;
        st->bConnectPending = false;
        if (nError == 0)
            st->bConnected = true;
        else
            st->bCloseSeen = true;
        Post(st, FD_CONNECT, WsaErrorOf(nError));
        // After a success bWriteArmed is normally still set, so the write notifier stays on if
        // FD_WRITE is selected, and that message follows on a later pass.
        Update(st);
        return;
    }
    SendUnsent(st);
    // FD_WRITE waits until the older bytes are gone; otherwise the program would send again and
    // meet another would-block.
    if (st->unsent.empty() && st->bWriteArmed && st->bConnected) {
        st->bWriteArmed = false;
        Post(st, FD_WRITE, 0);
    }
    Update(st);
}

// Reverse look-ups: the worker hands its result to the main thread through this object,
// which lives as long as the application object does.
constexpr QEvent::Type LOOKUP_DONE = static_cast<QEvent::Type>(QEvent::User + 2);

// The worker puts the name in sName and never touches szBuf, which is filled on the sink's thread
// after the window has been checked.
struct Lookup {
    HWND hWnd;
    UINT uMsg;
    int nTask;
    std::uint32_t dwAddress;
    char* szBuf;
    int cbBuf;
    std::string sName;
    int nError = 0;
};

// Owns the look-up, so it is freed with the event, even when Qt discards the event undelivered.
class LookupDone : public QEvent {
  public:
    explicit LookupDone(std::unique_ptr<Lookup> p) : QEvent(LOOKUP_DONE), pLookup(std::move(p)) {}
    std::unique_ptr<Lookup> pLookup;
};

class LookupSink;
// Guards g_pSink, so that the sink cannot go away between a worker's null check and its postEvent.
std::mutex g_sinkLock;
LookupSink* g_pSink = nullptr;
int g_nNextTask = 1;

class LookupSink : public QObject {
  public:
    using QObject::QObject;
    ~LookupSink() override {
        std::lock_guard<std::mutex> lock(g_sinkLock);
        g_pSink = nullptr;
    }
    bool event(QEvent* e) override {
        if (e->type() != LOOKUP_DONE) return QObject::event(e);
        Lookup* p = static_cast<LookupDone*>(e)->pLookup.get();
        // The buffer belongs to the window's owner: it is only touched while the window lives.
        if (!IsWindow(p->hWnd)) return true;
        if (p->cbBuf > 0) {
            // One byte is kept for the terminator. With cbBuf 8, "localhost" is cut to "localho",
            // and nNeeded below is 10, which tells the window how large a buffer would have done.
            std::size_t n = std::min(p->sName.size(), static_cast<std::size_t>(p->cbBuf - 1));
            std::memcpy(p->szBuf, p->sName.data(), n);
            p->szBuf[n] = 0;
        }
        // The size shares lParam with the error and has only 16 bits, hence the cap. A failed
        // look-up has an empty name, giving size 1 and a nonzero error.
        std::size_t nNeeded = std::min<std::size_t>(p->sName.size() + 1, 0xFFFF);
        SendMessage(p->hWnd, p->uMsg, static_cast<WPARAM>(p->nTask),
                    MAKELPARAM(static_cast<unsigned>(nNeeded), static_cast<unsigned>(p->nError)));
        return true;
    }
};

// Must run straight after the look-up call, because EAI_SYSTEM means that the reason is still in
// errno.
int WsaErrorOfLookup(int nEai) {
    switch (nEai) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_NODATA: return WSANO_DATA;
    case EAI_MEMORY: return WSAENOBUFS;
    case EAI_SYSTEM: return WsaErrorOf(errno);
    default: return WSANO_RECOVERY;
    }
}

// Takes ownership of pLookup. NI_NAMEREQD makes an address without a name an error instead of
// returning its digits as text.
void LookupWorker(Lookup* pLookup) {
    std::unique_ptr<Lookup> p(pLookup);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = p->dwAddress;
    char szHost[NI_MAXHOST];
    int rc = getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, szHost, sizeof szHost,
                         nullptr, 0, NI_NAMEREQD);
    p->nError = WsaErrorOfLookup(rc);
    if (rc == 0) p->sName = szHost;
    // Held across postEvent, so the sink's destructor has to wait. If the sink is already gone,
    // the result is freed here.
    std::lock_guard<std::mutex> lock(g_sinkLock);
    if (g_pSink) QCoreApplication::postEvent(g_pSink, new LookupDone(std::move(p)));
}

} // namespace

// Shows only that the system can create an IPv4 TCP socket, not that any link is up.
bool SockNetworkPresent() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int SockLastError() {
    return t_nLastError;
}

// The new socket has no window yet, so it posts nothing until SockSelect is called.
SOCKET SockCreate() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return FailErrno();
    auto st = std::make_unique<SocketState>();
    st->s = fd;
    g_sockets[fd] = std::move(st);
    return fd;
}

int SockConnect(SOCKET s, const SOCKADDR_IN* pAddress) {
    SocketState* st = FindState(s);
    if (!st) return Fail(WSAENOTSOCK);
    sockaddr_in sin = ToSystem(pAddress);
    if (connect(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0) {
        st->bConnected = true;
        // A connect that finishes at once is announced by message too, so the program can handle
        // both cases in one place.
        Post(st, FD_CONNECT, 0);
        Update(st);
        return 0;
    }
    // EINPROGRESS is taken out before the error table, which would turn it into 10036; callers get
    // WSAEWOULDBLOCK and learn the outcome from FD_CONNECT in OnWritable.
    if (errno != EINPROGRESS) return FailErrno();
    st->bConnectPending = true;
    Update(st);
    return Fail(WSAEWOULDBLOCK);
}

int SockBind(SOCKET s, const SOCKADDR_IN* pAddress) {
    // A port whose last connection is still in TIME_WAIT can be bound again at once, as
    // the program expects when its server listens anew after a client left.
    int nOn = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn) != 0) return FailErrno();
    sockaddr_in sin = ToSystem(pAddress);
    if (bind(s, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0) return FailErrno();
    return 0;
}

int SockListen(SOCKET s, int nBacklog) {
    SocketState* st = FindState(s);
    if (!st) return Fail(WSAENOTSOCK);
    if (listen(s, nBacklog) != 0) return FailErrno();
    // From here on Update watches for FD_ACCEPT only, and readable means a waiting connection.
    st->bListening = true;
    Update(st);
    return 0;
}

SOCKET SockAccept(SOCKET s, SOCKADDR_IN* pAddress, int* pnLength) {
    SocketState* st = FindState(s);
    if (!st) return Fail(WSAENOTSOCK);
    // Armed before the accept, so a failed one also allows the next FD_ACCEPT. If three clients
    // wait, each call takes one and the still readable socket brings another message on a later
    // pass.
    st->bAcceptArmed = true;
    Update(st);
    sockaddr_in sin{};
    socklen_t nLen = sizeof sin;
    int fd = accept4(s, reinterpret_cast<sockaddr*>(&sin), &nLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return FailErrno();
    if (pAddress) {
        *pAddress = SOCKADDR_IN{};
        pAddress->sin_family = sin.sin_family;
        pAddress->sin_port = sin.sin_port;
        pAddress->sin_addr = sin.sin_addr.s_addr;
    }
    // Output only; the length passed in is not looked at.
    if (pnLength) *pnLength = sizeof(SOCKADDR_IN);
    auto stNew = std::make_unique<SocketState>();
    stNew->s = fd;
    // Connected from the start, but the listener's window and events are not passed on; SockSelect
    // must be called for the new socket.
    stNew->bConnected = true;
    g_sockets[fd] = std::move(stNew);
    return fd;
}

int SockRecv(SOCKET s, char* pBuffer, int nLength) {
    SocketState* st = FindState(s);
    if (!st) return Fail(WSAENOTSOCK);
    ssize_t n = recv(s, pBuffer, static_cast<std::size_t>(nLength), MSG_DONTWAIT);
    // Saved at once, because the calls below can overwrite errno.
    int nErrno = errno;
    // A full buffer usually leaves more behind: its FD_READ goes out at once, as the
    // system's own would, rather than after another look of the event loop.
    int nLeft = 0;
    // With 3000 bytes queued and a buffer of 1024, 1976 remain, so FD_READ is posted here and the
    // flag cleared to keep the notifier from posting a second one. In the other cases the flag is
    // set, and the notifier reports whatever comes next, the peer's close included.
    if (n == nLength && n > 0 && st->hWnd && (st->nEvents & FD_READ) && !st->bCloseSeen &&
        ioctl(s, FIONREAD, &nLeft) == 0 && nLeft > 0) {
        st->bReadArmed = false;
        Post(st, FD_READ, 0);
    } else {
        st->bReadArmed = true;
    }
    Update(st);
    if (n < 0) return Fail(WsaErrorOf(nErrno));
    return static_cast<int>(n);
}

int SockSend(SOCKET s, const char* pData, int nLength) {
    SocketState* st = FindState(s);
    if (!st) return Fail(WSAENOTSOCK);
    // An error met while finishing an earlier send is reported once, and the data of this call is
    // not sent.
    if (st->nUnsentError) {
        int nError = st->nUnsentError;
        st->nUnsentError = 0;
        return Fail(nError);
    }
    // Older bytes must leave first to keep the stream in order. If some remain, the new data is
    // refused as a whole and FD_WRITE is owed.
    if (!st->unsent.empty()) SendUnsent(st);
    if (!st->unsent.empty()) {
        st->bWriteArmed = true;
        Update(st);
        return Fail(WSAEWOULDBLOCK);
    }
    ssize_t n;
    do {
        n = send(s, pData, static_cast<std::size_t>(nLength), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        int nErrno = errno;
        if (nErrno == EAGAIN || nErrno == EWOULDBLOCK) {
            // Arming comes before Update, which otherwise would not watch for the room that
            // FD_WRITE announces.
            st->bWriteArmed = true;
            Update(st);
        }
        return Fail(WsaErrorOf(nErrno));
    }
    // Without an event loop nothing could finish the rest, so the caller gets the count.
    if (n < nLength && QCoreApplication::instance()) {
        // If the system takes 6000 of 10000 bytes, the other 4000 are copied and 10000 is
        // returned, so the caller may reuse its buffer and must not send the rest again.
        st->unsent.assign(pData + n, pData + nLength);
        Update(st);
        return nLength;
    }
    return static_cast<int>(n);
}

int SockClose(SOCKET s) {
    // Destroys the notifiers while the descriptor is still open; after the close the system may
    // give the same number to a new socket.
    g_sockets.erase(s);
    if (close(s) != 0) return FailErrno();
    return 0;
}

int SockGetLocalAddress(SOCKET s, SOCKADDR_IN* pAddress) {
    sockaddr_in sin{};
    socklen_t nLen = sizeof sin;
    // After a bind to port 0 this gives the port the system chose.
    if (getsockname(s, reinterpret_cast<sockaddr*>(&sin), &nLen) != 0) return FailErrno();
    *pAddress = SOCKADDR_IN{};
    pAddress->sin_family = sin.sin_family;
    pAddress->sin_port = sin.sin_port;
    pAddress->sin_addr = sin.sin_addr.s_addr;
    return 0;
}

// Replaces the earlier selection and arms everything again, so a condition that already holds is
// reported anew: data waiting now brings an FD_READ on a later pass. A null window or no events
// stops the messages, but unsent bytes still go out.
int SockSelect(SOCKET s, HWND hWnd, UINT uMsg, int nEvents) {
    SocketState* st = FindState(s);
    if (!st) return Fail(WSAENOTSOCK);
    st->hWnd = hWnd;
    st->uMsg = uMsg;
    st->nEvents = nEvents;
    st->bReadArmed = true;
    st->bWriteArmed = true;
    st->bAcceptArmed = true;
    Update(st);
    return 0;
}

int SockSetLinger(SOCKET s, bool bOn, int nSeconds) {
    // On with zero seconds makes the close reset the connection instead of ending it in order.
    linger l{bOn ? 1 : 0, nSeconds};
    if (setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return FailErrno();
    return 0;
}

int SockSetKeepAlive(SOCKET s, bool bOn) {
    int nOn = bOn ? 1 : 0;
    if (setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &nOn, sizeof nOn) != 0) return FailErrno();
    return 0;
}

int SockSetKeepAliveTimes(SOCKET s, int nIdleMs, int nIntervalMs) {
    // The system counts in whole seconds.
    int nIdle = std::max(1, nIdleMs / 1000);
    int nInterval = std::max(1, nIntervalMs / 1000);
    if (setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &nIdle, sizeof nIdle) != 0) return FailErrno();
    if (setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &nInterval, sizeof nInterval) != 0)
        return FailErrno();
    return 0;
}

int SockSetNoDelay(SOCKET s, bool bOn) {
    int nOn = bOn ? 1 : 0;
    // Turns off the gathering of small writes, trading more packets for less delay.
    if (setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof nOn) != 0) return FailErrno();
    return 0;
}

int SockSetReceiveBuffer(SOCKET s, int nBytes) {
    if (setsockopt(s, SOL_SOCKET, SO_RCVBUF, &nBytes, sizeof nBytes) != 0) return FailErrno();
    return 0;
}

// Expects network byte order. Sixteen bytes hold the longest address with its terminator; a
// smaller buffer that does not fit the text gives null, and the last error is not set.
const char* SockAddressText(std::uint32_t dwAddress, char* szBuf, int cbBuf) {
    if (cbBuf <= 0) return nullptr;
    in_addr a{};
    a.s_addr = dwAddress;
    return inet_ntop(AF_INET, &a, szBuf, static_cast<socklen_t>(cbBuf));
}

// Returns a task number from 1 up, or 0 on failure; the window finds the same number in wParam.
// The caller's buffer must stay valid until that message arrives or the window is gone.
int SockLookupName(HWND hWnd, UINT uMsg, std::uint32_t dwAddress, char* szBuf, int cbBuf) {
    if (!QCoreApplication::instance()) {
        Fail(WSANOTINITIALISED);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(g_sinkLock);
        // As a child of the application object the sink is deleted with it, and its destructor
        // clears the pointer.
        if (!g_pSink) g_pSink = new LookupSink(QCoreApplication::instance());
    }
    int nTask = g_nNextTask;
    // Wraps to 1, so a number is never negative and never the 0 that means failure.
    g_nNextTask = g_nNextTask == 0x7FFFFFFF ? 1 : g_nNextTask + 1;
    auto* p = new Lookup{hWnd, uMsg, nTask, dwAddress, szBuf, cbBuf, {}, 0};
    // Detached: a look-up may outlast its window, and its result is then dropped.
    try {
        std::thread(LookupWorker, p).detach();
    } catch (const std::system_error& e) {
        // The worker takes ownership only when it runs; no thread was started, so the look-up is
        // freed here.
        delete p;
        Fail(WsaErrorOf(e.code().value()));
        return 0;
    }
    return nTask;
}
