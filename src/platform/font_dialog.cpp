/*
 * Runs a modal Qt font dialog on a LOGFONT, converting it to a QFont on the way in and back on the
 * way out. A hook, when set, answers in place of the dialog, even without a display. The dialog's
 * widgets and a local colour hold the user's choices, and the request's pointers are written only
 * after acceptance, so cancelling changes nothing.
 */
#include "platform/font_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>

#include <cstring>

#include "platform/window_internal.h"

namespace {

FontDialogHook g_hook;

QFont FontOfLogFont(const LOGFONT* plf) {
    // One byte more than the 32 copied, so that a face name filling its field still ends in a
    // zero. An empty name selects the system's fixed font.
    char szFace[33] = {};
    std::memcpy(szFace, plf->lfFaceName, 32);
    QFont f = szFace[0] ? QFont(QString::fromLatin1(szFace))
                        : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Both signs give the same pixel size: -16 and 16 become 16 pixels. Zero keeps the font's
    // default size.
    if (plf->lfHeight != 0) f.setPixelSize(plf->lfHeight < 0 ? -plf->lfHeight : plf->lfHeight);
    f.setBold(plf->lfWeight >= FW_BOLD);
    f.setItalic(plf->lfItalic);
    // The dialog shows the family's first style unless the font names one, so name the
    // style that matches: an upright font must not come back oblique
    // (Qt does not count an oblique style as italic).
    const QString sFamily = QFontInfo(f).family();
    for (const QString& sStyle : QFontDatabase::styles(sFamily))
        if ((QFontDatabase::font(sFamily, sStyle, 12).style() != QFont::StyleNormal) ==
                f.italic() &&
            (QFontDatabase::weight(sFamily, sStyle) >= QFont::Bold) == f.bold()) {
            f.setStyleName(sStyle);
            break;
        }
    return f;
}

// QFontInfo describes the font actually in use, not the one asked for. The height is stored
// negative (16 pixels become -16), which FontOfLogFont reads back as the same size, and the weight
// is reduced to bold or normal.
void LogFontOfFont(const QFont& f, LOGFONT* plf) {
    QFontInfo info(f);
    *plf = {};
    plf->lfHeight = -info.pixelSize();
    plf->lfWeight = info.bold() ? FW_BOLD : FW_NORMAL;
    plf->lfItalic = info.italic();
    plf->lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    QByteArray face = info.family().toLatin1();
    // At most 31 bytes are copied, so the zeroed structure supplies the terminator.
    std::memcpy(plf->lfFaceName, face.constData(),
                std::min<std::size_t>(static_cast<std::size_t>(face.size()), 31));
}

QColor ColorOfRef(COLORREF cr) {
    return QColor(GetRValue(cr), GetGValue(cr), GetBValue(cr));
}

// The button shows the chosen colour as a swatch; a click opens the colour dialog, which
// ends with hOwner as the font dialog does.
QPushButton* AddColorButton(QFontDialog* pDialog, HWND hOwner, const char* szText, QColor* pColor) {
    // The dialog owns the button, but *pColor belongs to the caller and must stay valid for as
    // long as the button can be clicked.
    auto* pButton = new QPushButton(QString::fromUtf8(szText), pDialog);
    auto fnSwatch = [pButton, pColor] {
        QPixmap swatch(16, 16);
        swatch.fill(*pColor);
        pButton->setIcon(swatch);
    };
    fnSwatch();
    QObject::connect(pButton, &QPushButton::clicked, pDialog, [pDialog, hOwner, pColor, fnSwatch] {
        QColorDialog picker(*pColor, pDialog);
        picker.setOption(QColorDialog::DontUseNativeDialog);
        EnterModalLoop(hOwner, &picker);
        bool bAccepted = picker.exec() == QDialog::Accepted;
        // Leaves the modal loop before the result is looked at, so that a cancelled picker is
        // paired with its EnterModalLoop too.
        LeaveModalLoop(hOwner, &picker);
        if (!bAccepted) return;
        *pColor = picker.selectedColor();
        fnSwatch();
    });
    return pButton;
}

} // namespace

void SetFontDialogHook(FontDialogHook hook) {
    g_hook = std::move(hook);
}

int ChooseFixedFont(const FontDialogRequest& request) {
    if (g_hook) return g_hook(request);
    if (!PlatformHasDisplay()) return 0;
    QFontDialog dialog(WidgetOfWindow(request.hOwner));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    dialog.setOption(QFontDialog::MonospacedFonts);
    // The list is filtered only when the font is set after the option.
    dialog.setCurrentFont(FontOfLogFont(request.plf));
    auto* pCheck1 = new QCheckBox(QString::fromUtf8(request.szCheck1), &dialog);
    auto* pCheck2 = new QCheckBox(QString::fromUtf8(request.szCheck2), &dialog);
    // A null pointer gives an unchecked box that is still shown; its state is then dropped at the
    // end.
    pCheck1->setChecked(request.pbCheck1 && *request.pbCheck1);
    pCheck2->setChecked(request.pbCheck2 && *request.pbCheck2);
    // Without pcrText the colour is invalid, but then no button is made and it is not read.
    QColor color = request.pcrText ? ColorOfRef(*request.pcrText) : QColor();
    QSpinBox* pNumber = nullptr;
    if (QLayout* pLayout = dialog.layout()) {
        pLayout->addWidget(pCheck1);
        pLayout->addWidget(pCheck2);
        if (request.pcrText)
            pLayout->addWidget(
                AddColorButton(&dialog, request.hOwner, request.szColorButton, &color));
        if (request.pnNumber) {
            auto* pRow = new QWidget(&dialog);
            auto* pRowLayout = new QHBoxLayout(pRow);
            pRowLayout->setContentsMargins(0, 0, 0, 0);
            auto* pLabel = new QLabel(QString::fromUtf8(request.szNumberLabel), pRow);
            pNumber = new QSpinBox(pRow);
            pNumber->setObjectName("KsFontNumber");
            // The range comes before the value, as a spin box clamps to its current range: 500 set
            // under the default range of 0 to 99 would become 99.
            pNumber->setRange(request.nNumberMin, request.nNumberMax);
            pNumber->setValue(*request.pnNumber);
            pLabel->setBuddy(pNumber);
            pRowLayout->addWidget(pLabel);
            pRowLayout->addWidget(pNumber);
            pRowLayout->addStretch(1);
            pLayout->addWidget(pRow);
        }
    }
    EnterModalLoop(request.hOwner, &dialog);
    bool bAccepted = dialog.exec() == QDialog::Accepted;
    LeaveModalLoop(request.hOwner, &dialog);
    if (!bAccepted) return 0;
    if (request.pcrText) *request.pcrText = RGB(color.red(), color.green(), color.blue());
    LogFontOfFont(dialog.selectedFont(), request.plf);
    if (request.pbCheck1) *request.pbCheck1 = pCheck1->isChecked();
    if (request.pbCheck2) *request.pbCheck2 = pCheck2->isChecked();
    // pNumber is null when no number was asked for.
    if (pNumber) *request.pnNumber = pNumber->value();
    return 1;
}
