// Texts of the terminal window's dialogs and boxes that came with the font dialog's own
// controls, the Windows menu and the help and flow-control notes.
#include "resources/strings_tables.h"

namespace {

// Sorted by id.
const StringResource kTable[] = {
    {65100, "Steady Cursor", "Ruhender Cursor"},
    {65101, "Block Cursor", "Block-Cursor"},
    {65102, "Text &colour...", "Text&farbe..."},
    {65103,
     "On Linux \"DSR stops Tx\" and \"Rx off when DSR low\" have no effect; DTR "
     "\"Handshake\" keeps DTR on.",
     "Unter Linux wirken \"DSR stoppt Tx\" und \"Rx aus bei DSR low\" nicht; DTR "
     "\"Handshake\" hält DTR ein."},
};

} // namespace

constinit const std::span<const StringResource> kTerminalStrings(kTable);
