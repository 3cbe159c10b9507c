// Texts of boxes that follow the user's language: the caption of a box that names none and
// the statistics box.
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
};

} // namespace

constinit const std::span<const StringResource> kDialogStrings(kTable);
