// Names of the network: host names and dotted addresses to IPv4 addresses, TCP service
// names to port numbers. The look-ups block.
#pragma once

#include <cstdint>

// The address (network order) of a dotted IPv4 text; false when the text is not one.
bool NetParseDottedAddress(const char* szText, std::uint32_t* pdwAddress);
// The first IPv4 address (network order) of a host name; false when it has none.
bool NetResolveHostName(const char* szHost, std::uint32_t* pdwAddress);
// The port (host order) of a TCP service name from the system's services database; 0
// when the system does not know the name.
int NetServicePort(const char* szService);
