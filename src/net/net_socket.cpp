/*
 * Wraps the platform's socket calls so that each one updates a NetSocket record and reports
 * failure through a common error text. A client goes through My_socket and then My_connect, a
 * listener through My_socket, My_bind, My_listen and My_accept, with My_asyncselect asking for the
 * window messages. The record's bClosed and nState decide whether later messages still count. Most
 * wrappers show their box at once, while My_recv and My_send post theirs.
 */
#include "net/net_socket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "app/resources.h"
#include "platform/msgbox.h"

namespace {

// Pairs an error code with its name; the binary search in WsaErrorName needs the table in
// ascending order of code, so a new entry has to go in at its place.
struct WsaName {
    int nCode;
    const char* szName;
};
// Sorted by code.
constexpr WsaName kWsaNames[] = {
    {10004, "WSAEINTR"},           {10009, "WSAEBADF"},        {10013, "WSAEACCES"},
    {10014, "WSAEFAULT"},          {10022, "WSAEINVAL"},       {10024, "WSAEMFILE"},
    {10035, "WSAEWOULDBLOCK"},     {10036, "WSAEINPROGRESS"},  {10037, "WSAEALREADY"},
    {10038, "WSAENOTSOCK"},        {10039, "WSAEDESTADDRREQ"}, {10040, "WSAEMSGSIZE"},
    {10041, "WSAEPROTOTYPE"},      {10042, "WSAENOPROTOOPT"},  {10043, "WSAEPROTONOSUPPORT"},
    {10044, "WSAESOCKTNOSUPPORT"}, {10045, "WSAEOPNOTSUPP"},   {10046, "WSAEPFNOSUPPORT"},
    {10047, "WSAEAFNOSUPPORT"},    {10048, "WSAEADDRINUSE"},   {10049, "WSAEADDRNOTAVAIL"},
    {10050, "WSAENETDOWN"},        {10051, "WSAENETUNREACH"},  {10052, "WSAENETRESET"},
    {10053, "WSAECONNABORTED"},    {10054, "WSAECONNRESET"},   {10055, "WSAENOBUFS"},
    {10056, "WSAEISCONN"},         {10057, "WSAENOTCONN"},     {10058, "WSAESHUTDOWN"},
    {10059, "WSAETOOMANYREFS"},    {10060, "WSAETIMEDOUT"},    {10061, "WSAECONNREFUSED"},
    {10062, "WSAELOOP"},           {10063, "WSAENAMETOOLONG"}, {10064, "WSAEHOSTDOWN"},
    {10065, "WSAEHOSTUNREACH"},    {10066, "WSAENOTEMPTY"},    {10067, "WSAEPROCLIM"},
    {10068, "WSAEUSERS"},          {10069, "WSAEDQUOT"},       {10070, "WSAESTALE"},
    {10071, "WSAEREMOTE"},         {10091, "WSASYSNOTREADY"},  {10092, "WSAVERNOTSUPPORTED"},
    {10093, "WSANOTINITIALISED"},  {10101, "WSAEDISCON"},      {11001, "WSAHOST_NOT_FOUND"},
    {11002, "WSATRY_AGAIN"},       {11003, "WSANO_RECOVERY"},  {11004, "WSANO_DATA/WSANO_ADDRESS"},
};

// A known code has its name appended after the formatted label. For an unknown code the second
// format takes both the label and the number.
std::string NetErrorText(int nCode, const char* szLabel) {
    char szFormat[256];
    char szText[1024];
    if (const char* szName = WsaErrorName(nCode)) {
        LoadLocalizedString(61853, szFormat, sizeof szFormat);
        std::snprintf(szText, sizeof szText, szFormat, szLabel);
        return std::string(szText) + szName;
    }
    LoadLocalizedString(61854, szFormat, sizeof szFormat);
    std::snprintf(szText, sizeof szText, szFormat, szLabel, nCode);
    return szText;
}

void ShowLabelled(HWND hOwner, const char* szLabel, const char* szSuffix) {
    std::string sLabel = std::string(szLabel) + szSuffix;
    ShowNetError(hOwner, SockLastError(), sLabel.c_str());
}

// The send and receive steps run no box of their own: theirs follows the step.
void PostLabelled(HWND hOwner, const char* szLabel, const char* szSuffix) {
    // The error is fetched before anything else is called, since a later call could replace it.
    int nCode = SockLastError();
    if (nCode == 0) return;
    std::string sText = NetErrorText(nCode, (std::string(szLabel) + szSuffix).c_str());
    PostMessageBox(hOwner, sText.c_str(), nullptr, MB_ICONEXCLAMATION);
}

// A plain box: label and text with the exclamation icon and no caption.
void PostPlainBox(HWND hOwner, const char* szLabel, const char* szText) {
    std::string sText = std::string(szLabel) + szText;
    PostMessageBox(hOwner, sText.c_str(), nullptr, MB_ICONEXCLAMATION);
}

// After a failed create step the socket is of no further use.
void Discard(NetSocket* s) {
    // Leaves nState alone; My_connect is the one caller that also sets it back to idle.
    SockClose(s->hSocket);
    s->hSocket = INVALID_SOCKET;
    s->bClosed = 1;
}

} // namespace

