// The index of the dialog templates by id, one per language; a dialog whose texts are the
// same in both languages has one template for both.
#include <iterator>

#include "resources/dialog_templates.h"
#include "resources/resources.h"

namespace {

const DialogResource kDialogs[] = {
    {102, &kCaptureFileDialogEn, &kCaptureFileDialogDe},
    {103, &kSendFileDialogEn, &kSendFileDialogDe},
    {104, &kLoadFileDialogEn, &kLoadFileDialogDe},
    {105, &kExecuteFileDialogEn, &kExecuteFileDialogDe},
    {106, &kReceiveFileDialogEn, &kReceiveFileDialogDe},
    {110, &kPortStateDialogEn, &kPortStateDialogDe},
    {120, &kUpdateDialogEn, &kUpdateDialogDe},
    {121, &kReconnectDialogEn, &kReconnectDialogDe},
    {122, &kSelectPortDialogEn, &kSelectPortDialogDe},
    {126, &kAboutDialogEn, &kAboutDialogDe},
    {127, &kAutostartDialogEn, &kAutostartDialogDe},
    {123, &kEmulationDialogEn, &kEmulationDialogDe},
    {128, &kComSettingsDialogEn, &kComSettingsDialogDe},
    {129, &kServerDialogEn, &kServerDialogDe},
    {139, &kKeySwitchDialog, &kKeySwitchDialog},
    {500, &kTelnetDialogEn, &kTelnetDialogDe},
    {41200, &kRemoteSerialDialogEn, &kRemoteSerialDialogDe},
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
