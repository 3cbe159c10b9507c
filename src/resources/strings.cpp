/*
 * Turns a numeric id and a language into a text. The texts lie in ten tables, one in this file and
 * nine defined elsewhere, and kTables gathers them as spans, so a new table can be found once it
 * is listed there. A lookup goes through the tables in turn with a binary search in each, which
 * works just as long as each is sorted by id. Where a text has placeholders such as %s or %d, both
 * languages have the same ones in the same order, so one argument list fits both; keep this when
 * editing.
 */
#include <algorithm>
#include <iterator>

#include "resources/resources.h"
#include "resources/strings_tables.h"

namespace {

// Sorted by id.
const StringResource kStrings[] = {
    {40023, "KsSetCharAttr\nLine %d or column %d invalid!",
     "KsSetCharAttr\nZeile %d oder Spalte %d ungültig!"},
    {40029, "KsGetCharAttr\nLine %d or column %d invalid!",
     "KsGetCharAttr\nZeile %d oder Spalte %d ungültig!"},
    {61755, "SendThreadCommand failed! (Thread dead?)",
     "SendThreadCommand fehlgeschlagen! (Thread beendet?)"},
    {61756, "KSX serious internal error!\nHandle Count mismatch - Terminate KSX!",
     "Schwerer interner Fehler in KSX!\nHandle-Anzahl stimmt nicht - KSX beenden!"},
    {61864, "Kestrel: error creating hCommandEvent",
     "Kestrel: Fehler beim Anlegen von hCommandEvent"},
    {61865, "Kestrel: Error creating hCommandResponseEvent",
     "Kestrel: Fehler beim Anlegen von hCommandResponseEvent"},
    {61866, "Kestrel: Error in CreateThread", "Kestrel: Fehler in CreateThread"},
    {61867, "Can't create main window", "Hauptfenster kann nicht angelegt werden"},
    {61868, "No memory for KSX!", "Kein Speicher für KSX!"},
    {61870, "CTC_TERMI failed", "CTC_TERMI fehlgeschlagen"},
    {61871, "Thread doesn't acknowledge CTC_TERMI", "Thread bestätigt CTC_TERMI nicht"},
    {61873, "AdjustWindowSize: size of window not welldefined?",
     "AdjustWindowSize: Fenstergröße nicht eindeutig?"},
    {61876, "KESTREL-Error: No memory for new terminal!",
     "KESTREL-Fehler: Kein Speicher für ein neues Terminal!"},
    {61877, "Kestrel: CreateEvent ovlEvent failed", "Kestrel: CreateEvent ovlEvent fehlgeschlagen"},
    {61878, "Kestrel: CreateEvent ovlRead failed", "Kestrel: CreateEvent ovlRead fehlgeschlagen"},
    {61879, "Kestrel: CreateEvent ovlWrite failed", "Kestrel: CreateEvent ovlWrite fehlgeschlagen"},
    {61881, "KESTREL-Error: can't identify port %d!",
     "KESTREL-Fehler: Port %d kann nicht bestimmt werden!"},
    {62006, "KSX-Error: Send CTC_DELCOM failed",
     "KSX-Fehler: Senden von CTC_DELCOM fehlgeschlagen"},
    // The usage box of the command line: its title (with the version) and the option list.
    {62100, "Kestrel - Orvex Terminal, version %s", "Kestrel - Orvex Terminal, Version %s"},
    {62101,
     "Command line parameters:\n"
     "   - ?hH vV bB fF tT sS I=file -w=pid \n"
     "\t?hH\tShow version\n"
     "\tvV\tShow version\n"
     "\tbB\tdis/enable batchprocessing (experimental)\n"
     "\tfF\tdis/enable Flash-Updater (experimental)\n"
     "\tkK\tdis/enable Kiosk-Mode\n"
     "\tmM\tdis/enable Tarvik9 (using WSA)\n"
     "\tpP\tdis/enable dynamic port screen\n"
     "\trRtdis/enable Praxen (using WSA)\n"
     "\ttT\tdis/enable dynamic port menuü\n"
     "\tuU\tdis/enable Live-Update (experimental)\n"
     "\tiI\tuse file as INI-file (%varOfEnvironment% supported)",
     "Kommandozeilenparameter:\n"
     "   - ?hH vV bB fF tT sS I=Datei -w=pid \n"
     "\t?hH\tVersion anzeigen\n"
     "\tvV\tVersion anzeigen\n"
     "\tbB\tStapelverarbeitung aus/ein (experimentell)\n"
     "\tfF\tFlash-Updater aus/ein (experimentell)\n"
     "\tkK\tKiosk-Modus aus/ein\n"
     "\tmM\tTarvik9 aus/ein (mit WSA)\n"
     "\tpP\tdynamische Portanzeige aus/ein\n"
     "\trR\tPraxen aus/ein (mit WSA)\n"
     "\ttT\tdynamisches Portmenü aus/ein\n"
     "\tuU\tLive-Update aus/ein (experimentell)\n"
     "\tiI\tDatei als INI-Datei verwenden (%Umgebungsvariable% sind erlaubt)"},
    {62102, "The help file\n  %s\nwas not found. Please reinstall Kestrel.",
     "Die Hilfedatei\n  %s\nwurde nicht gefunden. Bitte Kestrel neu installieren."},
    {62103, "Kestrel needs a graphical display: DISPLAY or WAYLAND_DISPLAY is not set.",
     "Kestrel braucht eine grafische Anzeige: DISPLAY oder WAYLAND_DISPLAY ist nicht gesetzt."},
    // Command files: a step that failed, a faulty line found before anything was sent.
    {62110, "Command file %s, line %d:\n%s\nThe command file was stopped.",
     "Kommandodatei %s, Zeile %d:\n%s\nDie Kommandodatei wurde angehalten."},
    {62111, "Command file %s, line %d:\n%s\n%s\nNothing was sent.",
     "Kommandodatei %s, Zeile %d:\n%s\n%s\nEs wurde nichts gesendet."},
    {62112, "Unknown command \"%s\".", "Unbekanntes Kommando \"%s\"."},
    {62113, "Argument missing.", "Argument fehlt."},
    {62114, "Too many arguments (a name with blanks goes between double quotes).",
     "Zu viele Argumente (ein Name mit Leerzeichen gehört in doppelte Anführungszeichen)."},
    {62115, "Closing double quote missing.", "Schließendes Anführungszeichen fehlt."},
    {62116, "\"%s\" is not a number of milliseconds (at most one day).",
     "\"%s\" ist keine Anzahl Millisekunden (höchstens ein Tag)."},
    {62117, "The command is longer than %d characters.", "Das Kommando ist länger als %d Zeichen."},
    {62118, "Only the first file name may have a path.",
     "Nur der erste Dateiname darf einen Pfad haben."},
    {62119, "\"%s\" names no file.", "\"%s\" nennt keine Datei."},
    {62120, "Command file %s\ncannot be read.", "Kommandodatei %s\nkann nicht gelesen werden."},
    {62121, "Command file %s, line %d:\n%s\n%s\nThe command file was stopped.",
     "Kommandodatei %s, Zeile %d:\n%s\n%s\nDie Kommandodatei wurde angehalten."},
    {62122, "Directory %s not found.", "Verzeichnis %s nicht gefunden."},
    {62123, "The connection to the target was lost.",
     "Die Verbindung zum Zielsystem wurde unterbrochen."},
    {62124, "A command file or an operation is already running on this terminal.",
     "Auf diesem Terminal läuft schon eine Kommandodatei oder eine Operation."},
};

} // namespace

