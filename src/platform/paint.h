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

// A font made from the description. A fixed-pitch request always gets a fixed-pitch font
// (the nearest installed one, else the desktop's fixed font). Heights are pixels:
// negative the character height, positive the cell height.
HFONT CreateFontIndirect(const LOGFONT* plf);
// The description of the desktop's fixed font (the system fixed font); false without a
// display.
bool GetFixedFontLogFont(LOGFONT* plf);
void DeleteFont(HFONT hFont);
// Metrics of a font without a window (layout is computed before the first paint).
bool GetFontMetrics(HFONT hFont, TEXTMETRIC* ptm);
// The width of program text (UTF-8) in a font, likewise without a window.
int FontTextWidthUtf8(HFONT hFont, const char* pText, int nLen);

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

// Status-bar drawing: clipped text runs, the update box of a paint, and the screen facts
// the small status font and the 3D bevels are measured in.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE DEFAULT_CHARSET = 1;
// Program text (UTF-8) drawn from (x, y): ETO_OPAQUE first fills prc with the background
// colour, ETO_CLIPPED keeps the glyphs inside prc.
void ExtTextOutUtf8(HDC hdc, int x, int y, UINT fuOptions, const RECT* prc, const char* pText,
                    int nLen);
// The rectangle a paint may change (the update rectangle inside WM_PAINT); false when the
// whole surface may be painted.
bool GetClipBox(HDC hdc, RECT* prc);
constexpr int SM_CXBORDER = 5;
int GetSystemMetrics(int nIndex);
constexpr int LOGPIXELSY = 90;
// A device capability of the screen.
int GetScreenDeviceCaps(int nIndex);
