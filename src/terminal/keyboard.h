// Keystrokes of a terminal window: bytes for the target, and local actions (scrolling the
// view, a break signal, colour schemes). The bytes depend on the Tarvik9 mode (option M)
// and the Praxen mode (option R). Keys arrive as virtual-key codes (WM_KEYDOWN,
// WM_SYSKEYDOWN) and Windows-1252 characters (WM_CHAR).
#pragma once

#include "platform/wintypes.h"
#include "terminal/terminal.h"

constexpr int VK_F2 = VK_F1 + 1;
constexpr int VK_F9 = VK_F1 + 8;
constexpr int VK_F10 = VK_F1 + 9;
constexpr int VK_F11 = VK_F1 + 10;
constexpr int VK_F12 = VK_F1 + 11;

struct KeyModifiers {
    bool bShift = false;
    bool bCtrl = false;
    bool bAlt = false;
};

// The key handler of WM_KEYDOWN, WM_CHAR and WM_SYSKEYDOWN with the keyboard's current
// modifier state; 1 when the key was consumed (no default processing).
int KsKeyInput(Terminal* t, int nKey, UINT uMsg);
// The same with the modifiers given.
int KsKeyInputWith(Terminal* t, int nKey, UINT uMsg, KeyModifiers mods);

// Commands of the menu "Send control character": ^C, ^Z, ^X, ESC and Break.
constexpr int CMD_SEND_CTRL_C = 41601;
constexpr int CMD_SEND_CTRL_Z = 41602;
constexpr int CMD_SEND_CTRL_X = 41603;
constexpr int CMD_SEND_ESC = 41604;
constexpr int CMD_SEND_BREAK = 41605;
// Sends the control character of the command as a keystroke would (Break: the serial
// break of Ctrl+Break, IAC BRK on Telnet); false for other commands.
bool KsControlCharCommand(Terminal* t, int nId);