int LoadWinsock() {
    return SockNetworkPresent() ? 1 : 0;
}

// A socket still connecting counts as open, because My_connect clears bClosed as soon as the
// attempt is under way. The closing state overrides bClosed.
bool NetSocketIsOpen(const NetSocket* s) {
    return s->bClosed == 0 && s->nState != NET_STATE_CLOSING;
}

const char* NetAddrToText(char* szBuf, int cbBuf, std::uint32_t dwAddress) {
    return SockAddressText(dwAddress, szBuf, cbBuf);
}

const char* WsaErrorName(int nCode) {
    // Finds the first entry not below the code, which is a match only if the codes are equal. For
    // 10005 the search stops at 10009 and the result is null; for a code above 11004 it stops at
    // the end, which must be tested before the entry is read.
    auto it = std::lower_bound(std::begin(kWsaNames), std::end(kWsaNames), nCode,
                               [](const WsaName& n, int nKey) { return n.nCode < nKey; });
    if (it == std::end(kWsaNames) || it->nCode != nCode) return nullptr;
    return it->szName;
}

void ShowNetError(HWND hOwner, int nCode, const char* szLabel) {
    if (nCode == 0) return;
    MessageBox(hOwner, NetErrorText(nCode, szLabel).c_str(), nullptr, MB_ICONEXCLAMATION);
}

// Only stores the handle: bClosed stays as it was, so a new socket does not count as open until
// My_connect or the caller says so.
int My_socket(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet) {
    SOCKET h = SockCreate();
    if (h == INVALID_SOCKET) {
        if (!nQuiet) ShowLabelled(hOwner, szLabel, "Get Socket");
        return 0;
    }
    s->hSocket = h;
    return 1;
}

int My_connect(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet) {
    s->nState = NET_STATE_CONNECTING;
    // On a non-blocking socket would-block means the attempt has started, and its outcome arrives
    // later as an event. Clearing bClosed now lets that event pass NetSocketIsOpen.
    if (SockConnect(s->hSocket, &s->sinAddress) == 0 || SockLastError() == WSAEWOULDBLOCK) {
        s->bClosed = 0;
        return 1;
    }
    // Saved before Discard, because closing the socket may change the last error and the box would
    // then name the wrong one. The other create steps do the same.
    int nError = SockLastError();
    Discard(s);
    s->nState = NET_STATE_IDLE;
    if (!nQuiet) ShowNetError(hOwner, nError, (std::string(szLabel) + "Connecting").c_str());
    return 0;
}

// Needs a handle from My_socket. On failure that handle is closed and marked invalid, so the
// caller must start again from My_socket.
int My_asyncselect(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet, UINT uMsg,
                   int nEvents) {
    if (SockSelect(s->hSocket, hOwner, uMsg, nEvents) == 0) return 1;
    int nError = SockLastError();
    Discard(s);
    if (!nQuiet) ShowNetError(hOwner, nError, (std::string(szLabel) + "Set Async").c_str());
    return 0;
}

int My_bind(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet) {
    if (SockBind(s->hSocket, &s->sinAddress) == 0) return 1;
    int nError = SockLastError();
    Discard(s);
    if (!nQuiet) ShowNetError(hOwner, nError, (std::string(szLabel) + "Bind").c_str());
    return 0;
}

