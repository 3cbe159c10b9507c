/*
 * Runs the modal open and save dialogs on a QFileDialog and packs the accepted paths into the
 * request's buffer. RunFileDialog keeps the state on its stack and publishes it through g_pActive,
 * where the FileDialog calls find it by panel handle; outside that time they do nothing or return
 * empty strings. The panel's procedure learns of events by messages and answers with those calls.
 * With a test hook set no QFileDialog exists, and the strings in ActiveFileDialog hold the state
 * instead. The globals have no lock, so all of this belongs to one thread.
 */
#include "platform/file_dialog.h"

#include <cstring>
#include <vector>

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

#include "platform/window_internal.h"

namespace {

// The one file dialog that is open; file dialogs are modal, so there is never a second.
struct ActiveFileDialog {
    FileDialogRequest* pRequest = nullptr;
    HWND hPanel = nullptr;
    QPointer<QFileDialog> pDialog; // null while the test hook answers
    std::string sFolder;
    std::string sFileName;
    std::string sOkText;
    int nResult = 0; // 0 while open, then IDOK or IDCANCEL
};

ActiveFileDialog* g_pActive = nullptr;
FileDialogHook g_hook;
DWORD g_dwLastError = 0;

// A null handle matches a dialog that runs without a panel, so a hook can still drive that one.
ActiveFileDialog* ActiveFor(HWND hPanel) {
    return g_pActive && g_pActive->hPanel == hPanel ? g_pActive : nullptr;
}

// The record is looked up each time because there may be no panel, or it may have been destroyed
// meanwhile.
void Notify(HWND hPanel, LPARAM nCode) {
    if (FindWindowRecord(hPanel)) SendMessage(hPanel, WM_NOTIFY, 0, nCode);
}

// "All Files (*.*)" means every name; on this system "*.*" would want a dot in it.
QString QtFilter(const FileDialogFilter& f) {
    QString sLabel = QString::fromUtf8(f.szLabel);
    // Qt reads the patterns from the brackets, so the label's own last pair is replaced: "All
    // Files (*.*)" becomes "All Files (*)". A label that starts with its only bracket is kept
    // whole.
    int n = sLabel.lastIndexOf(u'(');
    if (n > 0) sLabel = sLabel.left(n).trimmed();
    QString sPattern =
        std::strcmp(f.szPattern, "*.*") == 0 ? QStringLiteral("*") : QString::fromUtf8(f.szPattern);
    return sLabel + " (" + sPattern + ")";
}

// The names of the name field: one name, or several each between double quotes.
QStringList TypedNames(const QString& sText) {
    // Without a quote the whole text is one name, blanks inside it included.
    if (!sText.contains(u'"'))
        return sText.trimmed().isEmpty() ? QStringList() : QStringList{sText};
    QStringList names;
    // Splitting at the quotes puts the quoted parts at odd positions: "a.txt" "b.txt" gives an
    // empty part, a.txt, a blank, b.txt and an empty part.
    QStringList tokens = sText.split(u'"');
    for (int i = 1; i < tokens.size(); i += 2)
        if (!tokens[i].isEmpty()) names << tokens[i];
    return names;
}

// Text that does not fit with its terminator is refused, not cut, and the buffer stays as it was.
bool CopyField(char* szBuf, int cchBuf, const QByteArray& text) {
    if (!szBuf || text.size() + 1 > cchBuf) return false;
    std::memcpy(szBuf, text.constData(), static_cast<std::size_t>(text.size()));
    szBuf[text.size()] = 0;
    return true;
}

// The classic result list from absolute paths.
bool StoreResult(FileDialogRequest* r, const QStringList& paths) {
    // Built in full before szFile is touched, so a buffer too small keeps its content. paths must
    // not be empty, and several paths must share the first one's folder. "/tmp/a.txt" alone gives
    // offset 5 and 12 bytes; with "/tmp/b.txt" added, "/tmp" and its 0 come first, the offset is
    // again 5 and the list takes 18 bytes. Offsets count UTF-8 bytes.
    QByteArray list;
    QByteArray title = QFileInfo(paths[0]).fileName().toUtf8();
    if (paths.size() == 1) {
        list = paths[0].toUtf8();
        r->nFileOffset = static_cast<int>(list.size() - title.size());
        list.append('\0');
    } else {
        QByteArray folder = QFileInfo(paths[0]).absolutePath().toUtf8();
        list = folder;
        list.append('\0');
        r->nFileOffset = static_cast<int>(list.size());
        for (const QString& s : paths) {
            list.append(QFileInfo(s).fileName().toUtf8());
            list.append('\0');
        }
    }
    list.append('\0');
    if (!r->szFile || list.size() > r->cchFile) {
        g_dwLastError = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(r->szFile, list.constData(), static_cast<std::size_t>(list.size()));
    // A title that does not fit is left out without failing the call.
    if (r->szFileTitle) CopyField(r->szFileTitle, r->cchFileTitle, title);
    return true;
}

QStringList AcceptedPaths(const ActiveFileDialog& a) {
    QStringList paths;
    if (a.pDialog) return a.pDialog->selectedFiles();
    // An absolute name ignores the folder, and cleanPath resolves dots: "../x.bin" in "/data"
    // gives "/x.bin". Whether the file exists is not checked on this path.
    QDir folder(QString::fromUtf8(a.sFolder.c_str()));
    for (const QString& s : TypedNames(QString::fromUtf8(a.sFileName.c_str())))
        paths << QDir::cleanPath(folder.absoluteFilePath(s));
    return paths;
}

void SetUpQtDialog(QFileDialog* pDialog, const FileDialogRequest* r, QWidget* pPanel) {
    // The panel is added to the dialog's layout and the name field is looked up as a child widget;
    // a native dialog would offer neither.
    pDialog->setOption(QFileDialog::DontUseNativeDialog);
    pDialog->setOption(QFileDialog::DontConfirmOverwrite, !r->bOverwritePrompt);
    pDialog->setAcceptMode(r->bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving takes one name whatever bMultiSelect says, and selecting several implies that the
    // files exist.
    if (r->bSave)
        pDialog->setFileMode(QFileDialog::AnyFile);
    else if (r->bMultiSelect)
        pDialog->setFileMode(QFileDialog::ExistingFiles);
    else
        pDialog->setFileMode(r->bFileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    pDialog->setSizeGripEnabled(true);
    pDialog->setWindowTitle(QString::fromUtf8(r->szTitle ? r->szTitle : ""));
    QStringList filters;
    for (int i = 0; i < r->nFilters; ++i)
        filters << QtFilter(r->pFilters[i]);
    pDialog->setNameFilters(filters);
    // An index outside 1 to the number of filters leaves the dialog's default filter.
    if (r->nFilterIndex >= 1 && r->nFilterIndex <= filters.size())
        pDialog->selectNameFilter(filters[r->nFilterIndex - 1]);
    // The folder goes before the name: a full path in szFile moves the dialog to its own folder,
    // which a later setDirectory would undo.
    if (r->szInitialDir) pDialog->setDirectory(QString::fromUtf8(r->szInitialDir));
    if (r->szFile && *r->szFile) pDialog->selectFile(QString::fromUtf8(r->szFile));
    if (r->szOkText) pDialog->setLabelText(QFileDialog::Accept, QString::fromUtf8(r->szOkText));
    if (pPanel) {
        // The panel becomes a plain child in a new bottom row across all columns. setParent hides
        // a widget, hence the show afterwards. From here on the dialog owns the panel's widget.
        pPanel->setWindowFlags(Qt::Widget);
        pPanel->setParent(pDialog);
        if (auto* pGrid = qobject_cast<QGridLayout*>(pDialog->layout()))
            pGrid->addWidget(pPanel, pGrid->rowCount(), 0, 1, pGrid->columnCount());
        pPanel->show();
    }
}

bool RunFileDialog(FileDialogRequest* r) {
    // Cleared first, so that a cancel can be told from a failure by the code 0.
    g_dwLastError = 0;
    if (!PlatformHasDisplay() || g_pActive) {
        g_dwLastError = CDERR_DIALOGFAILURE;
        return false;
    }
    ActiveFileDialog active;
    active.pRequest = r;
    active.sFolder = r->szInitialDir ? r->szInitialDir : ".";
    active.sOkText = r->szOkText ? r->szOkText : "";
    HWND hPanel = nullptr;
    QPointer<QDialog> pPanel;
    if (r->pTemplate && r->pfnHook) {
        Window* w = CreateDialogRecord(r->pTemplate, r->hOwner, r->pfnHook);
        if (!w) {
            g_dwLastError = CDERR_DIALOGFAILURE;
            return false;
        }
        hPanel = w->hWnd;
        pPanel = w->dialog;
    }
    active.hPanel = hPanel;
    QPointer<QFileDialog> pDialog;
    if (!g_hook) {
        pDialog = new QFileDialog(WidgetOfWindow(r->hOwner));
        SetUpQtDialog(pDialog, r, pPanel);
        active.pDialog = pDialog;
        // The handle is captured by value, and Notify copes with a panel that is absent or gone.
        QObject::connect(pDialog, &QFileDialog::currentChanged, pDialog,
                         [hPanel] { Notify(hPanel, CDN_SELCHANGE); });
    } else if (r->szFile && *r->szFile) {
        active.sFileName = r->szFile;
    }
    // Must precede WM_INITDIALOG, since the procedure may already set the name or folder there and
    // those calls look for g_pActive.
    g_pActive = &active;
    if (hPanel) {
        SendMessage(hPanel, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(r));
        Notify(hPanel, CDN_INITDONE);
    }
    if (pDialog) {
        // The procedure may have closed the dialog while it was being initialised; it is then
        // never shown.
        if (!active.nResult) {
            EnterModalLoop(r->hOwner, pDialog);
            active.nResult = pDialog->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
            LeaveModalLoop(r->hOwner, pDialog);
        }
    } else if (!active.nResult) {
        g_hook(hPanel, *r);
    }
    bool bAccepted = false;
    if (active.nResult == IDOK) {
        // Taken before CDN_FILEOK, so a name the procedure sets in answer no longer changes the
        // result. The procedure's reply is not read, so it cannot refuse the files.
        QStringList paths = AcceptedPaths(active);
        if (!paths.isEmpty()) {
            Notify(hPanel, CDN_FILEOK);
            if (pDialog) {
                // Back to the 1-based index: the third filter is found at 2 and stored as 3. With
                // a hook the index stays as the caller gave it.
                int n =
                    static_cast<int>(pDialog->nameFilters().indexOf(pDialog->selectedNameFilter()));
                if (n >= 0) r->nFilterIndex = n + 1;
            }
            bAccepted = StoreResult(r, paths);
        }
    }
    // From here on calls made by the panel's procedure, also during its destruction, find no open
    // dialog.
    g_pActive = nullptr;
    // The panel goes first, because deleting the dialog would delete the panel's widget as its
    // child.
    if (FindWindowRecord(hPanel)) DestroyWindow(hPanel);
    // The pointer is null if the dialog was already deleted along with its owner; the delete then
    // does nothing.
    delete pDialog.data();
    return bAccepted;
}

} // namespace

bool GetOpenFileName(FileDialogRequest* pRequest) {
    pRequest->bSave = false;
    return RunFileDialog(pRequest);
}

bool GetSaveFileName(FileDialogRequest* pRequest) {
    pRequest->bSave = true;
    return RunFileDialog(pRequest);
}

// Holds the outcome of the latest dialog only, so it has to be read before another one is opened.
DWORD CommDlgExtendedError() {
    return g_dwLastError;
}

void FileDialogSetFileName(HWND hPanel, const char* szText) {
    ActiveFileDialog* a = ActiveFor(hPanel);
    if (!a) return;
    a->sFileName = szText ? szText : "";
    // "fileNameEdit" is the object name Qt gives the name field of its own dialog.
    if (a->pDialog)
        if (auto* pEdit = a->pDialog->findChild<QLineEdit*>("fileNameEdit"))
            pEdit->setText(QString::fromUtf8(a->sFileName.c_str()));
}

void FileDialogSetFolder(HWND hPanel, const char* szFolder) {
    ActiveFileDialog* a = ActiveFor(hPanel);
    if (!a || !szFolder) return;
    a->sFolder = szFolder;
    if (a->pDialog) a->pDialog->setDirectory(QString::fromUtf8(szFolder));
}

// While the dialog is visible the result comes from exec. Before that, or with a hook, it is
// stored here; the first one stands, and any value but IDOK means cancel.
void FileDialogClose(HWND hPanel, int nResult) {
    ActiveFileDialog* a = ActiveFor(hPanel);
    if (!a || a->nResult) return;
    if (a->pDialog && a->pDialog->isVisible()) {
        // The Qt dialog decides itself whether the name field holds something to accept.
        QDialog* pDialog = a->pDialog;
        if (nResult == IDOK)
            pDialog->accept();
        else
            pDialog->reject();
        return;
    }
    a->nResult = nResult == IDOK ? IDOK : IDCANCEL;
}

std::string FileDialogFileName(HWND hPanel) {
    ActiveFileDialog* a = ActiveFor(hPanel);
    if (!a) return {};
    // The field is read afresh, since the user may have typed over the name last set.
    if (a->pDialog)
        if (auto* pEdit = a->pDialog->findChild<QLineEdit*>("fileNameEdit"))
            return pEdit->text().toStdString();
    return a->sFileName;
}

std::string FileDialogFolder(HWND hPanel) {
    ActiveFileDialog* a = ActiveFor(hPanel);
    if (!a) return {};
    // Qt gives an absolute path, whereas with a hook the folder comes back as it was set, "."
    // included.
    if (a->pDialog) return a->pDialog->directory().absolutePath().toStdString();
    return a->sFolder;
}

std::string FileDialogOkText(HWND hPanel) {
    ActiveFileDialog* a = ActiveFor(hPanel);
    if (!a) return {};
    // Without szOkText this is Qt's own label, but an empty string with a hook.
    if (a->pDialog) return a->pDialog->labelText(QFileDialog::Accept).toStdString();
    return a->sOkText;
}

// An empty hook brings the real dialog back. A running hook must not replace itself, as that would
// destroy the function being executed.
void SetFileDialogHook(FileDialogHook hook) {
    g_hook = std::move(hook);
}
