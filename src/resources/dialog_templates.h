// The dialog templates, defined in one file per subsystem and indexed in dialogs.cpp.
#pragma once

#include "platform/dialog.h"

// Connects the files that define the dialog templates with the index in dialogs.cpp, which stores
// their addresses by id and language. A const object at namespace scope is private to its source
// file in C++ unless it was declared extern before, so each defining file must include this header
// or the index will not link. A new dialog needs its declaration here, its definition and a row in
// the index.
extern const DialogTemplate kAboutDialogEn;
extern const DialogTemplate kAboutDialogDe;
extern const DialogTemplate kAutostartDialogEn;
extern const DialogTemplate kAutostartDialogDe;
extern const DialogTemplate kEmulationDialogEn;
extern const DialogTemplate kEmulationDialogDe;
// Has no En and De pair; the index enters this one template for both languages.
extern const DialogTemplate kKeySwitchDialog;
extern const DialogTemplate kReconnectDialogEn;
extern const DialogTemplate kReconnectDialogDe;
extern const DialogTemplate kServerDialogEn;
extern const DialogTemplate kServerDialogDe;
extern const DialogTemplate kTelnetDialogEn;
extern const DialogTemplate kTelnetDialogDe;
extern const DialogTemplate kRemoteSerialDialogEn;
extern const DialogTemplate kRemoteSerialDialogDe;
extern const DialogTemplate kPortStateDialogEn;
extern const DialogTemplate kPortStateDialogDe;
extern const DialogTemplate kSelectPortDialogEn;
extern const DialogTemplate kSelectPortDialogDe;
extern const DialogTemplate kComSettingsDialogEn;
extern const DialogTemplate kComSettingsDialogDe;
extern const DialogTemplate kCaptureFileDialogEn;
extern const DialogTemplate kCaptureFileDialogDe;
extern const DialogTemplate kSendFileDialogEn;
extern const DialogTemplate kSendFileDialogDe;
extern const DialogTemplate kLoadFileDialogEn;
extern const DialogTemplate kLoadFileDialogDe;
extern const DialogTemplate kExecuteFileDialogEn;
extern const DialogTemplate kExecuteFileDialogDe;
extern const DialogTemplate kReceiveFileDialogEn;
extern const DialogTemplate kReceiveFileDialogDe;
extern const DialogTemplate kUpdateDialogEn;
extern const DialogTemplate kUpdateDialogDe;
