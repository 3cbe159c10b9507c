// The key switch of Tarvik9 mode: a password dialog turns a target-side key on, anything
// else turns it off, and the terminal tells the target the position with one byte. The
// password is kept only as a salted hash in section "Kiosk", written by the tool
// kestrel-keyswitch-passwd; without one, no text matches and the key can only go off.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"
#include "terminal/terminal.h"

constexpr int IDD_KEY_SWITCH = 139;
constexpr int IDC_KEY_PASSWORD = 1127;
constexpr char KEY_SWITCH_ON = '\xB0';
constexpr char KEY_SWITCH_OFF = '\xCF';
// The longest password the dialog takes.
constexpr int KEY_SWITCH_PASSWORD_MAX = 79;

extern const char KEY_SWITCH_SECTION[];
extern const char KEY_SWITCH_HASH_KEY[];

// True when the text is the configured password.
bool KeySwitchPasswordMatches(const char* szText);

// Dialog procedure of template 139: ends with 1 when the password matched, 0 otherwise;
// OK on an empty field leaves it open.
std::intptr_t KeySwitchDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Runs the dialog owned by the terminal window; 1 when the password matched, else 0.
int RunKeySwitchDialog(Terminal* t);

// Sets the key position, sends its byte and repaints (the key colours the background).
// The connection step calls it with false once a Tarvik9 terminal is connected.
void KsSetKeySwitch(Terminal* t, bool bOn);
// Ctrl+F1 (dialog) and Ctrl+F2 (off) in Tarvik9 mode without Praxen mode; true when the
// key was one of them and was handled.
bool KeySwitchKey(Terminal* t, int nVirtKey);
