// Texts of the COM server's dialog: the port's default, whom the server serves.
#include "resources/strings_tables.h"

namespace {

// Sorted by id.
const StringResource kTable[] = {
    {65200, "Default for %s: %d", "Vorgabe für %s: %d"},
    {65201, "this computer only", "nur dieser Computer"},
    {65202, "all network interfaces", "alle Netzwerkschnittstellen"},
    {65203, "\"%s\" is no IPv4 address of this computer !",
     "\"%s\" ist keine IPv4-Adresse dieses Computers !"},
};

} // namespace

constinit const std::span<const StringResource> kComServerStrings(kTable);
