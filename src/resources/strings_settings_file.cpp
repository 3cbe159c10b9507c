// Messages about a settings file the program cannot use.
#include "resources/strings_tables.h"

namespace {

// Sorted by id.
const StringResource kTable[] = {
    {65300,
     "The settings file %s is %llu bytes long; Kestrel reads settings files of up to %u MiB.\n"
     "Kestrel starts with the default settings and leaves the file as it is.",
     "Die Einstellungsdatei %s ist %llu Bytes groß; Kestrel liest Einstellungsdateien bis "
     "%u MiB.\nKestrel startet mit den Standardeinstellungen und lässt die Datei unverändert."},
    {65301,
     "The settings file %s is not a regular file.\n"
     "Kestrel starts with the default settings.",
     "Die Einstellungsdatei %s ist keine reguläre Datei.\n"
     "Kestrel startet mit den Standardeinstellungen."},
    {65302,
     "The settings file %s cannot be read.\n"
     "Kestrel starts with the default settings and leaves the file as it is.",
     "Die Einstellungsdatei %s kann nicht gelesen werden.\n"
     "Kestrel startet mit den Standardeinstellungen und lässt die Datei unverändert."},
};

} // namespace

// Message 65300 takes a string, an unsigned long long and an unsigned int, in that order, in both
// languages. A changed text has to keep these conversions, because a mismatch with the arguments
// is undefined behaviour in printf-style formatting. Adjacent literals are joined by the compiler,
// so the breaks between them add no characters.
constinit const std::span<const StringResource> kSettingsFileStrings(kTable);
