// Lamps in dialogs: a static control shows one of the line-state pictures 117 (a line at
// +12 V, TTL low), 118 (-12 V, TTL high) or 119 (neutral).
#pragma once

#include "platform/wintypes.h"

constexpr int LAMP_PLUS_12V = 117;
constexpr int LAMP_MINUS_12V = 118;
constexpr int LAMP_NEUTRAL = 119;

void SetDlgItemLamp(HWND hDlg, int nId, int nLamp);
// The picture a lamp shows, 0 when it shows none.
int GetDlgItemLamp(HWND hDlg, int nId);
