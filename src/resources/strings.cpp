#include <algorithm>
#include <iterator>

#include "resources/resources.h"

namespace {

// Sorted by id.
const StringResource kStrings[] = {
    {40023, "KsSetCharAttr\nLine %d or column %d invalid!",
     "KsSetCharAttr\nZeile %d oder Spalte %d ungültig!"},
    {40027, "Selection-Copy\nNo memory", "Markierung kopieren\nKein Speicher"},
    {40028, "Clipboard-Copy\nNo memory", "In die Zwischenablage kopieren\nKein Speicher"},
    {40029, "KsGetCharAttr\nLine %d or column %d invalid!",
     "KsGetCharAttr\nZeile %d oder Spalte %d ungültig!"},
    {61745, "Clipboard\nPaste failed\nCould not create tempfile",
     "Zwischenablage\nEinfügen fehlgeschlagen\nTemporäre Datei kann nicht angelegt werden"},
    {61746, "Could not write tempfile for clipboard",
     "Temporäre Datei für die Zwischenablage kann nicht geschrieben werden"},
    {61747, "Could not close tempfile for clipboard",
     "Temporäre Datei für die Zwischenablage kann nicht geschlossen werden"},
    {61748, "Clipboard Info\nFile %s(%s) will be sent (%d Bytes).",
     "Zwischenablage\nDatei %s(%s) wird gesendet (%d Bytes)."},
    {61749, "Clipboard\nPaste failed (lack of memory)",
     "Zwischenablage\nEinfügen fehlgeschlagen (Speichermangel)"},
    {61750, "Clipboard Info\nPaste - no data", "Zwischenablage\nEinfügen - keine Daten"},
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
    {61884, "Timer mousemove: stopped!", "Timer Mausbewegung: angehalten!"},
    {61893, "Mouse: capture failed?", "Maus: Capture fehlgeschlagen?"},
    {62006, "KSX-Error: Send CTC_DELCOM failed",
     "KSX-Fehler: Senden von CTC_DELCOM fehlgeschlagen"},
};

} // namespace

const char* FindStringResource(UINT uId, WORD wLang) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), uId,
                               [](const StringResource& r, UINT id) { return r.uId < id; });
    if (it == std::end(kStrings) || it->uId != uId) return nullptr;
    return wLang == 0x0407 ? it->szGerman : it->szEnglish;
}
