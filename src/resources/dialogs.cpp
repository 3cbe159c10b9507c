// Dialog templates by id, one per language; a dialog whose texts are the same in both
// languages has one template for both.
#include <iterator>

#include "resources/resources.h"

namespace {

constexpr DWORD DLG = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;

// 139: the key switch; its texts carry both languages.
const DialogControl kKeySwitchControls[] = {
    {"STATIC", -1, "Bitte Passswort eingeben\nPlease enter Password", 10, 8, 140, 18,
     CHILD | SS_LEFT},
    {"EDIT", 1127, "", 10, 30, 140, 12,
     CHILD | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL},
    {"BUTTON", 1, "OK", 24, 52, 50, 14, CHILD | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {"BUTTON", 2, "Cancel", 86, 52, 50, 14, CHILD | WS_TABSTOP | BS_PUSHBUTTON},
};
const DialogTemplate kKeySwitch = {"Schlüsselschalter/Key Switch",
                                   0,
                                   0,
                                   160,
                                   74,
                                   DLG,
                                   "MS Sans Serif",
                                   8,
                                   kKeySwitchControls,
                                   static_cast<int>(std::size(kKeySwitchControls))};

const DialogResource kDialogs[] = {
    {139, &kKeySwitch, &kKeySwitch},
};

} // namespace

std::span<const DialogResource> DialogResources() {
    return kDialogs;
}

const DialogResource* FindDialogResource(int nId) {
    for (const DialogResource& d : kDialogs)
        if (d.nId == nId) return &d;
    return nullptr;
}
