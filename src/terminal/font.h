// The terminal's font: the default fixed font, the stored per-terminal font, the font
// dialog with its two cursor options, and the character cell the layout is built on.
#pragma once

#include "platform/paint.h"
#include "terminal/terminal.h"

// Flags of the font dialog block.
constexpr DWORD CF_SCREENFONTS = 0x0001;
constexpr DWORD CF_ENABLEHOOK = 0x0008;
constexpr DWORD CF_ENABLETEMPLATE = 0x0010;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x0040;
constexpr DWORD CF_EFFECTS = 0x0100;
constexpr DWORD CF_FIXEDPITCHONLY = 0x4000;
constexpr int CMD_FONT = 132;
constexpr int FONT_DIALOG_TEMPLATE = 1543;
constexpr int IDC_STEADY_CURSOR = 1035;
constexpr int IDC_BLOCK_CURSOR = 1036;

// The font dialog block: the dialog edits *lpLogFont, rgbColors and the two cursor
// options, which its check boxes 1035 and 1036 show.
struct CHOOSEFONT {
    HWND hwndOwner = nullptr;
    LOGFONT* lpLogFont = nullptr;
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
    Terminal* lCustData = nullptr;
    int nTemplateId = 0;
    bool bCursorSteady = false;
    bool bCursorBlock = true;
    int nScrollbackRows = SCROLLBACK_ROWS; // the number field "Scrollback lines"
};

// At creation: the system fixed font, its cell, the text colour of a fresh device context.
void InitTerminalFont(Terminal* t);
// Makes lfFont the font in use, remembers it as lfFontSaved and lays the window out anew.
void ApplyTerminalFont(Terminal* t);
// Cell size and text size from the metrics of hFont.
void MeasureFont(Terminal* t);
void DeleteTerminalFont(Terminal* t);
// Runs the font dialog: confirmed, the chosen font and cursor options are applied and 1 is
// returned; cancelled or failed, lfFont returns to lfFontSaved and 0 is returned.
int RunFontDialog(Terminal* t);

// Settings keys "Font", "CursorSteady", "CursorBlock" and "ScrollbackLines" (written only
// once it differs from what is stored, 780 when absent) of section szFontSection
// (font_settings.cpp).
void LoadTerminalFont(Terminal* t, const char* szSection);
void SaveTerminalFont(Terminal* t);
// Command 132 "&Font...": the dialog, then the chosen font is stored.
void ChooseTerminalFont(Terminal* t);
