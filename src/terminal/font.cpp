/*
 * Keeps the font handle, its LOGFONT and the layout sizes derived from them in step. Creation goes
 * through InitTerminalFont and later changes through ApplyTerminalFont; both end by measuring, so
 * cell and text sizes follow the new handle. The dialog edits lfFont in place, while lfFontSaved
 * holds the last applied font as the way back.
 */
#include "terminal/font.h"

#include "app/resources.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "target/error_codes.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal_services.h"
#include "terminal/time_stamps.h"

void MeasureFont(Terminal* t) {
    TEXTMETRIC tm;
    // Without a display (replay tool, tests of the ring) the cell is a plain 8 x 16.
    if (GetFontMetrics(t->hFont, &tm) && tm.tmAveCharWidth > 0 && tm.tmHeight > 0) {
        t->nCharWidth = tm.tmAveCharWidth;
        t->nCharHeight = tm.tmHeight + tm.tmExternalLeading;
    } else {
        t->nCharWidth = 8;
        t->nCharHeight = 16;
    }
    t->nGutterWidth = t->bTimeStamps ? t->nCharWidth * TIME_STAMP_CELLS : 0;
    t->nTextWidth = t->nCharWidth * SCREEN_COLUMNS + 2 * TEXT_MARGIN + t->nGutterWidth;
    // The height covers the whole ring, not just the visible rows: 16-pixel cells and 100 ring
    // lines give 1600 pixels plus margin and band. It is therefore stale once nRingLines changes
    // without a new measurement.
    t->nTextHeight = t->nCharHeight * t->nRingLines + TEXT_MARGIN + SEPARATOR_BAND;
}

void InitTerminalFont(Terminal* t) {
    if (!GetFixedFontLogFont(&t->lfFont)) {
        t->lfFont = {};
        t->lfFont.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    }
    t->hFont = CreateFontIndirect(&t->lfFont);
    t->lfFontSaved = t->lfFont;
    // A fresh device context draws black text.
    t->crText = RGB(0, 0, 0);
    MeasureFont(t);
}

void ApplyTerminalFont(Terminal* t) {
    HFONT hNew = CreateFontIndirect(&t->lfFont);
    DeleteTerminalFont(t);
    t->hFont = hNew;
    t->lfFontSaved = t->lfFont;
    MeasureFont(t);
    t->crText = t->crChosen;
    // A windowless terminal still gets its handle, sizes and colour; only the notification and the
    // repaint are left out.
    if (!t->hWnd) return;
    SendMessage(t->hWnd, WM_SETFONT, 0, 0);
    InvalidateRect(t->hWnd, nullptr, true);
}

void DeleteTerminalFont(Terminal* t) {
    if (t->hFont) DeleteFont(t->hFont);
    t->hFont = nullptr;
}

int RunFontDialog(Terminal* t) {
    CHOOSEFONT cf;
    cf.hwndOwner = t->hWnd;
    cf.lpLogFont = &t->lfFont;
    cf.Flags = CF_SCREENFONTS | CF_ENABLEHOOK | CF_ENABLETEMPLATE | CF_INITTOLOGFONTSTRUCT |
               CF_EFFECTS | CF_FIXEDPITCHONLY;
    cf.rgbColors = t->crText;
    cf.lCustData = t;
    cf.nTemplateId = FONT_DIALOG_TEMPLATE;
    cf.bCursorSteady = t->bCursorSteady;
    cf.bCursorBlock = t->bCursorBlock;
    cf.nScrollbackRows = t->nScrollbackRows;
    // Without a registered dialog the result is 0, the same as a cancelled one.
    int nResult =
        terminalServices.pfnChooseFontDialog ? terminalServices.pfnChooseFontDialog(&cf) : 0;
    if (nResult != 1) {
        t->lfFont = t->lfFontSaved;
        // A negative result is a negated error code: -5 shows the text of error 5.
        if (nResult < 0)
            MessageBox(t->hWnd, DialogErrorText(static_cast<DWORD>(-nResult)).c_str(), nullptr,
                       MB_ICONEXCLAMATION);
        return 0;
    }
    t->bCursorSteady = cf.bCursorSteady;
    t->bCursorBlock = cf.bCursorBlock;
    t->crChosen = cf.rgbColors;
    // Resized before ApplyTerminalFont, so that the measurement there sees the final nRingLines. A
    // failed resize is only reported; font, colour and cursor options are still taken over.
    if (!ResizeScrollback(t, cf.nScrollbackRows))
        StringBox(t->hWnd, 65611, nullptr, MB_ICONEXCLAMATION);
    ApplyTerminalFont(t);
    return 1;
}
