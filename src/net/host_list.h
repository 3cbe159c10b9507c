// The Telnet host list: the last eight hosts connected to, most recent first, with each
// host's port and terminal type, and the option defaults of new Telnet terminals; kept in
// section "Telnet" of the settings file and in one section per host.
#pragma once

#include <cstdint>

#include "platform/socket.h"

constexpr int HOST_LIST_LEN = 8;
constexpr int HOST_TEXT_LEN = 80;
constexpr int HOST_TERM_LEN = 12;
// The host of an empty list slot.
constexpr const char* HOST_EMPTY = "----";
// The one terminal type the program speaks.
constexpr const char* TELNET_TERMINAL_TYPE = "tvi925";

constexpr int RESOLVE_OK = 0;
constexpr int RESOLVE_BAD_ADDRESS = 2;
constexpr int RESOLVE_BAD_TERMINAL = 3;

struct HostRecord {
    std::uint32_t dwAddress = 0; // network order
    std::uint16_t nPort = 0;     // host order
    char szPortText[HOST_TEXT_LEN] = {};
    char szTermType[HOST_TERM_LEN] = {};
    char szHost[HOST_TEXT_LEN] = {};
};

struct Terminal;

extern HostRecord hostList[HOST_LIST_LEN];
// Option defaults of new Telnet terminals; the Nagle option is disabled and stays 0.
extern int bDefaultClearArp;
extern int bDefaultAutoCmd;
extern int bDefaultDontNagle;
extern int bDefaultUseKeepAlive;

// ASCII case-insensitive equality, as the settings file compares names.
bool HostTextEquals(const char* a, const char* b);

// Fills the list and the option defaults from the settings file.
void ReadHostList();
// Moves the record to the front of the list (dropping an older copy of its host, or the
// oldest entry) and writes list and defaults.
void SaveHostList(const HostRecord* pRecord);
// The port of a service name or a decimal number; 0 and unknown texts give 23.
int ParsePort(const char* szText);
// Resolves host and port of the record into the socket address: RESOLVE_OK,
// RESOLVE_BAD_ADDRESS or RESOLVE_BAD_TERMINAL.
int ResolveHost(SOCKADDR_IN* pAddress, HostRecord* pRecord);
// An automatically opened terminal takes list entry n - 1 (n 1..8) and resolves it;
// 1 on success, 0 otherwise.
int HostFromList(Terminal* t, int n);
// Copies the program-wide option defaults into a new terminal.
void TelnetCopyDefaults(Terminal* t);
