/*
 * Drives dialogs, the font dialog and message boxes the way a user would and checks what comes
 * back to the caller. Modal calls block, so the tests act from inside them: through a hook
 * installed beforehand, or through a timer that fires in the nested event loop and closes the
 * active modal widget. TestDlgProc records the commands it gets in a Trace, whose address travels
 * as the init parameter, and the test reads that record after the dialog has ended. Hooks, toolkit
 * language and message box texts are state shared by the whole process, so the tests put them back
 * before they finish.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "platform/dialog.h"
#include "platform/font_dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace {

// TestDlgProc relies on these ids: 100 is the number field, 102 switches that field off and on,
// and 103 is filled with two strings at start.
const DialogControl kControls[] = {
    {DialogControlClass::Edit, 100, "", 10, 10, 60, 12, 0},
    {DialogControlClass::UpDown, 101, "", 70, 10, 10, 12, 0},
    {DialogControlClass::CheckBox, 102, "Check", 10, 30, 60, 10, 0},
    {DialogControlClass::ComboBox, 103, "", 10, 50, 60, 60, 0},
    {DialogControlClass::Button, IDOK, "OK", 10, 80, 40, 14, DS_DEFAULT},
    {DialogControlClass::Button, IDCANCEL, "Cancel", 60, 80, 40, 14, 0},
};
const DialogTemplate kTemplate = {900, "Test",    120,
                                  100, kControls, static_cast<int>(std::size(kControls))};

// What TestDlgProc saw: each command as "id:code", and the number read when OK was pressed. The
// value stays -1 if OK never came.
struct Trace {
    std::vector<std::string> events;
    int nValue = -1;
};

std::intptr_t TestDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Static because later messages don't carry the pointer; each new dialog overwrites it at
    // WM_INITDIALOG, so only one dialog at a time can be traced.
    static Trace* pTrace;
    if (uMsg == WM_INITDIALOG) {
        // Must come before the fields are filled: SetDlgItemInt changes the edit text, which sends
        // WM_COMMAND back into this procedure, and that branch writes through pTrace.
        pTrace = reinterpret_cast<Trace*>(lParam);
        SetDlgItemInt(hDlg, 100, 5);
        AddDlgItemString(hDlg, 103, "first");
        AddDlgItemString(hDlg, 103, "second");
        return 1;
    }
    if (uMsg != WM_COMMAND) return 0;
    int nId = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    pTrace->events.push_back(std::to_string(nId) + ":" + std::to_string(nCode));
    // A checked box 102 disables the edit, an unchecked one enables it again.
    if (nId == 102) EnableDlgItem(hDlg, 100, !IsDlgButtonChecked(hDlg, 102));
    if (nId == IDOK) {
        bool bOk;
        // bOk reports whether the field held a number, and it becomes the dialog result: 1 for a
        // valid number, 0 otherwise.
        pTrace->nValue = GetDlgItemInt(hDlg, 100, &bOk);
        EndDialog(hDlg, bOk ? 1 : 0);
    }
    if (nId == IDCANCEL) EndDialog(hDlg, 2);
    return 1;
}

} // namespace

// The hook plays the user while DialogBoxParam is running. It starts from the state that
// WM_INITDIALOG left, goes through the combo box, the check box and the edit, and ends the dialog
// with OK.
TEST(Dialog, HookDrivesAModalDialog) {
    Trace trace;
    int nSeen = 0;
    SetDialogHook([&](HWND hDlg, int nTemplate) {
        nSeen = nTemplate;
        char sz[16];
        GetDlgItemText(hDlg, 100, sz, sizeof sz);
        EXPECT_STREQ(sz, "5");
        EXPECT_EQ(GetDlgItemCount(hDlg, 103), 2);
        // Choosing is by zero-based index, so 1 picks "second".
        ChooseDlgItem(hDlg, 103, 1);
        GetDlgItemText(hDlg, 103, sz, sizeof sz);
        EXPECT_STREQ(sz, "second");
        // The procedure handles this click at once, so the next two lines can already see the box
        // checked and the edit disabled.
        PressDlgButton(hDlg, 102);
        EXPECT_TRUE(IsDlgButtonChecked(hDlg, 102));
        EXPECT_FALSE(IsDlgItemEnabled(hDlg, 100));
        TypeDlgItemText(hDlg, 100, "7"); // disabled: the user cannot type there
        // The second click unchecks the box and enables the edit, so that 42 is accepted where 7
        // was not.
        PressDlgButton(hDlg, 102);
        TypeDlgItemText(hDlg, 100, "42");
        PressDlgButton(hDlg, IDOK);
    });
    EXPECT_EQ(DialogBoxParam(&kTemplate, nullptr, TestDlgProc, reinterpret_cast<LPARAM>(&trace)),
              1);
    // The hook holds references to this test's locals and must not outlive them.
    SetDialogHook({});
    EXPECT_EQ(nSeen, 900);
    EXPECT_EQ(trace.nValue, 42);
    // Setting an edit text notifies EN_CHANGE, as the classic edit control does.
    EXPECT_EQ(trace.events.front(), "100:768");
    // 103:1 is the combo box reporting a changed selection (CBN_SELCHANGE); 1:0 below is the click
    // on OK, the last command before the dialog ended.
    EXPECT_NE(std::find(trace.events.begin(), trace.events.end(), "103:1"), trace.events.end());
    EXPECT_EQ(trace.events.back(), "1:0");
}

// With a hook that returns without ending the dialog, DialogBoxParam comes back with -1 instead of
// waiting for input. That differs from the results TestDlgProc gives, which are 0, 1 and 2.
TEST(Dialog, HookThatLeavesTheDialogOpenEndsItWithMinusOne) {
    Trace trace;
    SetDialogHook([](HWND, int) {});
    EXPECT_EQ(DialogBoxParam(&kTemplate, nullptr, TestDlgProc, reinterpret_cast<LPARAM>(&trace)),
              -1);
    SetDialogHook({});
}

TEST(Dialog, ModelessDialogLivesUntilDestroyed) {
    Trace trace;
    HWND hDlg =
        CreateDialogParam(&kTemplate, nullptr, TestDlgProc, reinterpret_cast<LPARAM>(&trace));
    ASSERT_NE(hDlg, nullptr);
    EXPECT_TRUE(IsDialog(hDlg));
    PressDlgButton(hDlg, IDCANCEL);
    // Cancel makes the procedure call EndDialog, yet the handle of a modeless dialog stays valid
    // until DestroyWindow.
    EXPECT_TRUE(IsWindow(hDlg));
    DestroyWindow(hDlg);
    EXPECT_FALSE(IsWindow(hDlg));
}

// The hook's return value becomes the result of ChooseFixedFont, and its changes reach the caller
// through the pointers in the request. It leaves the second check alone, so bBlock must keep the
// true it started with.
TEST(FontDialog, HookAnswersTheDialog) {
    LOGFONT lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
    bool bSteady = false, bBlock = true;
    FontDialogRequest request;
    request.plf = &lf;
    request.pbCheck1 = &bSteady;
    request.pbCheck2 = &bBlock;
    SetFontDialogHook([](const FontDialogRequest& r) {
        r.plf->lfHeight = -20;
        *r.pbCheck1 = true;
        return 1;
    });
    EXPECT_EQ(ChooseFixedFont(request), 1);
    SetFontDialogHook({});
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_TRUE(bSteady);
    EXPECT_TRUE(bBlock);
}

// A German user's font dialog speaks German in the toolkit's own labels and buttons too,
// as do its file and colour dialogs; the run's language can go back to the untranslated one.
TEST(FontDialog, ToolkitTextsFollowTheRunsLanguage) {
    LOGFONT lf{};
    lf.lfHeight = -13;
    std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
    FontDialogRequest request;
    request.plf = &lf;
    // Opens the real font dialog and returns its button texts. The timer is started first because
    // ChooseFixedFont blocks; it fires inside the dialog's event loop, collects the texts and
    // closes the dialog, which counts as cancelled and gives 0.
    auto fnButtons = [&] {
        QStringList buttons;
        QTimer::singleShot(50, [&] {
            if (QWidget* pDialog = QApplication::activeModalWidget()) {
                for (QAbstractButton* b : pDialog->findChildren<QAbstractButton*>())
                    buttons << b->text();
                pDialog->close();
            }
        });
        EXPECT_EQ(ChooseFixedFont(request), 0);
        return buttons;
    };
    ASSERT_TRUE(SetToolkitLanguage("de"));
    QStringList german = fnButtons();
    // A null language goes back to the untranslated texts, which also leaves the process as the
    // other tests expect it.
    ASSERT_TRUE(SetToolkitLanguage(nullptr));
    QStringList english = fnButtons();
    // The mnemonic mark may or may not be part of the label, so both spellings pass.
    EXPECT_TRUE(german.contains("&Abbrechen") || german.contains("Abbrechen"))
        << german.join("|").toStdString();
    EXPECT_TRUE(english.contains("&Cancel") || english.contains("Cancel"))
        << english.join("|").toStdString();
}

namespace {

// The frame procedure needs the client's handle, but the client is created after the frame; until
// then DefFrameProc gets null.
HWND g_hOwnerMdiClient = nullptr;
LRESULT OwnerFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return DefFrameProc(hWnd, g_hOwnerMdiClient, uMsg, wParam, lParam);
}

// A child window's own geometry is relative to its parent, so the rectangle is mapped to the
// screen, where dialogs and boxes are placed.
QPoint GlobalCentre(const QWidget* p) {
    return QRect(p->mapToGlobal(QPoint(0, 0)), p->size()).center();
}

std::intptr_t QuietProc(HWND, UINT uMsg, WPARAM, LPARAM) {
    return uMsg == WM_INITDIALOG ? 1 : 0;
}

} // namespace

// Dialogs and boxes open centred over the window that owns them, a terminal window in a
// corner of the frame as well as the frame; a box without caption names the error in the
// run's language and so do its buttons.
TEST(Dialog, DialogsAndBoxesOpenCentredOverTheirOwner) {
    RegisterWindowClass("KsOwnerFrame", OwnerFrameProc, 0, 0);
    RegisterWindowClass("KsOwnerChild", DefMDIChildProc, 0, 0);
    HWND hOwnerFrame = CreateFrameWindow("KsOwnerFrame", "Owner", 0, nullptr, nullptr);
    ASSERT_NE(hOwnerFrame, nullptr);
    g_hOwnerMdiClient = CreateMdiClient(hOwnerFrame);
    ShowWindow(hOwnerFrame, SW_SHOWNORMAL);
    // The child sits in the frame's top left corner and is much smaller (300 x 220 in 700 x 520),
    // so the two centres lie far apart and a dialog centred over the wrong one fails.
    MoveWindow(hOwnerFrame, 60, 40, 700, 520);
    HWND hChild = MdiCreateChild(g_hOwnerMdiClient, "KsOwnerChild", "Child", 0);
    ASSERT_NE(hChild, nullptr);
    MoveWindow(hChild, 0, 0, 300, 220);
    PumpMessages();
    SetMessageBoxDefaultCaption("Fehler");
    SetMessageBoxButtonText(IDRETRY, "&Wiederholen");
    SetMessageBoxButtonText(IDCANCEL, "Abbrechen");
    for (HWND hOwner : {hChild, hOwnerFrame}) {
        QWidget* pOwner = WidgetOfWindow(hOwner);
        SCOPED_TRACE(hOwner == hChild ? "terminal" : "frame");
        Trace trace;
        HWND hDlg =
            CreateDialogParam(&kTemplate, hOwner, QuietProc, reinterpret_cast<LPARAM>(&trace));
        ASSERT_NE(hDlg, nullptr);
        PumpMessages();
        QPoint ptDialog = WidgetOfWindow(hDlg)->frameGeometry().center();
        // Two pixels in total, x and y added, leave room for the rounding of odd sizes.
        EXPECT_LE((ptDialog - GlobalCentre(pOwner)).manhattanLength(), 2);
        DestroyWindow(hDlg);

        QString sCaption;
        QStringList buttons;
        QPoint ptBox;
        // Queued before MessageBox blocks, so it runs as soon as the box's event loop does. It
        // copies the caption, texts and position, because the box is gone once the call returns.
        QTimer::singleShot(0, [&] {
            if (QWidget* pBox = QApplication::activeModalWidget()) {
                sCaption = pBox->windowTitle();
                for (QAbstractButton* b : pBox->findChildren<QAbstractButton*>())
                    buttons << b->text();
                ptBox = pBox->frameGeometry().center();
                // Closing the box without pressing a button answers IDCANCEL, which the call below
                // expects.
                pBox->close();
            }
        });
        // If the first timer fires before the box is the active modal widget, it does nothing and
        // the box would stay open for good. This one closes it after five seconds, so the test
        // fails instead of hanging. It is local to the loop body, so a finished round leaves no
        // timer behind.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        watchdog.start(5000);
        EXPECT_EQ(
            MessageBox(hOwner, "Port not available", nullptr, MB_RETRYCANCEL | MB_ICONEXCLAMATION),
            IDCANCEL);
        EXPECT_EQ(sCaption.toStdString(), "Fehler");
        // The order of the buttons depends on the platform style; sorted, "&Wiederholen" comes
        // first because '&' sorts before 'A'.
        buttons.sort();
        EXPECT_EQ(buttons.join(",").toStdString(), "&Wiederholen,Abbrechen");
        EXPECT_LE((ptBox - GlobalCentre(pOwner)).manhattanLength(), 2);
    }
    // Caption and button texts apply to the whole process; null takes the override for a button
    // away.
    SetMessageBoxDefaultCaption("Error");
    SetMessageBoxButtonText(IDRETRY, nullptr);
    SetMessageBoxButtonText(IDCANCEL, nullptr);
    DestroyWindow(hOwnerFrame);
    PumpMessages();
}
