/*
 * Paints a round coloured lamp into a dialog's label and keeps the lamp's value as a property of
 * that label, where it is read back.
 */
#include "platform/dialog_lamp.h"

#include <QColor>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "platform/window_internal.h"

namespace {

constexpr const char* LAMP_PROPERTY = "ksLamp";

QLabel* LampLabel(HWND hDlg, int nId) {
    Window* w = FindWindowRecord(hDlg);
    if (!w) return nullptr;
    auto it = w->controls.find(nId);
    // An id that belongs to another kind of control gives null too.
    return it == w->controls.end() ? nullptr : qobject_cast<QLabel*>(it->second.data());
}

QColor LampColor(int nLamp) {
    switch (nLamp) {
    case LAMP_PLUS_12V: return QColor(220, 30, 30);
    case LAMP_MINUS_12V: return QColor(30, 170, 40);
    default: return QColor(160, 160, 160);
    }
}

} // namespace

void SetDlgItemLamp(HWND hDlg, int nId, int nLamp) {
    QLabel* l = LampLabel(hDlg, nId);
    if (!l) return;
    // Follows the shorter side, but at least 6: 20 by 12 gives 12, 4 by 9 gives 6.
    int nSize = std::max(6, std::min(l->width(), l->height()));
    QPixmap pm(nSize, nSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(LampColor(nLamp));
    p.setPen(Qt::black);
    p.drawEllipse(0, 0, nSize - 1, nSize - 1);
    p.end();
    l->setPixmap(pm);
    l->setProperty(LAMP_PROPERTY, nLamp);
}

int GetDlgItemLamp(HWND hDlg, int nId) {
    QLabel* l = LampLabel(hDlg, nId);
    // A label whose lamp was never set also gives 0.
    return l ? l->property(LAMP_PROPERTY).toInt() : 0;
}
