// The "Communication settings" dialog (resource 128, command 131) and the storing of a
// terminal's line settings.
#pragma once

#include "platform/dialog.h"
#include "terminal/terminal.h"

// Takes the terminal's dcb as its settings: the mode string, the connection pane and the
// flow-control bits; with bStore also the keys of the terminal's section.
void StoreComSettings(Terminal* t, bool bStore);
// Dialog procedure of resource 128; lParam of the creation is the terminal (or null, which
// leaves the controls as the template has them).
std::intptr_t ComSettingsDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Command 131 of a serial terminal.
void KsComSettingsDialog(Terminal* t);