int My_listen(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet) {
    if (SockListen(s->hSocket, 0) == 0) return 1;
    int nError = SockLastError();
    Discard(s);
    if (!nQuiet) ShowNetError(hOwner, nError, (std::string(szLabel) + "listen").c_str());
    return 0;
}

int My_closesocket(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet) {
    // Makes a second close harmless: an invalid handle returns at once and leaves the state
    // untouched.
    if (s->hSocket == INVALID_SOCKET) return 1;
    if (s->nState != NET_STATE_CLOSING) s->nState = NET_STATE_IDLE;
    int rc = SockClose(s->hSocket);
    // The record is marked closed even if the close call failed, so the handle is not used again.
    // The box comes last and shows a finished record.
    s->hSocket = INVALID_SOCKET;
    s->bClosed = 1;
    if (rc != 0 && !nQuiet) ShowLabelled(hOwner, szLabel, " closesocket");
    return 1;
}

int My_accept(HWND hOwner, NetSocket* pListener, NetSocket* pTarget, const char* szLabel,
              int nQuiet) {
    // Reset for each call, since the accept call gets this length by pointer and can change it.
    pTarget->nAddressLength = 16;
    // Overwrites the target's handle whatever the outcome, so an earlier connection has to be
    // closed first. State and bClosed of the target are left to the caller.
    pTarget->hSocket =
        SockAccept(pListener->hSocket, &pTarget->sinAddress, &pTarget->nAddressLength);
    if (pTarget->hSocket != INVALID_SOCKET || SockLastError() == WSAEWOULDBLOCK) return 1;
    if (!nQuiet) ShowLabelled(hOwner, szLabel, "accept");
    return 0;
}

// A result of 0 has two meanings, told apart by *pnError: 0 for a close by the peer,
// WSAEWOULDBLOCK for no data yet. When bytes arrive *pnError is not written, so it must not be
// read then.
int My_recv(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet, char* pBuffer, int nLength,
            int* pnError) {
    int n = SockRecv(s->hSocket, pBuffer, nLength);
    if (n > 0) return n;
    if (n == 0) {
        *pnError = 0;
        if (!nQuiet) PostPlainBox(hOwner, szLabel, "Connection closed by remote");
        return 0;
    }
    *pnError = SockLastError();
    if (*pnError == WSAEWOULDBLOCK) return 0;
    if (!nQuiet) PostLabelled(hOwner, szLabel, " Reading Data");
    return -1;
}

int My_send(HWND hOwner, NetSocket* s, const char* szLabel, int nQuiet, const char* pData,
            int nLength, int* pnError) {
    int n = SockSend(s->hSocket, pData, nLength);
    if (n == SOCKET_ERROR) {
        *pnError = SockLastError();
        // Would-block is reported to the caller but not to the user, as the data can be sent again
        // later. The caller must keep the unsent bytes, since nothing is stored here.
        if (*pnError != WSAEWOULDBLOCK && !nQuiet) PostLabelled(hOwner, szLabel, " Sending Data");
        return -1;
    }
    // The platform completes partial sends itself; a short count would mean lost data.
    if (n != nLength) {
        char szText[256];
        LoadLocalizedString(62032, szText, sizeof szText);
        PostPlainBox(hOwner, szLabel, szText);
    }
    return n;
}

int My_gethostbyaddr(HWND hOwner, const char* szLabel, int nQuiet, UINT uMsg, const void* pAddress,
                     int nLength, int nType, char* szBuf, int cbBuf) {
    // Only IPv4 is handled. No socket call has failed at this point, so the error code is supplied
    // directly instead of being read from the last error.
    if (nLength != 4 || nType != NET_AF_INET) {
        if (!nQuiet)
            ShowNetError(hOwner, WSAEAFNOSUPPORT, (std::string(szLabel) + "GetByAddr").c_str());
        return 0;
    }
    std::uint32_t dwAddress;
    // Copied bytewise because the caller's pointer need not be aligned for a 32-bit value.
    std::memcpy(&dwAddress, pAddress, sizeof dwAddress);
    // A result of 1 means only that the look-up has started; szBuf must stay valid until uMsg
    // arrives.
    if (SockLookupName(hOwner, uMsg, dwAddress, szBuf, cbBuf) != 0) return 1;
    if (!nQuiet) ShowLabelled(hOwner, szLabel, "GetByAddr");
    return 0;
}
