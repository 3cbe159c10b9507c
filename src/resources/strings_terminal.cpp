// Texts of the font dialog's own controls, the serial flow-control note and the help box
// for a desktop without a browser.
#include "resources/strings_tables.h"

namespace {

// Sorted by id.
const StringResource kTable[] = {
    {65100, "Steady Cursor", "Ruhender Cursor"},
    {65101, "Block Cursor", "Block-Cursor"},
    {65102, "Text &colour...", "Text&farbe..."},
    {65103, "On Linux the DSR boxes have no effect; DTR \"Handshake\" keeps DTR on.",
     "Unter Linux wirken die DSR-Felder nicht; DTR \"Handshake\" hält DTR ein."},
    {65104, "The help file\n  %s\ncould not be shown: no web browser could be started (xdg-open).",
     "Die Hilfedatei\n  %s\nkonnte nicht angezeigt werden: kein Webbrowser ließ sich starten "
     "(xdg-open)."},
};

} // namespace

constinit const std::span<const StringResource> kTerminalStrings(kTable);
