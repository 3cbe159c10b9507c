// Menu state and the menu help line.
#pragma once

#include <cstddef>

// The port name of a Terminal-menu item: 40016 the default modem port, 40017 the port
// chosen in "Select port", otherwise the item's text without its first '&'.
// Returns 1 with the name, 0 (buffer emptied) when the item has none.
int PortNameOfMenuItem(int nId, char* szBuf, std::size_t cbBuf);
// The name chosen in the "Select port" dialog for item 40017.
extern char szSelectedPort[80];
