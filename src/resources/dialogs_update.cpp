// Dialog template of the live update (120) in English and German.
#include <iterator>

#include "resources/dialog_templates.h"

namespace {

using C = DialogControlClass;

#define KS_UPDATE_CONTROLS(szNext, szCancel)                                                       \
    {C::Static, 1068, "", 10, 8, 260, 84, DS_MULTILINE},                                           \
        {C::Static, 1070, "", 10, 96, 260, 10, 0}, {C::Static, 1071, "", 10, 108, 260, 10, 0},     \
        {C::Static, 1072, "", 10, 120, 260, 10, 0}, {C::Static, 1073, "", 10, 132, 260, 10, 0},    \
        {C::Static, 1074, "", 10, 144, 260, 10, 0}, {C::Static, 1075, "", 10, 156, 260, 10, 0},    \
        {C::Static, 1076, "", 10, 168, 260, 10, 0},                                                \
        {C::Static, 1069, "", 10, 180, 260, 20, DS_MULTILINE | DS_HIDDEN},                         \
        {C::Button, IDOK, szNext, 150, 206, 56, 14, DS_DEFAULT},                                   \
        {C::Button, IDCANCEL, szCancel, 214, 206, 56, 14, 0},

// The macro ends with a comma, which an initializer list allows before its closing brace.
const DialogControl kUpdateControlsEn[] = {KS_UPDATE_CONTROLS("Next >>", "Cancel")};
const DialogControl kUpdateControlsDe[] = {KS_UPDATE_CONTROLS("Weiter >>", "Abbrechen")};

#undef KS_UPDATE_CONTROLS

} // namespace

// The height of 228 leaves 8 below the buttons, which end at 206+14=220.
const DialogTemplate kUpdateDialogEn = {
    120, "Kestrel Live-Update", 280,
    228, kUpdateControlsEn,     static_cast<int>(std::size(kUpdateControlsEn))};
const DialogTemplate kUpdateDialogDe = {
    120, "Kestrel Live-Update", 280,
    228, kUpdateControlsDe,     static_cast<int>(std::size(kUpdateControlsDe))};
