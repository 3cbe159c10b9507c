/*
 * Keeps and draws a bar of fields, each showing a text or a percentage with an inverted progress
 * part, and optionally a spinner. InitStatusBar comes first, then AddStatusField for each field,
 * then LayoutStatusBar, whose rectangles all painting relies on. The setters change a field and
 * then repaint either the area it touched or, when its text no longer fits, the whole bar after a
 * new layout; both go through the owner's paint, which is expected to call PaintStatusBar. Fields
 * must fill the slots from 0 upward, since the loops stop at the first slot without SBS_USED.
 */
#include "app/statusbar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/resources.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace {

constexpr int STATUS_FONT_POINTS = 6;

bool ValidIndex(int nIndex) {
    return nIndex >= 0 && nIndex < STATUS_FIELDS;
}

void IndexError(UINT uStringId) {
    StringBox(nullptr, uStringId, nullptr, MB_ICONEXCLAMATION);
}

// MulDiv with rounding, as the point-size conversion wants it.
int ScaleRounded(int nValue, int nNumerator, int nDenominator) {
    // Half the divisor is added away from zero because integer division truncates towards it. For
    // -6 points at 105 dpi, -630 - 36 = -666, and divided by 72 that gives -9, where plain
    // division would give -8.
    long long n = static_cast<long long>(nValue) * nNumerator;
    long long nHalf = nDenominator / 2;
    return static_cast<int>(n >= 0 ? (n + nHalf) / nDenominator : (n - nHalf) / nDenominator);
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not intersect.
bool Intersects(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT Union(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The inverted part of a progress field: its share of the text area, not clamped at the
// field (a value above the maximum reaches into the fields to the right), but kept inside
// the bar so that huge values stay in range.
RECT ProgressPart(const StatusBar* pBar, const StatusField& f) {
    // nMax must not be 0; the callers test it first. With a text area from 100 to 200, a maximum
    // of 50 and a value of 60, the part is 100 * 60 / 50 = 120 wide and ends at 220, or at the
    // bar's right edge if that comes sooner. The product is formed in 64 bits.
    long long nWidth = f.rcInner.right - f.rcInner.left;
    long long nPart = nWidth * f.nValue / f.nMax;
    long long nRight =
        std::min<long long>(f.rcInner.left + nPart, std::max(pBar->rcBar.right, f.rcInner.right));
    return {f.rcInner.left, f.rcInner.top, static_cast<int>(nRight), f.rcInner.bottom};
}

// Each sign is exactly four characters long, since the callers pass 4 as the length.
const char* SpinnerSign(int nState) {
    switch (nState) {
    case SPINNER_BAR: return "-|- ";
    case SPINNER_DASH: return "--- ";
    case SPINNER_SLASH: return "-/- ";
    case SPINNER_BACKSLASH: return "-\\- ";
    default: return "-?- ";
    }
}

// Sunken: shadow above and left, light below and right; raised the other way round.
// Hidden fields have none: the face of the gap around them covers them.
void PaintBevel(const StatusBar* pBar, HDC hdc, const StatusField& f) {
    int b = pBar->pMetrics->nBorder;
    COLORREF crTopLeft = GetSysColor(COLOR_BTNSHADOW);
    COLORREF crBottomRight = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (f.nStyle & SBS_RAISED) std::swap(crTopLeft, crBottomRight);
    const RECT& o = f.rcOuter;
    // The bottom and right strips start one border in, so the bottom-left and top-right corners
    // take the colour of the top and left strips.
    RECT rcTop{o.left, o.top, o.right, o.top + b};
    RECT rcLeft{o.left, o.top, o.left + b, o.bottom};
    RECT rcBottom{o.left + b, o.bottom - b, o.right, o.bottom};
    RECT rcRight{o.right - b, o.top + b, o.right, o.bottom};
    FillRect(hdc, &rcTop, crTopLeft);
    FillRect(hdc, &rcLeft, crTopLeft);
    FillRect(hdc, &rcBottom, crBottomRight);
    FillRect(hdc, &rcRight, crBottomRight);
}

void PaintFieldText(StatusBar* pBar, HDC hdc, StatusField& f) {
    const StatusMetrics* m = pBar->pMetrics;
    HFONT hOld = SelectFont(hdc, m->hFont);
    SetTextColor(hdc, GetSysColor((f.nStyle & SBS_INACTIVE) ? COLOR_BTNSHADOW : COLOR_BTNTEXT));
    SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
    // The first output fills the whole text area with the face colour and so erases the old
    // contents. After a spinner the text is drawn without ETO_OPAQUE, or it would wipe out the
    // sign.
    UINT uOptions = ETO_CLIPPED | ETO_OPAQUE;
    int x = f.rcInner.left + m->nBorder2;
    if (f.nSpinner != SPINNER_NONE) {
        const char* szSign = SpinnerSign(f.nSpinner);
        ExtTextOutUtf8(hdc, x, f.rcInner.top, uOptions, &f.rcInner, szSign, 4);
        x += TextWidthUtf8(hdc, szSign, 4);
        uOptions = ETO_CLIPPED;
        // The two slashes change places on each painting, which is what makes the spinner turn;
        // the bar and dash signs stand still. This is why painting needs a field it can modify.
        if (f.nSpinner == SPINNER_SLASH)
            f.nSpinner = SPINNER_BACKSLASH;
        else if (f.nSpinner == SPINNER_BACKSLASH)
            f.nSpinner = SPINNER_SLASH;
    }
    char szPercent[32];
    const char* szText = f.szText;
    // A maximum other than 0 makes this a progress field, and the percentage replaces the stored
    // text. Value 1 of 3 shows "33%", and a value above the maximum shows more than 100%. The
    // 100ULL keeps the product from overflowing 32 bits.
    if (f.nMax != 0) {
        unsigned long long nPercent = 100ULL * f.nValue / f.nMax;
        std::snprintf(szPercent, sizeof szPercent, "%llu%%", nPercent);
        szText = szPercent;
    }
    ExtTextOutUtf8(hdc, x, f.rcInner.top, uOptions, &f.rcInner, szText,
                   static_cast<int>(std::strlen(szText)));
    SelectFont(hdc, hOld);
}

// What a field's text paint covers: its text area and a progress bar reaching beyond.
RECT TextExtent(const StatusBar* pBar, const StatusField& f) {
    if (f.nMax == 0 || (f.nStyle & SBS_HIDDEN)) return f.rcInner;
    return Union(f.rcInner, ProgressPart(pBar, f));
}

// A changed field is painted again through its owner's paint, limited to what it covered
// before and covers now (with the bevel when that changed).
void RedrawField(StatusBar* pBar, int nIndex, const RECT& rcBefore, bool bBevel) {
    if (!pBar->hOwner || !pBar->bVisible) return;
    const StatusField& f = pBar->fields[nIndex];
    RECT rc = Union(rcBefore, TextExtent(pBar, f));
    if (bBevel) rc = Union(rc, f.rcOuter);
    PaintNow(pBar->hOwner, &rc);
}

// The text area a field needs: its text (or its percentage) after the spinner, with the
// inset it is drawn at on both sides.
int TextAreaNeeded(const StatusBar* pBar, const StatusField& f) {
    const StatusMetrics* m = pBar->pMetrics;
    int nWidth = 2 * m->nBorder2;
    if (f.nSpinner != SPINNER_NONE)
        nWidth += FontTextWidthUtf8(m->hFont, SpinnerSign(f.nSpinner), 4);
    if (f.nMax == 0)
        nWidth += FontTextWidthUtf8(m->hFont, f.szText, static_cast<int>(std::strlen(f.szText)));
    return nWidth;
}

// A field whose new text is wider than its text area moves the fields after it: the bar is
// laid out and painted again.
bool WidenForText(StatusBar* pBar, int nIndex) {
    const StatusField& f = pBar->fields[nIndex];
    // Before the first layout the field rectangles mean nothing, so there is no width to compare
    // with.
    bool bLaidOut = pBar->rcBar.right > pBar->rcBar.left;
    if (!bLaidOut || (f.nStyle & SBS_HIDDEN) ||
        TextAreaNeeded(pBar, f) <= f.rcInner.right - f.rcInner.left)
        return false;
    // A copy, because LayoutStatusBar overwrites rcBar. Only its left, right and bottom are used;
    // the top is worked out anew from the bar height.
    RECT rc = pBar->rcBar;
    LayoutStatusBar(pBar, &rc);
    if (pBar->hOwner && pBar->bVisible) PaintNow(pBar->hOwner, &pBar->rcBar);
    // Tells the setter that the new layout has been dealt with, so it must not call RedrawField as
    // well.
    return true;
}

// szText must not point into szDest, for example through StatusFieldText, because memcpy does not
// allow overlap.
void CopyText(char* szDest, const char* szText) {
    std::size_t n = std::strlen(szText);
    if (n > STATUS_TEXT_LEN - 1) {
        // Here szText[n] is the first byte dropped. If the cut falls inside a two-byte "é" (C3
        // A9), that byte is A9, a continuation byte, so n steps back to C3 and both bytes are left
        // out.
        n = STATUS_TEXT_LEN - 1;
        // Never leave half of a UTF-8 sequence behind.
        while (n > 0 && (static_cast<unsigned char>(szText[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(szDest, szText, n);
    szDest[n] = 0;
}

} // namespace

// With pMetrics the font and measures are rebuilt and any earlier font is deleted, so its hFont
// must be null or valid on entry. With null the bar uses the shared statusMetrics as it stands.
void InitStatusBar(StatusBar* pBar, HWND hOwner, StatusMetrics* pMetrics) {
    pBar->hOwner = hOwner;
    pBar->bVisible = 1;
    if (pMetrics) {
        if (pMetrics->hFont) DeleteFont(pMetrics->hFont);
        *pMetrics = {};
        int b = GetSystemMetrics(SM_CXBORDER);
        pMetrics->nBorder = b;
        pMetrics->nBorder2 = 2 * b;
        pMetrics->nBorder3 = 3 * b;
        pMetrics->nBorder8 = 8 * b;
        LOGFONT lf;
        // A negative height asks for the character height rather than the cell height, as usual
        // for point sizes; 6 points at 96 dpi give -8.
        lf.lfHeight = ScaleRounded(-STATUS_FONT_POINTS, GetScreenDeviceCaps(LOGPIXELSY), 72);
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        std::strcpy(lf.lfFaceName, "Helv");
        pMetrics->hFont = CreateFontIndirect(&lf);
        TEXTMETRIC tm;
        // If the font cannot be measured, the line height and character widths stay 0 from the
        // reset above.
        if (GetFontMetrics(pMetrics->hFont, &tm)) {
            pMetrics->nLineHeight = tm.tmHeight + tm.tmExternalLeading;
            pMetrics->nCharWidth = tm.tmMaxCharWidth;
            pMetrics->nAveCharWidth = tm.tmAveCharWidth;
        }
        // The seven borders are three above the fields, two below them and one bevel line on each
        // side. With a border of 1 and a line height of 13 the bar is 20 high and the text area
        // exactly 13.
        pMetrics->nBarHeight = 7 * b + pMetrics->nLineHeight;
        pBar->pMetrics = pMetrics;
    } else {
        pBar->pMetrics = &statusMetrics;
    }
    // nStyle is read here before it is set, so a new StatusBar must come in with its fields
    // zeroed. Width and spinner are left alone, since AddStatusField sets them when it takes the
    // slot again.
    for (StatusField& f : pBar->fields) {
        if (!(f.nStyle & SBS_USED)) break;
        f.nStyle = 0;
        f.nMax = 0;
        f.nValue = 0;
        f.szText[0] = 0;
    }
}

// nWidth counts characters of the font's maximum width, which the layout turns into pixels. When
// all slots are taken, a message appears and the result is -1, which the setters reject as an
// index.
int AddStatusField(StatusBar* pBar, int nWidth) {
    for (int i = 0; i < STATUS_FIELDS; ++i) {
        StatusField& f = pBar->fields[i];
        if (f.nStyle & SBS_USED) continue;
        f.nStyle = SBS_USED;
        f.nWidth = nWidth;
        f.nSpinner = SPINNER_NONE;
        return i;
    }
    IndexError(62033);
    return -1;
}

int StatusBarHeight(const StatusBar* pBar) {
    return pBar->bVisible ? pBar->pMetrics->nBarHeight : 0;
}

// With a border of 1, a character width of 10 and nWidth 5, the first field of a bar starting at 0
// has its outer edge from 8 to 60 and its text area from 9 to 59; the next field starts at 66.
void LayoutStatusBar(StatusBar* pBar, const RECT* prc) {
    const StatusMetrics* m = pBar->pMetrics;
    pBar->rcBar = *prc;
    pBar->rcBar.top = prc->bottom - StatusBarHeight(pBar);
    int y1 = pBar->rcBar.top + m->nBorder3;
    int y2 = prc->bottom - m->nBorder2;
    int x = prc->left + m->nBorder8;
    int b = m->nBorder;
    for (StatusField& f : pBar->fields) {
        if (!(f.nStyle & SBS_USED)) break;
        // Never narrower than its text at the status font.
        int w = f.nWidth * m->nCharWidth;
        // A hidden field keeps the place its nWidth gives it, but does not grow for its text.
        if (!(f.nStyle & SBS_HIDDEN)) w = std::max(w, TextAreaNeeded(pBar, f));
        f.rcOuter = {x, y1, x + w + m->nBorder2, y2};
        f.rcInner = {x + b, y1 + b, x + b + w, y2 - b};
        x += w + m->nBorder8;
    }
}

void PaintStatusBar(StatusBar* pBar, HDC hdc) {
    const StatusMetrics* m = pBar->pMetrics;
    const RECT& r = pBar->rcBar;
    if (!pBar->bVisible) {
        FillRect(hdc, &r, GetSysColor(COLOR_WINDOWTEXT));
        return;
    }
    COLORREF crFace = GetSysColor(COLOR_BTNFACE);
    // The strips, the gaps between the fields and the rest at the right together cover the bar
    // around the fields, so no separate erasing is needed.
    RECT rcLine{r.left, r.top, r.right, r.top + m->nBorder};
    FillRect(hdc, &rcLine, GetSysColor(COLOR_WINDOWTEXT));
    RECT rcLight{r.left, r.top + m->nBorder, r.right, r.top + m->nBorder2};
    FillRect(hdc, &rcLight, GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT rcFaceTop{r.left, r.top + m->nBorder2, r.right, r.top + m->nBorder3};
    FillRect(hdc, &rcFaceTop, crFace);
    RECT rcFaceBottom{r.left, r.bottom - m->nBorder2, r.right, r.bottom};
    FillRect(hdc, &rcFaceBottom, crFace);

    RECT rcClip;
    // Without a clip box each visible field is painted.
    bool bClip = GetClipBox(hdc, &rcClip);
    int yTop = r.top + m->nBorder3;
    int yBottom = r.bottom - m->nBorder2;
    int x = r.left;
    for (StatusField& f : pBar->fields) {
        if (!(f.nStyle & SBS_USED)) break;
        if (f.nStyle & SBS_HIDDEN) continue;
        RECT rcGap{x, yTop, f.rcOuter.left, yBottom};
        FillRect(hdc, &rcGap, crFace);
        // Moved on before the clip test, so that the next gap starts in the right place even when
        // this field is not painted. A hidden field leaves x alone, and the next gap runs across
        // it.
        x = f.rcOuter.right;
        // Only the fields inside the update rectangle: a spinner turns on each drawing.
        if (bClip && !Intersects(f.rcOuter, rcClip)) continue;
        PaintBevel(pBar, hdc, f);
        PaintFieldText(pBar, hdc, f);
    }
    RECT rcRest{x, yTop, r.right, yBottom};
    FillRect(hdc, &rcRest, crFace);
    // The bars are inverted last, so that one reaching past its field shows the same
    // whether the whole bar or only its field is painted.
    for (StatusField& f : pBar->fields) {
        if (!(f.nStyle & SBS_USED)) break;
        if (f.nMax == 0 || (f.nStyle & SBS_HIDDEN)) continue;
        RECT rcPart = ProgressPart(pBar, f);
        // Inverting twice restores the original, so a part may be inverted only once over freshly
        // painted ground; the clip region keeps areas that were not repainted unchanged.
        InvertRect(hdc, &rcPart);
    }
}

// Turns a progress field back into a text field. A null szText keeps the stored text and changes
// only the style; nStyle replaces all earlier flags except SBS_USED.
void SetStatusText(StatusBar* pBar, int nIndex, const char* szText, int nStyle) {
    if (!ValidIndex(nIndex)) {
        IndexError(62034);
        return;
    }
    StatusField& f = pBar->fields[nIndex];
    int nOld = f.nStyle;
    RECT rcBefore = TextExtent(pBar, f);
    f.nStyle = nStyle | SBS_USED;
    f.nMax = 0;
    f.nValue = 0;
    if (szText) CopyText(f.szText, szText);
    if (WidenForText(pBar, nIndex)) return;
    // The exclusive or leaves the flags that changed, so the bevel is repainted only when the
    // field was shown, hidden, raised or sunk.
    RedrawField(pBar, nIndex, rcBefore, ((nOld ^ f.nStyle) & (SBS_HIDDEN | SBS_RAISED)) != 0);
}

// Starts a progress display at 0, or with a maximum of 0 ends it and leaves the field empty. The
// stored text is otherwise kept, but the percentage is shown in its place.
void SetStatusProgressMax(StatusBar* pBar, int nIndex, std::uint32_t nMax, int nStyle) {
    if (!ValidIndex(nIndex)) {
        IndexError(62035);
        return;
    }
    StatusField& f = pBar->fields[nIndex];
    int nOld = f.nStyle;
    RECT rcBefore = TextExtent(pBar, f);
    f.nStyle = nStyle | SBS_USED;
    f.nMax = nMax;
    f.nValue = 0;
    if (nMax == 0) f.szText[0] = 0;
    RedrawField(pBar, nIndex, rcBefore, ((nOld ^ f.nStyle) & SBS_HIDDEN) != 0);
}

void SetStatusProgress(StatusBar* pBar, int nIndex, std::uint32_t nValue, int nStyle) {
    if (!ValidIndex(nIndex)) {
        IndexError(62036);
        return;
    }
    StatusField& f = pBar->fields[nIndex];
    // Without a maximum the call has no effect, not even on the style.
    if (f.nMax == 0) return;
    int nOld = f.nStyle;
    RECT rcBefore = TextExtent(pBar, f);
    f.nStyle = nStyle | SBS_USED;
    f.nValue = nValue;
    RedrawField(pBar, nIndex, rcBefore, ((nOld ^ f.nStyle) & SBS_HIDDEN) != 0);
}

void SetStatusSpinner(StatusBar* pBar, int nIndex, int nState) {
    if (!ValidIndex(nIndex)) {
        IndexError(62034);
        return;
    }
    StatusField& f = pBar->fields[nIndex];
    // Painting itself swaps the slashes, so asking for SPINNER_SLASH while the field stands at
    // SPINNER_BACKSLASH counts as a change and repaints it.
    if (f.nSpinner == nState) return;
    f.nSpinner = nState;
    if (WidenForText(pBar, nIndex)) return;
    RedrawField(pBar, nIndex, f.rcInner, false);
}

// Gives the field's own buffer, not a copy: later setter calls change what it holds, and writing
// through it repaints nothing. A bad index gives null without a message.
char* StatusFieldText(StatusBar* pBar, int nIndex) {
    return ValidIndex(nIndex) ? pBar->fields[nIndex].szText : nullptr;
}

void DeleteStatusFont(StatusMetrics* pMetrics) {
    if (pMetrics->hFont) DeleteFont(pMetrics->hFont);
    // Cleared so that a second call, or a later InitStatusBar with the same metrics, does not
    // delete the font again.
    pMetrics->hFont = nullptr;
}
