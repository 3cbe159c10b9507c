#include "platform/font_dialog.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QSpinBox>

#include <cstring>

#include "platform/window_internal.h"

namespace {

FontDialogHook g_hook;

QFont FontOfLogFont(const LOGFONT* plf) {
    char szFace[33] = {};
    std::memcpy(szFace, plf->lfFaceName, 32);
    QFont f = szFace[0] ? QFont(QString::fromLatin1(szFace))
                        : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (plf->lfHeight != 0) f.setPixelSize(plf->lfHeight < 0 ? -plf->lfHeight : plf->lfHeight);
    f.setBold(plf->lfWeight >= FW_BOLD);
    f.setItalic(plf->lfItalic);
    return f;
}

void LogFontOfFont(const QFont& f, LOGFONT* plf) {
    QFontInfo info(f);
    *plf = {};
    plf->lfHeight = -info.pixelSize();
    plf->lfWeight = info.bold() ? FW_BOLD : FW_NORMAL;
    plf->lfItalic = info.italic();
    plf->lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    QByteArray face = info.family().toLatin1();
    std::memcpy(plf->lfFaceName, face.constData(),
                std::min<std::size_t>(static_cast<std::size_t>(face.size()), 31));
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
    pCheck1->setChecked(request.pbCheck1 && *request.pbCheck1);
    pCheck2->setChecked(request.pbCheck2 && *request.pbCheck2);
    QSpinBox* pNumber = nullptr;
    if (QLayout* pLayout = dialog.layout()) {
        pLayout->addWidget(pCheck1);
        pLayout->addWidget(pCheck2);
        if (request.pnNumber) {
            auto* pRow = new QWidget(&dialog);
            auto* pRowLayout = new QHBoxLayout(pRow);
            pRowLayout->setContentsMargins(0, 0, 0, 0);
            auto* pLabel = new QLabel(QString::fromUtf8(request.szNumberLabel), pRow);
            pNumber = new QSpinBox(pRow);
            pNumber->setObjectName("KsFontNumber");
            pNumber->setRange(request.nNumberMin, request.nNumberMax);
            pNumber->setValue(*request.pnNumber);
            pLabel->setBuddy(pNumber);
            pRowLayout->addWidget(pLabel);
            pRowLayout->addWidget(pNumber);
            pRowLayout->addStretch(1);
            pLayout->addWidget(pRow);
        }
    }
    if (dialog.exec() != QDialog::Accepted) return 0;
    LogFontOfFont(dialog.selectedFont(), request.plf);
    if (request.pbCheck1) *request.pbCheck1 = pCheck1->isChecked();
    if (request.pbCheck2) *request.pbCheck2 = pCheck2->isChecked();
    if (pNumber) *request.pnNumber = pNumber->value();
    return 1;
}
