// Dialog template of kiosk mode: the key switch (139).
#include <iterator>

#include "resources/dialog_templates.h"

namespace {

using C = DialogControlClass;

// The key switch carries both languages in one text.
const DialogControl kKeySwitchControls[] = {
    {C::Static, -1, "Bitte Passswort eingeben\nPlease enter Password", 10, 8, 140, 18,
     DS_MULTILINE},
    {C::Edit, 1127, "", 10, 30, 140, 12, DS_PASSWORD},
    {C::Button, IDOK, "OK", 24, 52, 50, 14, DS_DEFAULT},
    {C::Button, IDCANCEL, "Cancel", 86, 52, 50, 14, 0},
};

} // namespace

const DialogTemplate kKeySwitchDialog = {139,
                                         "Schlüsselschalter/Key Switch",
                                         160,
                                         74,
                                         kKeySwitchControls,
                                         static_cast<int>(std::size(kKeySwitchControls))};
