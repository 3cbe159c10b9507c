// Accelerator tables: keys of the frame window that deliver WM_COMMAND with a command id
// (high word of wParam 1, as from the classic translation), ahead of the focused window.
#pragma once

#include "platform/wintypes.h"

struct KsAccelTag;
using HACCEL = KsAccelTag*;

// fVirt bits. Without FVIRTKEY the key is a character code; only the control characters
// 1 to 26 (Ctrl+A to Ctrl+Z) occur in the program's tables.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key; // virtual key ('A'-'Z', '0'-'9', VK_F1 + n) or character code
    WORD cmd;
};

// Null with EINVAL as the last error when an entry names a key the layer cannot map.
HACCEL CreateAcceleratorTable(const ACCEL* pEntries, int nCount);
void DestroyAcceleratorTable(HACCEL hAccel);
// Binds the table's keys to the frame while its window is active, replacing the table
// bound before. A key whose command is a grayed or disabled item of the frame's menu
// delivers nothing, as with the classic translation. False when hFrame is not a frame.
bool InstallAccelerators(HWND hFrame, HACCEL hAccel);
