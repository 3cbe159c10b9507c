// Dialog template of the emulations: "Kestrel - Emulation" (123).
#include <iterator>

#include "resources/dialog_templates.h"

namespace {

using C = DialogControlClass;

// Each row gives class, id, text, position, size and flags. Ids and rectangles match kEmulationDe
// row for row, so a control that is moved, added or renumbered here must be changed there as well.
// The Static has id -1 because no code needs to address it by number.
const DialogControl kEmulationEn[] = {
    {C::GroupBox, 1121, "Emulation selection", 6, 4, 120, 58, 0},
    {C::RadioButton, 1079, "&Televideo", 14, 16, 100, 10, 0},
    {C::RadioButton, 1080, "&WSA", 14, 30, 100, 10, 0},
    {C::RadioButton, 1081, "Tele&ray", 14, 44, 100, 10, 0},
    {C::CheckBox, 1082, "&Store settings", 136, 16, 100, 10, 0},
    {C::GroupBox, 1122, "Dial parameter", 6, 66, 234, 66, 0},
    {C::Static, -1, "Modem init string\n(if modem connected)", 14, 78, 90, 20, DS_MULTILINE},
    {C::Edit, 1120, "", 106, 80, 126, 12, 0},
    {C::CheckBox, 1124, "Set port as default for dial commands (default modem port)", 14, 104, 220,
     20, DS_MULTILINE},
    {C::Button, IDOK, "OK", 136, 140, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Cancel", 190, 140, 50, 14, 0},
};
// Only the texts differ from the English table. The access key letters stay unique within the
// dialog: T, W, R and S, the last now on "speichern".
const DialogControl kEmulationDe[] = {
    {C::GroupBox, 1121, "Auswahl der Emulation", 6, 4, 120, 58, 0},
    {C::RadioButton, 1079, "&Televideo", 14, 16, 100, 10, 0},
    {C::RadioButton, 1080, "&WSA", 14, 30, 100, 10, 0},
    {C::RadioButton, 1081, "Tele&ray", 14, 44, 100, 10, 0},
    {C::CheckBox, 1082, "Einstellungen &speichern", 136, 16, 100, 10, 0},
    {C::GroupBox, 1122, "Wählparameter", 6, 66, 234, 66, 0},
    {C::Static, -1, "Modem-Initialisierung\n(wenn ein Modem angeschlossen ist)", 14, 78, 90, 20,
     DS_MULTILINE},
    {C::Edit, 1120, "", 106, 80, 126, 12, 0},
    {C::CheckBox, 1124, "Port als Standard für Wählbefehle setzen (Standard-Modemport)", 14, 104,
     220, 20, DS_MULTILINE},
    {C::Button, IDOK, "OK", 136, 140, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Abbrechen", 190, 140, 50, 14, 0},
};

} // namespace

// The size leaves a margin of 6 beside and below the Cancel button: 190 + 50 + 6 = 246 and 140 +
// 14 + 6 = 160.
const DialogTemplate kEmulationDialogEn = {
    123, "Kestrel - Emulation", 246, 160, kEmulationEn, static_cast<int>(std::size(kEmulationEn))};
const DialogTemplate kEmulationDialogDe = {
    123, "Kestrel - Emulation", 246, 160, kEmulationDe, static_cast<int>(std::size(kEmulationDe))};