namespace {

// Each table is sorted by id and no id is in two tables.
const std::span<const StringResource> kTables[] = {
    kStrings,          kMenuStrings,     kMessageStrings, kDialogStrings, kSettingsFileStrings,
    kComServerStrings, kTerminalStrings, kFindStrings,    kArpStrings,    kRemoteSerialStrings,
};

} // namespace

// Gives access to all tables at once, for code that has to walk through the texts instead of
// asking for one id. The result refers to kTables itself, which has static storage, so it stays
// valid after the call.
std::span<const std::span<const StringResource>> StringTables() {
    // kTables copies spans that are defined in other files, so it may be filled during program
    // start and not at compile time. Start-up code of another file that calls this, or
    // FindStringResource, could run before that and see empty tables.
    return kTables;
}

// Returns the pointer stored in the table, not a copy, so the caller neither frees nor changes it.
// The language is compared as a whole: 0x0407 is German as used in Germany, while 0x0C07, Austrian
// German, gets the English text.
const char* FindStringResource(UINT uId, WORD wLang) {
    // Copying a span copies a pointer and a length, not the rows. The order of the tables does not
    // change the result while ids are unique; with a duplicate, the table listed first would win
    // and hide the other text.
    for (std::span<const StringResource> table : kTables) {
        // Finds the first row whose id is not below uId. The comparison takes the row first and
        // the id second, because std::lower_bound calls it in that order. In an unsorted table the
        // search could step past an id that is there.
        auto it = std::lower_bound(table.begin(), table.end(), uId,
                                   [](const StringResource& r, UINT id) { return r.uId < id; });
        // A search that finds nothing still gives a position, so both tests are needed. In
        // kStrings, 61869 lands on the row 61870 and fails the comparison; 62125 lies beyond the
        // last row, 62124, and gives end(), which must not be read, so that test comes first.
        // Either way the loop goes on to the next table.
        if (it != table.end() && it->uId == uId)
            return wLang == 0x0407 ? it->szGerman : it->szEnglish;
    }
    // Reached when no table has the id. A row whose text in the chosen language is null gives the
    // same result, so the caller cannot tell the two cases apart and has to test before using the
    // text.
    return nullptr;
}
