// Opening, closing and resetting the serial port of a terminal. A failure of the
// connection path is posted as a numbered terminal error; a quiet terminal (opened
// automatically) or one whose port vanished reports nothing.
#pragma once

#include <cstddef>

#include "platform/serial_port.h"
#include "terminal/terminal.h"

// The device name of a port name: the entry of section "Ports" in the settings file, or
// the name itself.
void MapPortName(const char* szName, char* szOut, std::size_t cbOut);
// Opens a port by name (mapped as above); null with the system error set.
HPORT SerialCreateFile(const char* szName);

// Opens szName with the settings in szComSettings and dwDcbFlags, registers it with the
// watcher and arms the first wait. 0 on success, -1 when the port could not be opened,
// -2 to -8 when a later step failed (the port is then closed again).
int KsOpenCom(Terminal* t);
// Closes the port if it is open; always 0.
int CloseCom(Terminal* t);
// "Port &reset!" of a serial terminal: empties both transmit slots, closes the port and
// opens it again.
void KsResetPort(Terminal* t);
// Ctrl+Break: raises the break condition on the line (its tick ends it).
void KsSetBreak(Terminal* t);
// The command engine's reset of the line: a serial port is reset, 1 when it is open again;
// a Telnet connection is closed and reopened (command 130), 1 when that was started.
int KsEngineResetPort(Terminal* t);
// Releases a transmission held by a received XOFF.
void KsReleaseXoff(Terminal* t);
// Whether a vanished port's device is back (to be opened again).
bool KsPortIsBack(const Terminal* t);
