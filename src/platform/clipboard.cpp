/*
 * Wraps Qt's clipboard for two modes, the ordinary clipboard and the selection, through one pair
 * of static helpers. Each call fetches the clipboard anew and fails quietly when there is no
 * display.
 */
#include "platform/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "platform/window.h"

static QClipboard* Clipboard() {
    return PlatformHasDisplay() ? QGuiApplication::clipboard() : nullptr;
}

static bool GetText(QClipboard::Mode mode, std::string* psUtf8) {
    QClipboard* p = Clipboard();
    // Selection mode is checked first because not every platform supports it.
    if (!p || (mode == QClipboard::Selection && !p->supportsSelection())) return false;
    const QMimeData* pData = p->mimeData(mode);
    // Content without text, such as an image, returns false and leaves *psUtf8 untouched.
    if (!pData || !pData->hasText()) return false;
    *psUtf8 = p->text(mode).toStdString();
    return true;
}

static bool SetText(QClipboard::Mode mode, const std::string& sUtf8) {
    QClipboard* p = Clipboard();
    if (!p || (mode == QClipboard::Selection && !p->supportsSelection())) return false;
    p->setText(QString::fromStdString(sUtf8), mode);
    return true;
}

bool ClipboardHasText() {
    QClipboard* p = Clipboard();
    const QMimeData* pData = p ? p->mimeData(QClipboard::Clipboard) : nullptr;
    return pData && pData->hasText();
}

bool SetClipboardText(const std::string& sUtf8) {
    return SetText(QClipboard::Clipboard, sUtf8);
}

bool GetClipboardText(std::string* psUtf8) {
    return GetText(QClipboard::Clipboard, psUtf8);
}

bool SetPrimarySelectionText(const std::string& sUtf8) {
    return SetText(QClipboard::Selection, sUtf8);
}

bool GetPrimarySelectionText(std::string* psUtf8) {
    return GetText(QClipboard::Selection, psUtf8);
}

void SetClipboardChangeHandler(void (*pfnChanged)()) {
    QClipboard* p = Clipboard();
    if (!p) return;
    // Holds the single active connection, so a new handler replaces the old one instead of running
    // beside it. On the first call it is empty and disconnecting does nothing.
    static QMetaObject::Connection s_connection;
    QObject::disconnect(s_connection);
    if (pfnChanged) s_connection = QObject::connect(p, &QClipboard::dataChanged, pfnChanged);
}
