// Texts of boxes that follow the user's language: the caption of a box that names none,
// the statistics box and the buttons of boxes (65010 + the button's result).
#include "resources/strings_tables.h"

namespace {

// Sorted by id.
const StringResource kTable[] = {
    {65000, "Error", "Fehler"},
    {65001,
     "Statistics:\n%ld chars in %ld reads (max. %d, cbMax %d)\n Font: %s\nINI file: %s\n"
     "Exe file: %s\nStats: (%d, Buf=%d, Tx1=%d, Tx2=%d)\nTx-Clr: %d, Tx-Set: %d, Rx-Set: %d\n",
     "Statistik:\n%ld Chars bei %ld Reads (max. %d, cbMax %d)\n Font: %s\nINI-File: %s\n"
     "Exe-File: %s\nStats: (%d, Buf=%d, Tx1=%d, Tx2=%d)\nTx-Clr: %d, Tx-Set: %d, Rx-Set: %d\n"},
    {65011, "OK", "OK"},
    {65012, "Cancel", "Abbrechen"},
    {65013, "&Abort", "&Abbrechen"},
    {65014, "&Retry", "&Wiederholen"},
    {65015, "&Ignore", "&Ignorieren"},
    {65016, "&Yes", "&Ja"},
    {65017, "&No", "&Nein"},
};

} // namespace

constinit const std::span<const StringResource> kDialogStrings(kTable);
