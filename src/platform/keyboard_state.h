// Lock-key state of the keyboard, where the display server tells it.
#pragma once

// 1 on, 0 off, -1 when the display server cannot tell (no X11 display, offscreen).
int GetCapsLockState();
int GetNumLockState();
