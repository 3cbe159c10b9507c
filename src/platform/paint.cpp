/*
 * Gives classic device-context drawing on top of a QPainter: the context holds the colours, the
 * selected font and the paint rectangle, and the drawing calls apply them to the painter as they
 * run. Fonts are made from a LOGFONT and also carry the glyph cache that TextOutCp437 uses for
 * text in fixed cells. A painter must outlive its context, and a font must stay alive while it is
 * selected. Measuring calls work either on a font alone or on the painter's current font.
 */
#include "platform/paint.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/window_internal.h"

// Text in fixed cells is drawn glyph by glyph: laying out every character on its own
// costs far more than drawing it. The glyph of each code-page character in the font's own
// face is looked up once per font as the painter resolved it; 0 marks one the face lacks,
// which the text layout draws from a face that has it.
struct CellGlyphs {
    // Compared with the painter's font to tell whether the table still fits.
    QFont font;
    QRawFont raw;
    quint32 aGlyphs[256] = {};
};

struct KsFontTag {
    QFont font;
    // Null until GlyphsFor first needs it; freed with the font.
    std::unique_ptr<CellGlyphs> pGlyphs;
};

// The painter and the font are borrowed. The font handle is kept beside the painter's own copy
// because the glyph cache hangs on it.
struct KsDcTag {
    QPainter* pPainter = nullptr;
    COLORREF crText = RGB(0, 0, 0);
    COLORREF crBk = RGB(255, 255, 255);
    HFONT hFont = nullptr;
    bool bClip = false;
    RECT rcClip{};
};

static QColor ColorOf(COLORREF cr) {
    return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}
static QRect QRectOf(const RECT* prc) {
    // Right and bottom are exclusive: left 10 and right 20 give a width of 10.
    return QRect(prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top);
}

KsDcTag* CreatePaintDc(QPainter* pPainter) {
    auto* pDc = new KsDcTag;
    pDc->pPainter = pPainter;
    return pDc;
}
void DestroyPaintDc(KsDcTag* pDc) {
    delete pDc;
}

// Works only while the window has a paint context; otherwise the structure is zeroed and the
// result is null. The context belongs to the window, so the caller must not destroy it.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pps) {
    Window* w = FindWindowRecord(hWnd);
    if (!w || !w->pPaintDc) {
        *pps = {};
        return nullptr;
    }
    pps->hdc = w->pPaintDc;
    pps->rcPaint = w->rcPaint;
    // Only recorded for GetClipBox; the painter's own clipping is not changed here.
    pps->hdc->bClip = true;
    pps->hdc->rcClip = w->rcPaint;
    return pps->hdc;
}

// Nothing to release, since BeginPaint allocates nothing.
void EndPaint(HWND, const PAINTSTRUCT*) {}

