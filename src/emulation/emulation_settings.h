// The settings behind the emulation dialog (resource 123): the emulation kind, the modem
// init string of the terminal's port and the default modem port for dial commands.
#pragma once

#include "terminal/terminal.h"

// What the dialog read from its controls when the user confirmed it.
struct EmulationChoice {
    int nKind;               // first checked radio button: 0 Televideo, 1 WSA, 2 Teleray
    bool bStore;             // "&Store settings": write the kind
    const char* szModemInit; // text of the init string field; null when it could not be read
    bool bDefaultModemPort;  // "Set port as default for dial commands (default modem port)"
};

// Check box 1124 starts checked when the terminal's port is the default modem port.
bool IsDefaultModemPort(const Terminal* t);
// Takes the choice over: the kind (resetting the emulation only when it really changes), the
// kind into the settings when asked, a readable init string always, and the terminal's port
// as default modem port when ticked (an unticked box removes nothing).
void ApplyEmulationChoice(Terminal* t, const EmulationChoice& choice);
