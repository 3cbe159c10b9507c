#include "emulation/emulation_settings.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/settings.h"
#include "emulation/emulation.h"

bool IsDefaultModemPort(const Terminal* t) {
    return std::strcmp(t->szName, szDefaultModemPort) == 0;
}

// Settings-file writes are not checked: a failed write leaves the value for this session.
void ApplyEmulationChoice(Terminal* t, const EmulationChoice& choice) {
    KsSelectEmulation(t, choice.nKind);
    if (choice.bStore) WriteProfileInt(t->szName, "Emulation", t->nEmulationKind, szIniFile);
    if (choice.szModemInit) {
        std::snprintf(t->szModemInitString, sizeof t->szModemInitString, "%s", choice.szModemInit);
        WritePrivateProfileString(t->szName, "ModemInitString", t->szModemInitString, szIniFile);
    }
    // szDefaultModemPort keeps the value read at start-up.
    if (choice.bDefaultModemPort)
        WritePrivateProfileString("Modem", "DefaultModemPort", t->szName, szIniFile);
}
