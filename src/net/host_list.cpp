/*
 * Keeps a most-recent-first list of Telnet hosts in memory and in the settings file, and turns an
 * entry into a socket address. ReadHostList fills the shared hostList and the option defaults, so
 * it has to run before HostFromList and TelnetCopyDefaults can hand out stored values.
 * SaveHostList reorders that list and writes it back. A port travels as text and becomes a number
 * in ParsePort, on reading and again in ResolveHost.
 */
#include "net/host_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/settings.h"
#include "platform/net_names.h"
#include "terminal/terminal.h"

HostRecord hostList[HOST_LIST_LEN];
int bDefaultClearArp = 1;
int bDefaultAutoCmd = 1;
int bDefaultDontNagle = 0;
int bDefaultUseKeepAlive = 0;

namespace {

// Slot 3 is kept under "Host03"; the number is the entry's rank, with 0 the most recent.
void HostKey(char* szKey, std::size_t cbKey, int i) {
    std::snprintf(szKey, cbKey, "Host%02d", i);
}

// A slot holding its default host has no section of its own: the standard port and type.
void SetStandard(HostRecord* r) {
    r->nPort = 23;
    std::strcpy(r->szPortText, "23");
    std::strcpy(r->szTermType, TELNET_TERMINAL_TYPE);
}

void CopyText(char* szTo, const char* szFrom, std::size_t cbTo) {
    std::snprintf(szTo, cbTo, "%s", szFrom);
}

} // namespace

// Folds only A to Z, so bytes above 127 must match exactly. Texts of different length fail where
// one ends: "test" and "tests" differ at the fifth byte.
bool HostTextEquals(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

void ReadHostList() {
    bDefaultClearArp = GetPrivateProfileInt("Telnet", "ClearArp", 1, szIniFile) != 0;
    bDefaultAutoCmd = GetPrivateProfileInt("Telnet", "AutoCmd", 1, szIniFile) != 0;
    GetPrivateProfileInt("Telnet", "DontNagle", 0, szIniFile);
    bDefaultDontNagle = 0;
    bDefaultUseKeepAlive = GetPrivateProfileInt("Telnet", "UseKeepAlive", 0, szIniFile) != 0;
    for (int i = 0; i < HOST_LIST_LEN; ++i) {
        HostRecord* r = &hostList[i];
        *r = HostRecord();
        char szKey[16];
        HostKey(szKey, sizeof szKey, i);
        const char* szDefault = i == 0 ? "test" : HOST_EMPTY;
        GetPrivateProfileString("Telnet", szKey, szDefault, r->szHost, sizeof r->szHost, szIniFile);
        if (HostTextEquals(r->szHost, szDefault)) {
            SetStandard(r);
            continue;
        }
        // The port text falls back to the service name "Telnet". Text and number are both kept,
        // because the text is what SaveHostList writes back.
        GetPrivateProfileString(r->szHost, "TelnetPort", "Telnet", r->szPortText,
                                sizeof r->szPortText, szIniFile);
        r->nPort = static_cast<std::uint16_t>(ParsePort(r->szPortText));
        GetPrivateProfileString(r->szHost, "TelnetTerm", TELNET_TERMINAL_TYPE, r->szTermType,
                                sizeof r->szTermType, szIniFile);
    }
}

void SaveHostList(const HostRecord* pRecord) {
    // Without a match the last slot is given up. With A, B and C in slots 0 to 2, saving C gives k
    // = 2: B moves to 2, A to 1, C goes to 0, and the later slots stay put.
    int k = HOST_LIST_LEN - 1;
    for (int i = 0; i < HOST_LIST_LEN; ++i) {
        if (HostTextEquals(hostList[i].szHost, pRecord->szHost)) {
            k = i;
            break;
        }
    }
    // Runs downwards so that a slot is copied before it is overwritten. The caller's record must
    // lie outside hostList, or the shift can change it before it reaches the front.
    for (int i = k; i > 0; --i)
        hostList[i] = hostList[i - 1];
    hostList[0] = *pRecord;
    for (int i = 0; i < HOST_LIST_LEN; ++i) {
        const HostRecord* r = &hostList[i];
        // Skipping empty slots keeps a section named "----" out of the file.
        if (std::strcmp(r->szHost, HOST_EMPTY) == 0) continue;
        char szKey[16];
        HostKey(szKey, sizeof szKey, i);
        WritePrivateProfileString("Telnet", szKey, r->szHost, szIniFile);
        WritePrivateProfileString(r->szHost, "TelnetPort", r->szPortText, szIniFile);
        WritePrivateProfileString(r->szHost, "TelnetTerm", r->szTermType, szIniFile);
    }
    WriteProfileInt("Telnet", "ClearArp", bDefaultClearArp, szIniFile);
    WriteProfileInt("Telnet", "AutoCmd", bDefaultAutoCmd, szIniFile);
    WriteProfileInt("Telnet", "DontNagle", 0, szIniFile);
    WriteProfileInt("Telnet", "UseKeepAlive", bDefaultUseKeepAlive, szIniFile);
}

// A service name wins over a number. When the look-up gives 0, atoi reads the leading digits:
// "8080" gives 8080, while "70000" and "-5" end at 23.
int ParsePort(const char* szText) {
    int nPort = NetServicePort(szText);
    if (nPort == 0) nPort = std::atoi(szText);
    // A value beyond the 16 bits of a port is no port either.
    if (nPort <= 0 || nPort > 65535) nPort = 23;
    return nPort;
}

// Both checks come before the first write, so a failure leaves the record and the socket address
// as they were. A dotted address is tried first and then needs no name look-up. The address is
// already in network order; only the port is converted.
int ResolveHost(SOCKADDR_IN* pAddress, HostRecord* pRecord) {
    std::uint32_t dwAddress = 0;
    if (!NetParseDottedAddress(pRecord->szHost, &dwAddress) &&
        !NetResolveHostName(pRecord->szHost, &dwAddress))
        return RESOLVE_BAD_ADDRESS;
    if (!HostTextEquals(pRecord->szTermType, TELNET_TERMINAL_TYPE)) return RESOLVE_BAD_TERMINAL;
    pRecord->dwAddress = dwAddress;
    pRecord->nPort = static_cast<std::uint16_t>(ParsePort(pRecord->szPortText));
    *pAddress = SOCKADDR_IN();
    pAddress->sin_family = NET_AF_INET;
    pAddress->sin_port = HostToNet16(pRecord->nPort);
    pAddress->sin_addr = dwAddress;
    return RESOLVE_OK;
}

// Copies just the three texts and lets ResolveHost work out address and port afresh. When that
// fails, the terminal's record already holds the new texts.
int HostFromList(Terminal* t, int n) {
    if (n < 1 || n > HOST_LIST_LEN) return 0;
    const HostRecord* r = &hostList[n - 1];
    HostRecord* pEntry = &t->telnetHost;
    CopyText(pEntry->szHost, r->szHost, sizeof pEntry->szHost);
    CopyText(pEntry->szPortText, r->szPortText, sizeof pEntry->szPortText);
    CopyText(pEntry->szTermType, r->szTermType, sizeof pEntry->szTermType);
    return ResolveHost(&t->netTelnet.sinAddress, pEntry) == RESOLVE_OK ? 1 : 0;
}

void TelnetCopyDefaults(Terminal* t) {
    t->bTelnetClearArp = bDefaultClearArp;
    t->bTelnetAutoCmd = bDefaultAutoCmd != 0;
    t->bTelnetDontNagle = 0;
    t->bTelnetUseKeepAlive = bDefaultUseKeepAlive;
}
