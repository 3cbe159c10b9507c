// The file dialog itself, shown offscreen and answered the way a user would.
#include <cstring>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/temp_home.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"

namespace {

// Panel of the dialog now open, stored by PanelProc at its start. The timer functions need it to
// reach a dialog that was created inside the blocking call.
HWND g_hPanel = nullptr;
bool g_bFileOk = false;
bool g_bChecked = false;

// Hook of the extra panel. It ticks the box when the panel starts and reads it again on
// CDN_FILEOK, while the controls still exist. After the dialog call has returned it would be too
// late to ask.
std::intptr_t PanelProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM lParam) {
    if (uMsg == WM_INITDIALOG) {
        g_hPanel = hDlg;
        CheckDlgButton(hDlg, 456, true);
    }
    if (uMsg == WM_NOTIFY && lParam == CDN_FILEOK) {
        g_bFileOk = true;
        g_bChecked = IsDlgButtonChecked(hDlg, 456);
    }
    return 0;
}

const DialogControl kPanel[] = {
    {DialogControlClass::CheckBox, 456, "Option", 4, 4, 80, 10, 0},
};
const DialogTemplate kPanelTemplate = {999, "", 100, 20, kPanel, 1};

class QtFileDialog : public TempHome {};

TEST_F(QtFileDialog, SeveralFilesWithTheirFolderAndThePanelReadBack) {
    WriteFile(root / "in" / "a.txt", "a");
    WriteFile(root / "in" / "b.txt", "b");
    std::string sFolder = (root / "in").string();
    char szFile[256] = {};
    char szTitle[64] = {};
    FileDialogFilter filters[] = {{"All Files (*.*)", "*.*"}, {"Text (*.TXT)", "*.txt"}};
    FileDialogRequest r;
    r.bMultiSelect = true;
    r.bFileMustExist = true;
    r.szTitle = "Pick";
    r.szOkText = "&Send";
    r.szInitialDir = sFolder.c_str();
    r.pFilters = filters;
    r.nFilters = 2;
    // Filters count from 1, so 2 selects the *.txt entry.
    r.nFilterIndex = 2;
    r.szFile = szFile;
    r.cchFile = sizeof szFile;
    r.szFileTitle = szTitle;
    r.cchFileTitle = sizeof szTitle;
    r.pTemplate = &kPanelTemplate;
    r.pfnHook = PanelProc;
    std::string sOkText, sShownFolder;
    // Queued before the dialog opens, because GetOpenFileName does not return until the dialog
    // closes. The timer fires in the dialog's own event loop and plays the user there.
    QTimer::singleShot(0, [&] {
        sOkText = FileDialogOkText(g_hPanel);
        sShownFolder = FileDialogFolder(g_hPanel);
        FileDialogSetFileName(g_hPanel, "\"a.txt\" \"b.txt\"");
        FileDialogClose(g_hPanel, IDOK);
    });
    // A dialog that the answer did not close fails the test instead of hanging it.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    watchdog.start(5000);
    ASSERT_TRUE(GetOpenFileName(&r)) << CommDlgExtendedError();
    EXPECT_EQ(sOkText, "&Send");
    EXPECT_EQ(sShownFolder, sFolder);
    // Several files come back as the folder, then each name, each ended by a zero, with one more
    // zero at the end. Behind the folder that makes 1 + 6 + 6 + 1 = 14 bytes. Both strings need
    // explicit lengths, or they would stop at the first zero.
    EXPECT_EQ(std::string(szFile, sFolder.size() + 14),
              sFolder + std::string("\0a.txt\0b.txt\0\0", 14));
    // The first name starts one past the zero that ends the folder.
    EXPECT_EQ(r.nFileOffset, static_cast<int>(sFolder.size()) + 1);
    EXPECT_STREQ(szTitle, "a.txt");
    EXPECT_EQ(r.nFilterIndex, 2);
    EXPECT_TRUE(g_bFileOk);
    EXPECT_TRUE(g_bChecked);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// Cancel and a real failure both return false. Only the error code tells them apart, and it must
// be 0 here.
TEST_F(QtFileDialog, CancelIsNoError) {
    FileDialogRequest r;
    char szFile[64] = {};
    r.szFile = szFile;
    r.cchFile = sizeof szFile;
    r.pTemplate = &kPanelTemplate;
    r.pfnHook = PanelProc;
    QTimer::singleShot(0, [] { FileDialogClose(g_hPanel, IDCANCEL); });
    EXPECT_FALSE(GetSaveFileName(&r));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

} // namespace
