// The dialog templates, defined in one file per subsystem and indexed in dialogs.cpp.
#pragma once

#include "platform/dialog.h"

extern const DialogTemplate kKeySwitchDialog;
