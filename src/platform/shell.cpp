/*
 * Turns UTF-8 paths and addresses into Qt URLs for the desktop's handlers.
 */
#include "platform/shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool OpenLocalFile(const char* szPath) {
    QFileInfo info(QString::fromUtf8(szPath));
    if (!info.isFile()) return false;
    // A file URL needs the absolute path; a relative name would lose its base directory.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool OpenUrl(const char* szUrl) {
    QUrl url(QString::fromUtf8(szUrl));
    return url.isValid() && QDesktopServices::openUrl(url);
}
