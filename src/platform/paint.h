// Drawing: a device context over the painter of the window being painted, with the text
// runs, fills, lines and inversions the program's paint code uses.
#pragma once

#include "platform/wintypes.h"

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    RECT rcPaint;
};

// Only valid inside WM_PAINT of the window.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pps);
void EndPaint(HWND hWnd, const PAINTSTRUCT* pps);

// Font description in the 60-byte layout the settings file stores.
struct LOGFONT {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};
static_assert(sizeof(LOGFONT) == 60);

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE FF_MODERN = 0x30;

struct TEXTMETRIC {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    int tmExternalLeading = 0;
};

constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;

// A font made from the description: a face that is not installed, or that is not fixed
// pitch while the description asks for it, gives the desktop's fixed font at the same
// size. Heights are pixels: negative the character height, positive the cell height.
HFONT CreateFontIndirect(const LOGFONT* plf);
// The description of the desktop's fixed font (the system fixed font); false without a
// display.
bool GetFixedFontLogFont(LOGFONT* plf);
void DeleteFont(HFONT hFont);
// Metrics of a font without a window (layout is computed before the first paint).
bool GetFontMetrics(HFONT hFont, TEXTMETRIC* ptm);

HFONT SelectFont(HDC hdc, HFONT hFont);
COLORREF SetTextColor(HDC hdc, COLORREF cr);
COLORREF SetBkColor(HDC hdc, COLORREF cr);
// A fresh device context draws black text on white.
COLORREF GetTextColor(HDC hdc);
COLORREF GetBkColor(HDC hdc);
bool GetTextMetrics(HDC hdc, TEXTMETRIC* ptm);
// Opaque text run: the rectangle is filled with the background colour, then the bytes are
// drawn from (x, y) as code page 437 characters, each in a cell of nCellWidth pixels
// (0: the font's own advance).
void TextOutCp437(HDC hdc, int x, int y, const RECT* prcOpaque, const char* pText, int nLen,
                  int nCellWidth);
// The same for program text (UTF-8), used by status bars and dialogs.
void TextOutUtf8(HDC hdc, int x, int y, const RECT* prcOpaque, const char* pText, int nLen);
int TextWidthUtf8(HDC hdc, const char* pText, int nLen);
void FillRect(HDC hdc, const RECT* prc, COLORREF cr);
void InvertRect(HDC hdc, const RECT* prc);
void DrawLine(HDC hdc, int x1, int y1, int x2, int y2, COLORREF cr, int nWidth);

// A device context over an image of its own (off-screen drawing, tests, screenshots),
// filled with a colour. Null without a display.
HDC CreateImageDc(int nWidth, int nHeight, COLORREF crFill);
// A device context over a copy of what a window's client area shows now.
HDC GrabClientImage(HWND hWnd);
void DeleteImageDc(HDC hdc);
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// The colour of a pixel of an image device context; CLR_INVALID outside it.
COLORREF GetPixel(HDC hdc, int x, int y);
// Saves the image of an image device context as a PNG file.
bool SaveImagePng(HDC hdc, const char* szPath);
// Saves a picture of the window with its frame (a terminal's MDI sub-window) as PNG.
bool SaveWindowPng(HWND hWnd, const char* szPath);

// System colours the program paints with.
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
COLORREF GetSysColor(int nIndex);

// Unicode of a code page 437 byte.
char32_t Cp437ToUnicode(unsigned char c);
