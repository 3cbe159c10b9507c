// Non-blocking IPv4 TCP sockets whose readiness reaches the owning window as messages, one
// per event, on the main thread and in order: wParam is the socket, the low word of lParam
// the event and the high word its error. Errors are reported with the Winsock numbers the
// program's logic compares and names (WSAEWOULDBLOCK 10035, WSAECONNREFUSED 10061, ...).
//
// Notification rules, once SockSelect has chosen window, message and events:
// - FD_CONNECT once per connect, with the connect's error.
// - FD_READ when data arrives; again only after the next SockRecv (it re-arms, and when
//   data is still waiting the next message follows).
// - FD_WRITE once the socket is connected, and again only when it has become writable
//   after a send that would block.
// - FD_CLOSE once, when the peer closed (error 0) or aborted (WSAECONNRESET).
// - FD_ACCEPT for each pending connection; SockAccept re-arms it.
// Selecting again re-arms FD_READ, FD_WRITE and FD_ACCEPT. An accepted socket starts
// without a selection. A send that the system takes only in part is completed by the
// layer itself: the caller sees the whole length taken, or WSAEWOULDBLOCK, never a part.
// Every call except SockLookupName belongs to the main thread.
#pragma once

#include <bit>
#include <cstdint>

#include "platform/wintypes.h"

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int FD_READ = 1;
constexpr int FD_WRITE = 2;
constexpr int FD_OOB = 4;
constexpr int FD_ACCEPT = 8;
constexpr int FD_CONNECT = 16;
constexpr int FD_CLOSE = 32;

constexpr int NET_AF_INET = 2;

// Error numbers of the program's socket vocabulary (the classic Winsock values).
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// An IPv4 socket address in the classic 16-byte layout; port and address in network order.
struct SOCKADDR_IN {
    std::uint16_t sin_family = NET_AF_INET;
    std::uint16_t sin_port = 0;
    std::uint32_t sin_addr = 0;
    std::uint8_t sin_zero[8] = {};
};
static_assert(sizeof(SOCKADDR_IN) == 16);

constexpr std::uint16_t HostToNet16(std::uint16_t v) {
    if constexpr (std::endian::native == std::endian::big) return v;
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
constexpr std::uint16_t NetToHost16(std::uint16_t v) {
    return HostToNet16(v);
}
constexpr std::uint32_t HostToNet32(std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big) return v;
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
constexpr std::uint32_t NetToHost32(std::uint32_t v) {
    return HostToNet32(v);
}

// Whether this system can make IPv4 TCP sockets at all.
bool SockNetworkPresent();
// The error of the calling thread's last failed call.
int SockLastError();

// A new non-blocking TCP socket, or INVALID_SOCKET.
SOCKET SockCreate();
// 0 when connected at once; SOCKET_ERROR with WSAEWOULDBLOCK while the connect is pending.
int SockConnect(SOCKET s, const SOCKADDR_IN* pAddress);
int SockBind(SOCKET s, const SOCKADDR_IN* pAddress);
int SockListen(SOCKET s, int nBacklog);
// The next pending connection with its peer address (*pnLength is set to 16), or
// INVALID_SOCKET (WSAEWOULDBLOCK when none is pending).
SOCKET SockAccept(SOCKET s, SOCKADDR_IN* pAddress, int* pnLength);
// Byte count, 0 when the peer has closed, or SOCKET_ERROR.
int SockRecv(SOCKET s, char* pBuffer, int nLength);
// nLength, or SOCKET_ERROR.
int SockSend(SOCKET s, const char* pData, int nLength);
int SockClose(SOCKET s);
int SockGetLocalAddress(SOCKET s, SOCKADDR_IN* pAddress);

// Chooses the window, message and events of the socket's notifications; nEvents 0 stops
// them. Messages already posted are still delivered.
int SockSelect(SOCKET s, HWND hWnd, UINT uMsg, int nEvents);

// SO_LINGER: with bOn and 0 seconds a close aborts the connection at once.
int SockSetLinger(SOCKET s, bool bOn, int nSeconds);
int SockSetKeepAlive(SOCKET s, bool bOn);
// Idle time before the first probe and the interval between probes, in milliseconds.
int SockSetKeepAliveTimes(SOCKET s, int nIdleMs, int nIntervalMs);
int SockSetNoDelay(SOCKET s, bool bOn);
int SockSetReceiveBuffer(SOCKET s, int nBytes);

// Dotted text of an address in network order; null when it does not fit.
const char* SockAddressText(std::uint32_t dwAddress, char* szBuf, int cbBuf);

// Starts the reverse lookup of an address (network order) in a worker. When it ends, and
// the window still exists, the host name (terminated, cut to cbBuf - 1) is in szBuf and
// uMsg arrives with wParam = the returned task number, lParam = (error << 16) | the
// length the name needs including its terminator. Returns the task number (> 0), or 0.
// szBuf must live as long as the window does.
int SockLookupName(HWND hWnd, UINT uMsg, std::uint32_t dwAddress, char* szBuf, int cbBuf);
