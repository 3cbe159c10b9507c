// The socket layer: every TCP operation of the program goes through these wrappers, which
// report failures in one uniform box naming the Winsock error. The layer owns no sockets;
// each terminal embeds three NetSocket records (Telnet, COM server listener and client).
//
// Every wrapper takes the owner window of its box, the record, a label that starts the
// error text and the quiet flag (the terminal's autostart index: nonzero shows no boxes).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/socket.h"
#include "platform/wintypes.h"

// Marks a socket message the program posted to itself to restart a stalled flow; it is
// never an error.
constexpr int NET_SELF_POSTED = 11100;

constexpr int NET_STATE_IDLE = 0;
constexpr int NET_STATE_CONNECTING = 1;
constexpr int NET_STATE_CONNECTED = 2;
constexpr int NET_STATE_CLOSING = 3; // the owning window is being destroyed: final

constexpr int NET_TEXT_LEN = 40;

struct NetSocket {
    SOCKET hSocket = INVALID_SOCKET;
    // Peer for connect, local address for bind, peer filled in by accept.
    SOCKADDR_IN sinAddress;
    int nAddressLength = 16;
    int nLastEvent = 0;
    int nLastError = 0;
    int bClosed = 1; // 0 once a connect or accept went through
    int nState = NET_STATE_IDLE;
    char szText[NET_TEXT_LEN] = {}; // "host:port" of the peer
    HWND hReconnectDialog = nullptr;
    int nReconnectCountdown = 0;
    // Bytes of one large read not yet handed on (from nReadPos to nReadLen); a new
    // connection drops them.
    std::unique_ptr<char[]> pReadBuffer;
    int nReadPos = 0;
    int nReadLen = 0;
};

// Decided once at start-up: 1 when the system offers IPv4 TCP sockets, else 0.
int LoadWinsock();

bool NetSocketIsOpen(const NetSocket* s);
// Dotted text of an address in network order, bounded by cbBuf; null when it fails.
const char* NetAddrToText(char* szBuf, int cbBuf, std::uint32_t dwAddress);
// The symbolic name of a covered Winsock error, or null.
const char* WsaErrorName(int nCode);
// Nothing for code 0; otherwise "Network - <label>" with the error's name, or with the
// number when it has none; exclamation icon, no caption of its own.
void ShowNetError(HWND hOwner, int nCode, const char* szLabel);

// The wrappers: 1 on success (or a pending would-block), 0 on failure. A create step that
// fails (connect, select, bind, listen) has already closed the socket.
int My_socket(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet);
int My_connect(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet);
int My_asyncselect(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet, UINT uMsg,
                   int nEvents);
int My_bind(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet);
// Backlog 0: one connection is enough for the COM server.
int My_listen(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet);
// Always 1; a state of NET_STATE_CLOSING is kept so that late messages stay ignored.
int My_closesocket(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet);
// 1 also when nothing is pending: the target's handle is then invalid.
int My_accept(HWND hOwner, NetSocket* pListener, NetSocket* pTarget, const char* szLabel,
              int nQuiet);
// My_recv and My_send run inside the receive and send steps: their boxes are posted and
// follow the step (PostMessageBox).
// Byte count; 0 when the peer closed or on would-block (*pnError = WSAEWOULDBLOCK);
// -1 on error (*pnError = its code).
int My_recv(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet, char* pBuffer, int nLength,
            int* pnError);
// Byte count; -1 on would-block (*pnError = WSAEWOULDBLOCK) or error (*pnError = code).
int My_send(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet, const char* pData,
            int nLength, int* pnError);
// Starts the reverse lookup of a 4-byte AF_INET address; uMsg arrives at hOwner with the
// host name in szBuf.
// host name in szBuf. It concerns no socket, so it takes no record.
int My_gethostbyaddr(HWND hOwner, const char* szLabel, int nQuiet, UINT uMsg, const void* pAddress,
                     int nLength, int nType, char* szBuf, int cbBuf);
