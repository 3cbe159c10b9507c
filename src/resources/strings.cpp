#include <algorithm>
#include <iterator>

#include "resources/resources.h"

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
    {61864, "Kestrel: error creating hCommandEvent", "Kestrel: Fehler beim Anlegen von hCommandEvent"},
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
    {62006, "KSX-Error: Send CTC_DELCOM failed", "KSX-Fehler: Senden von CTC_DELCOM fehlgeschlagen"},
    {62042, "Can't open dial parameterfile %s", "Wählparameterdatei %s kann nicht geöffnet werden"},
    {62043, "Can't read from dial parameterfile %s",
     "Wählparameterdatei %s kann nicht gelesen werden"},
    {62044, "Can't interpret dial parameter '%s'\n(expected -t number -o id)",
     "Wählparameter '%s' nicht auswertbar\n(erwartet: -t Nummer -o Kennung)"},
    {62045,
     "No default modem port found\nPlease open the port and set the\ndefault modem property via "
     "the Parameter - Emulation dialog box.",
     "Kein Standard-Modemport gefunden\nBitte den Port öffnen und im Dialog\nParameter - Emulation "
     "als Standard-Modemport festlegen."},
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
     "\tiI\tDatei als INI-Datei verwenden (%Umgebungsvariable% möglich)"},
};

} // namespace

const char* FindStringResource(UINT uId, WORD wLang) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), uId,
                               [](const StringResource& r, UINT id) { return r.uId < id; });
    if (it == std::end(kStrings) || it->uId != uId) return nullptr;
    return wLang == 0x0407 ? it->szGerman : it->szEnglish;
}
