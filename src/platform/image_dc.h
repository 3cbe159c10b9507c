// Device contexts over an image in memory, for painting off screen and reading pixels back
// (tests of the program's paint code use them).
#pragma once

#include "platform/wintypes.h"

// A white image of the given size with a device context drawing into it; null without a
// display or for an empty size.
HDC CreateImageDc(int nWidth, int nHeight);
// The client area of a window as it paints itself now (its WM_PAINT runs for the whole
// client area), held in an image; null for an unknown window.
HDC CreateWindowImageDc(HWND hWnd);
// The colour of one pixel of an image device context; 0xFFFFFFFF outside the image.
COLORREF GetPixel(HDC hdc, int x, int y);
int GetImageWidth(HDC hdc);
int GetImageHeight(HDC hdc);
void DeleteImageDc(HDC hdc);
