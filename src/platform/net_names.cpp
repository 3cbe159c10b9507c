/*
 * Wraps the system's look-ups for addresses, host names and TCP services, writing an output only
 * on success.
 */
#include "platform/net_names.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

bool NetParseDottedAddress(const char* szText, std::uint32_t* pdwAddress) {
    in_addr a;
    // Wants all four decimal parts, so "10.1" is refused; the result is 0 for bad text and
    // negative for an error, hence the test against 1.
    if (inet_pton(AF_INET, szText, &a) != 1) return false;
    *pdwAddress = a.s_addr;
    return true;
}

bool NetResolveHostName(const char* szHost, std::uint32_t* pdwAddress) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // IPv4 and one socket type keep the list from repeating an address for each type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    if (getaddrinfo(szHost, nullptr, &hints, &pList) != 0 || !pList) return false;
    bool bFound = false;
    for (addrinfo* p = pList; p && !bFound; p = p->ai_next) {
        if (p->ai_family != AF_INET || !p->ai_addr) continue;
        *pdwAddress = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
        bFound = true;
    }
    freeaddrinfo(pList);
    return bFound;
}

namespace {

int LookUpService(const char* szService) {
    // getservbyname_r keeps the look-up off the shared static result.
    servent se;
    servent* pResult = nullptr;
    // Holds the strings of the entry; one too large for it counts as unknown.
    char buf[4096];
    if (getservbyname_r(szService, "tcp", &se, buf, sizeof buf, &pResult) != 0 || !pResult)
        return 0;
    // s_port is in network order: port 23 reads as 0x1700 on a little-endian machine and becomes
    // 23.
    return ntohs(static_cast<std::uint16_t>(pResult->s_port));
}

} // namespace

int NetServicePort(const char* szService) {
    if (int nPort = LookUpService(szService)) return nPort;
    // The services database is case-sensitive here and spells its names in lower case;
    // the program offers "Telnet", "Daytime" and "Echo".
    std::string sLower(szService);
    // Changes A to Z alone, whatever the locale: 'T' (84) becomes 't' (116).
    for (char& c : sLower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return LookUpService(sLower.c_str());
}
