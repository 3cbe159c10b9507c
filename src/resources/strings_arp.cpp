// Notes about clearing the ARP cache before a Telnet connect.
#include "resources/strings_tables.h"

namespace {

// Sorted by id.
const StringResource kTable[] = {
    {65400, "ARP cache not cleared: no permission (CAP_NET_ADMIN) - skipped",
     "ARP-Cache nicht geleert: keine Berechtigung (CAP_NET_ADMIN) - übersprungen"},
};

} // namespace

constinit const std::span<const StringResource> kArpStrings(kTable);
