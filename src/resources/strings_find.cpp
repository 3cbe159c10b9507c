// Texts of the find bar, the scrollback setting and the time stamps.
#include "resources/strings_tables.h"

namespace {

// Sorted by id.
const StringResource kTable[] = {
    {65600, "Find:", "Suchen:"},
    {65601, "&Match case", "&Groß-/Kleinschreibung"},
    {65602, "&Regular expression", "&Regulärer Ausdruck"},
    {65603, "&Next", "&Weiter"},
    {65604, "&Previous", "&Zurück"},
    {65605, "No match", "Nicht gefunden"},
    {65606, "Invalid regular expression", "Ungültiger regulärer Ausdruck"},
    {65607, "Continued from the other end", "Am anderen Ende fortgesetzt"},
    {65610, "&Scrollback lines:", "&Zeilen im Verlauf:"},
    {65611, "Not enough memory for the scrollback lines chosen; the scrollback keeps its size.",
     "Nicht genug Speicher für die gewählten Zeilen im Verlauf; der Verlauf behält seine "
     "Größe."},
};

} // namespace

// The span takes its length from kTable, 10 rows here, so a new row needs no count. kTables in
// strings.cpp copies this span at program start, so the initializer has to stay a constant
// expression; one computed at run time might come too late.
const std::span<const StringResource> kFindStrings = kTable;