// The family is settled first because falling back to the system font replaces the whole QFont;
// size, weight and style set earlier would be lost. The caller frees the result with DeleteFont.
HFONT CreateFontIndirect(const LOGFONT* plf) {
    if (!PlatformHasDisplay()) return nullptr;
    auto* pFont = new KsFontTag;
    QFont& f = pFont->font;
    bool bFixed = plf->lfPitchAndFamily & FIXED_PITCH;
    // One byte more than is copied, so a name filling all 32 bytes still ends in a zero.
    char szFace[33] = {};
    std::memcpy(szFace, plf->lfFaceName, 32);
    if (szFace[0]) {
        // Face names in the settings file are Windows-1252; the ASCII ones are the same bytes.
        f.setFamily(QString::fromLatin1(szFace));
        if (bFixed) f.setStyleHint(QFont::TypeWriter);
        // A face the system lacks ("Helv") falls back to a family of the asked kind.
        if ((plf->lfPitchAndFamily & 0xF0) == FF_SWISS) f.setStyleHint(QFont::SansSerif);
        // A fixed-pitch face ("Courier New" from a Windows installation) opens the nearest
        // installed fixed font; when that is proportional, the desktop's fixed font.
        if (bFixed && !QFontInfo(f).fixedPitch())
            f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    } else {
        f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    f.setFixedPitch(bFixed);
    // A negative height is the character size in pixels: -16 gives 16. Zero keeps the size the
    // font already has.
    if (plf->lfHeight < 0) {
        f.setPixelSize(-plf->lfHeight);
    } else if (plf->lfHeight > 0) {
        // A positive height is the cell height: the largest size whose line fits it.
        int nSize = plf->lfHeight;
        f.setPixelSize(nSize);
        // For a height of 16, a font whose line is 19 pixels high at size 16 is tried at 15, 14
        // and so on until the line fits or the size is 1.
        while (nSize > 1 && QFontMetrics(f).height() > plf->lfHeight)
            f.setPixelSize(--nSize);
    }
    // Weights are held within Qt's usual range, so 1000 becomes 900; zero means no wish and gives
    // normal.
    if (plf->lfWeight > 0)
        f.setWeight(static_cast<QFont::Weight>(std::clamp<int>(plf->lfWeight, 100, 900)));
    else
        f.setWeight(QFont::Normal);
    f.setItalic(plf->lfItalic);
    f.setUnderline(plf->lfUnderline);
    f.setStrikeOut(plf->lfStrikeOut);
    if (plf->lfQuality == NONANTIALIASED_QUALITY) f.setStyleStrategy(QFont::NoAntialias);
    if (plf->lfQuality == ANTIALIASED_QUALITY) f.setStyleStrategy(QFont::PreferAntialias);
    return pFont;
}

bool GetFixedFontLogFont(LOGFONT* plf) {
    *plf = {};
    if (!PlatformHasDisplay()) return false;
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFontInfo info(f);
    // Negative, so that CreateFontIndirect takes it as a pixel size and not as a cell height.
    plf->lfHeight = -info.pixelSize();
    plf->lfWeight = info.weight();
    plf->lfItalic = info.italic();
    plf->lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    QByteArray face = info.family().toLatin1();
    // Copies 31 bytes at most; the zeroed structure supplies the ending zero.
    std::memcpy(plf->lfFaceName, face.constData(),
                std::min<std::size_t>(static_cast<std::size_t>(face.size()), 31));
    return true;
}

// A context that still has this font selected would keep a dangling handle, so select another one
// first.
void DeleteFont(HFONT hFont) {
    delete hFont;
}

static void FillMetrics(const QFontMetrics& fm, TEXTMETRIC* ptm) {
    ptm->tmHeight = fm.height();
    ptm->tmAscent = fm.ascent();
    ptm->tmDescent = fm.descent();
    ptm->tmAveCharWidth = fm.averageCharWidth();
    // The widest character a code-page font holds: the font file's own maximum also counts
    // rare wide symbols and would make every width measured in it far too wide.
    int nMax = 0;
    // Skips the control characters 0x7F to 0x9F, which have no width of their own to count.
    for (char16_t c = 0x20; c <= 0xFF; ++c)
        if (c < 0x7F || c >= 0xA0) nMax = std::max(nMax, fm.horizontalAdvance(QChar(c)));
    ptm->tmMaxCharWidth = nMax;
    // Some fonts report a negative leading, which is taken as none.
    ptm->tmExternalLeading = fm.leading() > 0 ? fm.leading() : 0;
}

bool GetFontMetrics(HFONT hFont, TEXTMETRIC* ptm) {
    if (!hFont || !PlatformHasDisplay()) return false;
    FillMetrics(QFontMetrics(hFont->font), ptm);
    return true;
}

int FontTextWidthUtf8(HFONT hFont, const char* pText, int nLen) {
    if (!hFont || !PlatformHasDisplay()) return 0;
    return QFontMetrics(hFont->font).horizontalAdvance(QString::fromUtf8(pText, nLen));
}

// Null leaves the painter's font in place but clears the handle, so cell text then goes through
// the layout. The previous handle is returned for restoring later.
HFONT SelectFont(HDC hdc, HFONT hFont) {
    HFONT hOld = hdc->hFont;
    hdc->hFont = hFont;
    if (hFont) hdc->pPainter->setFont(hFont->font);
    return hOld;
}

COLORREF SetTextColor(HDC hdc, COLORREF cr) {
    COLORREF old = hdc->crText;
    // Only stored; the text calls set the pen from it each time, so a pen left by DrawLine does no
    // harm.
    hdc->crText = cr;
    return old;
}

COLORREF SetBkColor(HDC hdc, COLORREF cr) {
    COLORREF old = hdc->crBk;
    hdc->crBk = cr;
    return old;
}

COLORREF GetTextColor(HDC hdc) {
    return hdc->crText;
}

COLORREF GetBkColor(HDC hdc) {
    return hdc->crBk;
}

bool GetTextMetrics(HDC hdc, TEXTMETRIC* ptm) {
    // Measures the font as the painter's device has it, whereas GetFontMetrics needs no context.
    FillMetrics(hdc->pPainter->fontMetrics(), ptm);
    return true;
}

char32_t Cp437ToUnicode(unsigned char c) {
    static const char16_t kLow[32] = {
        0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
        0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
        0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    static const char16_t kHigh[129] = {
        0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB,
        0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6,
        0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
        0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC,
        0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
        0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
        0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
        0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553,
        0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
        0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E,
        0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    if (c < 32) return kLow[c];
    if (c < 127) return c;
    // The table starts at 127, not 128, and its 129 entries reach 255: character 128 reads entry
    // 1, 0x00C7.
    return kHigh[c - 127];
}

namespace {

// The glyph table for the painter's font, or null when cells must go through the layout
// (no font of ours selected, or decorations, which the layout draws per character).
const CellGlyphs* GlyphsFor(HDC hdc) {
    QPainter* p = hdc->pPainter;
    const QFont& font = p->font();
    if (!hdc->hFont || font.underline() || font.strikeOut() || font.overline()) return nullptr;
    std::unique_ptr<CellGlyphs>& pg = hdc->hFont->pGlyphs;
    // An unusable raw font is kept as well, so it is not tried again for every piece of text. When
    // the painter's font differs, the table is built anew.
    if (pg && pg->font == font) return pg->raw.isValid() ? pg.get() : nullptr;
    pg = std::make_unique<CellGlyphs>();
    pg->font = font;
    pg->raw = QRawFont::fromFont(font);
    // Character 0 is left out; TextOutCp437 skips it before looking at the table.
    for (int c = 1; c < 256 && pg->raw.isValid(); ++c) {
        // Both conversion tables hold 16-bit values, so one QChar is enough for any character.
        QChar ch(static_cast<char16_t>(Cp437ToUnicode(static_cast<unsigned char>(c))));
        int n = 1;
        // n goes in as the room in the array and comes back as the number of glyphs; anything but
        // one leaves the character to the layout.
        if (!pg->raw.glyphIndexesForChars(&ch, 1, &pg->aGlyphs[c], &n) || n != 1)
            pg->aGlyphs[c] = 0;
    }
    return pg->raw.isValid() ? pg.get() : nullptr;
}

void DrawCellLayout(QPainter* p, int x, int nBaseline, unsigned char c) {
    char32_t u = Cp437ToUnicode(c);
    p->drawText(x, nBaseline, QString::fromUcs4(&u, 1));
}

} // namespace

// y is the top of the line, from which the baseline is derived. A cell width of zero or less lets
// the font space the text; otherwise character i starts at x + i * nCellWidth. Glyphs found in the
// table are gathered and drawn in one run at the end, the others at once.
void TextOutCp437(HDC hdc, int x, int y, const RECT* prcOpaque, const char* pText, int nLen,
                  int nCellWidth) {
    QPainter* p = hdc->pPainter;
    // The background must come before the text, or it would cover it.
    if (prcOpaque) p->fillRect(QRectOf(prcOpaque), ColorOf(hdc->crBk));
    p->setPen(ColorOf(hdc->crText));
    QFontMetrics fm = p->fontMetrics();
    int nBaseline = y + fm.ascent();
    if (nCellWidth <= 0) {
        QString s;
        // The whole string is drawn at once, so the layout places each character after the one
        // before.
        for (int i = 0; i < nLen; ++i) {
            char32_t u = Cp437ToUnicode(static_cast<unsigned char>(pText[i]));
            s += QString::fromUcs4(&u, 1);
        }
        p->drawText(x, nBaseline, s);
        return;
    }
    // Fixed cells keep columns aligned whatever the font's advance for a glyph is.
    const CellGlyphs* pg = GlyphsFor(hdc);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    if (pg) {
        glyphs.reserve(nLen);
        positions.reserve(nLen);
    }
    for (int i = 0; i < nLen; ++i) {
        unsigned char c = static_cast<unsigned char>(pText[i]);
        // A blank needs no glyph, but i still counts it, so the characters after it stay in their
        // columns.
        if (c == ' ' || c == 0) continue;
        if (!pg || pg->aGlyphs[c] == 0) {
            // With x 10 and cells of 8, character 3 starts at 34, however wide the earlier glyphs
            // were.
            DrawCellLayout(p, x + i * nCellWidth, nBaseline, c);
            continue;
        }
        glyphs.push_back(pg->aGlyphs[c]);
        positions.push_back(QPointF(x + i * nCellWidth, nBaseline));
    }
    // Glyphs are gathered only when there is a table, so past this line pg is not null.
    if (glyphs.isEmpty()) return;
    QGlyphRun run;
    run.setRawFont(pg->raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // The origin is zero because the positions already are painter coordinates.
    p->drawGlyphRun(QPointF(0, 0), run);
}

void TextOutUtf8(HDC hdc, int x, int y, const RECT* prcOpaque, const char* pText, int nLen) {
    QPainter* p = hdc->pPainter;
    if (prcOpaque) p->fillRect(QRectOf(prcOpaque), ColorOf(hdc->crBk));
    p->setPen(ColorOf(hdc->crText));
    // nLen counts bytes, not characters, and y is again the top of the line.
    p->drawText(x, y + p->fontMetrics().ascent(), QString::fromUtf8(pText, nLen));
}

int TextWidthUtf8(HDC hdc, const char* pText, int nLen) {
    return hdc->pPainter->fontMetrics().horizontalAdvance(QString::fromUtf8(pText, nLen));
}

void FillRect(HDC hdc, const RECT* prc, COLORREF cr) {
    hdc->pPainter->fillRect(QRectOf(prc), ColorOf(cr));
}

void InvertRect(HDC hdc, const RECT* prc) {
    QPainter* p = hdc->pPainter;
    auto mode = p->compositionMode();
    // Exclusive-or with white flips each colour bit: a channel of 0x20 becomes 0xDF, and a second
    // call on the same rectangle brings it back. The old mode must return afterwards, or later
    // drawing would be combined the same way.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p->fillRect(QRectOf(prc), Qt::white);
    p->setCompositionMode(mode);
}

void DrawLine(HDC hdc, int x1, int y1, int x2, int y2, COLORREF cr, int nWidth) {
    QPainter* p = hdc->pPainter;
    p->setPen(QPen(ColorOf(cr), nWidth));
    p->drawLine(x1, y1, x2, y2);
}

bool SaveWindowPng(HWND hWnd, const char* szPath) {
    QWidget* p = WidgetOfWindow(hWnd);
    // The window paints itself into a pixmap for this; an unknown window or a failed write gives
    // false.
    return p && p->grab().save(QString::fromUtf8(szPath), "PNG");
}

COLORREF GetSysColor(int nIndex) {
    // Read anew on each call, so a changed palette takes effect without any reset here.
    QPalette pal = qApp ? QApplication::palette() : QPalette();
    QColor c;
    switch (nIndex) {
    case COLOR_MENU: c = pal.color(QPalette::Window); break;
    case COLOR_WINDOW: c = pal.color(QPalette::Base); break;
    case COLOR_WINDOWTEXT: c = pal.color(QPalette::WindowText); break;
    case COLOR_APPWORKSPACE: c = pal.color(QPalette::Dark); break;
    case COLOR_HIGHLIGHT: c = pal.color(QPalette::Highlight); break;
    case COLOR_HIGHLIGHTTEXT: c = pal.color(QPalette::HighlightedText); break;
    case COLOR_BTNFACE: c = pal.color(QPalette::Button); break;
    case COLOR_BTNSHADOW: c = pal.color(QPalette::Mid); break;
    case COLOR_BTNTEXT: c = pal.color(QPalette::ButtonText); break;
    case COLOR_BTNHIGHLIGHT: c = pal.color(QPalette::Light); break;
    // An index not listed gets a plain gray instead of an error.
    default: c = Qt::gray; break;
    }
    return RGB(c.red(), c.green(), c.blue());
}

void ExtTextOutUtf8(HDC hdc, int x, int y, UINT fuOptions, const RECT* prc, const char* pText,
                    int nLen) {
    QPainter* p = hdc->pPainter;
    if (prc && (fuOptions & ETO_OPAQUE)) p->fillRect(QRectOf(prc), ColorOf(hdc->crBk));
    // Saved so that the clip and pen set below end with this call. The opaque fill above comes
    // before it and covers the whole rectangle, limited only by the clip already in force.
    p->save();
    // Intersecting keeps a clip that is already set; replacing it could let text out of the area
    // being painted.
    if (prc && (fuOptions & ETO_CLIPPED)) p->setClipRect(QRectOf(prc), Qt::IntersectClip);
    p->setPen(ColorOf(hdc->crText));
    p->drawText(x, y + p->fontMetrics().ascent(), QString::fromUtf8(pText, nLen));
    p->restore();
}

bool GetClipBox(HDC hdc, RECT* prc) {
    // A context that never went through BeginPaint has no recorded rectangle, and *prc is then
    // left as it was.
    if (!hdc->bClip) return false;
    *prc = hdc->rcClip;
    return true;
}

int GetSystemMetrics(int nIndex) {
    // The border width is the one metric known here; other indexes give 0.
    return nIndex == SM_CXBORDER ? 1 : 0;
}

int GetScreenDeviceCaps(int nIndex) {
    if (nIndex != LOGPIXELSY) return 0;
    QScreen* pScreen = qApp ? QGuiApplication::primaryScreen() : nullptr;
    // Without a screen the answer is 96, the usual default, so font sizes derived from it stay
    // usable.
    return pScreen ? qRound(pScreen->logicalDotsPerInchY()) : 96;
}
