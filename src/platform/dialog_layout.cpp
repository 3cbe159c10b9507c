#include "platform/dialog_layout.h"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

namespace {

// Rounded a * b / c, as the classic MulDiv.
int MulDiv(int a, int b, int c) {
    long long n = static_cast<long long>(a) * b;
    return static_cast<int>(n >= 0 ? (n + c / 2) / c : (n - c / 2) / c);
}

bool Contains(const LaidOutControl& outer, const LaidOutControl& inner) {
    return outer.bGroupBox && &outer != &inner && outer.rc.contains(inner.rc);
}

// Opens a strip nExtra wide at n0 (bVertical: nExtra high): every edge at or behind it
// moves by nExtra, so what starts there moves and what reaches it grows. The edges map
// monotonically, so controls apart stay apart and a group box keeps what it holds, also
// one that ends where the growing control ends.
void OpenStrip(std::vector<LaidOutControl>& controls, int n0, int nExtra, bool bVertical) {
    for (LaidOutControl& c : controls) {
        int nStart = bVertical ? c.rc.top() : c.rc.left();
        int nEnd = bVertical ? c.rc.bottom() + 1 : c.rc.right() + 1;
        if (nStart >= n0)
            c.rc.translate(bVertical ? 0 : nExtra, bVertical ? nExtra : 0);
        else if (nEnd >= n0 && bVertical)
            c.rc.setBottom(c.rc.bottom() + nExtra);
        else if (nEnd >= n0)
            c.rc.setRight(c.rc.right() + nExtra);
    }
}

// Grows control i to nNeed along one axis (bVertical: its height), into free space where
// there is room and through an opened strip where there is not.
void Grow(std::vector<LaidOutControl>& controls, std::size_t i, int nNeed, bool bVertical,
          QSize& sizeDialog, int nEdge, int nInner, int nGap) {
    const QRect rc = controls[i].rc;
    int nStart = bVertical ? rc.top() : rc.left();
    int nEnd = bVertical ? rc.bottom() + 1 : rc.right() + 1;
    int nLimit = (bVertical ? sizeDialog.height() : sizeDialog.width()) - nEdge;
    for (std::size_t j = 0; j < controls.size(); ++j) {
        if (j == i) continue;
        const QRect& o = controls[j].rc;
        if (Contains(controls[j], controls[i])) {
            nLimit = std::min(nLimit, (bVertical ? o.bottom() : o.right()) + 1 - nInner);
            continue;
        }
        bool bAcross = bVertical ? o.left() <= rc.right() && o.right() >= rc.left()
                                 : o.top() <= rc.bottom() && o.bottom() >= rc.top();
        int nOther = bVertical ? o.top() : o.left();
        if (bAcross && nOther > nStart) nLimit = std::min(nLimit, nOther - nGap);
    }
    int nRoom = std::max(0, nLimit - nEnd);
    int nMore = nNeed - (nEnd - nStart);
    if (nMore > nRoom) {
        int nExtra = nMore - nRoom;
        OpenStrip(controls, nEnd, nExtra, bVertical);
        if (bVertical)
            sizeDialog.rheight() += nExtra;
        else
            sizeDialog.rwidth() += nExtra;
    }
    QRect& r = controls[i].rc;
    if (bVertical)
        r.setHeight(nNeed);
    else
        r.setWidth(nNeed);
}

int TextWidth(const QFontMetrics& fm, const QString& s) {
    return fm.size(Qt::TextShowMnemonic, s).width();
}

// The width a check box or radio button leaves its text.
int IndicatorSpace(const QAbstractButton* b) {
    QStyle* s = b->style();
    bool bRadio = qobject_cast<const QRadioButton*>(b) != nullptr;
    return s->pixelMetric(bRadio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                          nullptr, b) +
           s->pixelMetric(bRadio ? QStyle::PM_RadioButtonLabelSpacing
                                 : QStyle::PM_CheckBoxLabelSpacing,
                          nullptr, b);
}

} // namespace

