// Texts of the remote serial port: what the access server refused, the names of the
// settings in them, and the window titles.
#include "resources/strings_tables.h"

namespace {

// Sorted by id.
const StringResource kTable[] = {
    {41200, "Open a serial port of an access server (RFC 2217)",
     "Serielle Schnittstelle eines Zugangsservers öffnen (RFC 2217)"},
    {65210, "The remote serial port %s refused:\n%s",
     "Die entfernte serielle Schnittstelle %s lehnte ab:\n%s"},
    {65211, "the COM-PORT-OPTION (RFC 2217): the server offers no serial port",
     "die COM-PORT-OPTION (RFC 2217): der Server bietet keine serielle Schnittstelle an"},
    {65212, "baud rate %u (it keeps %u)", "Baudrate %u (sie bleibt bei %u)"},
    {65213, "data bits %u (it keeps %u)", "Datenbits %u (sie bleibt bei %u)"},
    {65214, "parity %s (it keeps %s)", "Parität %s (sie bleibt bei %s)"},
    {65215, "stop bits %s (it keeps %s)", "Stoppbits %s (sie bleibt bei %s)"},
    {65216, "flow control %s (it keeps %s)", "Flusssteuerung %s (sie bleibt bei %s)"},
    {65217, "none", "keine"},
    {65218, "odd", "ungerade"},
    {65219, "even", "gerade"},
    {65220, "mark", "Mark"},
    {65221, "space", "Space"},
    {65222, "none", "keine"},
    {65223, "XON/XOFF", "XON/XOFF"},
    {65224, "hardware (RTS/CTS)", "Hardware (RTS/CTS)"},
    {65225, "Initialising the remote serial port...",
     "Entfernte serielle Schnittstelle wird aufgebaut..."},
    {65226, "Remote serial port %s", "Entfernte serielle Schnittstelle %s"},
    {65227, "Remote serial port %s (disconnected)",
     "Entfernte serielle Schnittstelle %s (getrennt)"},
};

} // namespace

// Both languages of an entry have to take the same arguments in the same order, since one call
// supplies them whichever text is shown: 65212 has two %u in each, first the refused rate and then
// the one kept. Inserting an entry means placing it by its id, as the table is sorted. The span
// takes its length from the array, so no count needs updating. constinit makes the compiler reject
// an initialiser that would have to run at start-up, so the table can be read during static
// initialisation elsewhere.
constinit const std::span<const StringResource> kRemoteSerialStrings(kTable);
