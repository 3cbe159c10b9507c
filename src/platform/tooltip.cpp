/*
 * Stores a UTF-8 tooltip text on a window's client widget, or on its outer widget without one.
 */
#include "platform/tooltip.h"

#include <QWidget>

#include "platform/window_internal.h"

void SetWindowToolTip(HWND hWnd, const char* szText) {
    Window* w = FindWindowRecord(hWnd);
    QWidget* p = w && w->client ? w->client.data() : WidgetOfWindow(hWnd);
    if (p) p->setToolTip(QString::fromUtf8(szText ? szText : ""));
}