DialogBaseUnits MeasureDialogBaseUnits(const QFontMetrics& fm) {
    int nLetters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(nLetters / 26 + 1) / 2, fm.height()};
}

QRect MapDialogRect(const DialogBaseUnits& u, int x, int y, int cx, int cy) {
    // Edges are mapped, not sizes, so that controls that meet in the template meet here.
    QPoint topLeft(MulDiv(x, u.nX, 4), MulDiv(y, u.nY, 8));
    return {topLeft, QPoint(MulDiv(x + cx, u.nX, 4) - 1, MulDiv(y + cy, u.nY, 8) - 1)};
}

QString WrapToWidth(const QString& text, const QFontMetrics& fm, int nWidth) {
    QString sOut;
    const QStringList paragraphs = text.split('\n');
    for (qsizetype n = 0; n < paragraphs.size(); ++n) {
        QString sLine;
        for (const QString& sWord : paragraphs[n].split(' ', Qt::SkipEmptyParts)) {
            QString sTry = sLine.isEmpty() ? sWord : sLine + ' ' + sWord;
            if (!sLine.isEmpty() && TextWidth(fm, sTry) > nWidth) {
                sOut += sLine + '\n';
                sLine = sWord;
            } else {
                sLine = sTry;
            }
        }
        sOut += sLine;
        if (n + 1 < paragraphs.size()) sOut += '\n';
    }
    return sOut;
}

QSize TextSizeNeeded(QWidget* p, int nWidth) {
    QFontMetrics fm = p->fontMetrics();
    if (auto* l = qobject_cast<QLabel*>(p)) {
        if (l->text().isEmpty()) return {};
        if (l->wordWrap()) return {0, l->heightForWidth(nWidth)};
        return l->sizeHint();
    }
    if (auto* b = qobject_cast<QAbstractButton*>(p)) {
        QString sText =
            b->property("ksRawText").isValid() ? b->property("ksRawText").toString() : b->text();
        if (sText.isEmpty()) return {};
        if (qobject_cast<QPushButton*>(b)) {
            // With the text left out the style adds its padding but not its minimum width.
            QStyleOptionButton opt;
            opt.initFrom(b);
            QSize sizeText(TextWidth(fm, sText), fm.height());
            // One average character more keeps the text off the bevel.
            return {b->style()->sizeFromContents(QStyle::CT_PushButton, &opt, sizeText, b).width() +
                        fm.averageCharWidth(),
                    fm.height()};
        }
        int nIndicator = IndicatorSpace(b);
        if (b->property("ksMultiline").toBool()) {
            QString sWrapped = WrapToWidth(sText, fm, nWidth - nIndicator);
            return {0, fm.size(Qt::TextShowMnemonic, sWrapped).height()};
        }
        return {nIndicator + TextWidth(fm, sText) + 2, fm.height()};
    }
    if (auto* g = qobject_cast<QGroupBox*>(p)) {
        if (g->title().isEmpty()) return {};
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        opt.lineWidth = 1;
        opt.rect = QRect(0, 0, 4 * TextWidth(fm, opt.text) + 100, g->height());
        QRect rcLabel =
            g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        return {rcLabel.right() + 1 + rcLabel.left(), 0};
    }
    return {};
}

QSize FitDialogControls(std::vector<LaidOutControl>& controls, QSize sizeDialog,
                        const DialogBaseUnits& u) {
    int nEdge = MulDiv(4, u.nX, 4);
    int nInner = MulDiv(2, u.nX, 4);
    int nGap = MulDiv(2, u.nX, 4);
    // Widths first: a text that wraps needs less height once its control is wider.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        int nNeed = TextSizeNeeded(controls[i].pWidget, controls[i].rc.width()).width();
        if (nNeed > controls[i].rc.width())
            Grow(controls, i, nNeed, false, sizeDialog, nEdge, nInner, nGap);
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        int nNeed = TextSizeNeeded(controls[i].pWidget, controls[i].rc.width()).height();
        if (nNeed > controls[i].rc.height())
            Grow(controls, i, nNeed, true, sizeDialog, nEdge, nInner, nGap);
    }
    return sizeDialog;
}
