// Every resource dialog in English and German as the platform lays it out, also with long
// texts set while it runs: each text fits its control by the font's metrics, no control overlaps
// another (a group box holds its contents), every control lies inside the dialog and no "&" shows.
// Mnemonics of static texts focus the control that follows them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include "platform/dialog.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "resources/resources.h"

namespace {

std::intptr_t QuietProc(HWND, UINT uMsg, WPARAM, LPARAM) {
    return uMsg == WM_INITDIALOG ? 1 : 0;
}

// Texts the dialog procedures set while the dialog runs, long ones: they get room too.
struct RuntimeText {
    int nDialog;
    int nControl;
    const char* szText;
};
// Dialog and control ids must match the resources. The texts are longer than a usual one, so a
// layout that measures only the template text fails.
const RuntimeText kRuntimeTexts[] = {
    {126, 1062, "Kestrel 0.1.0 (Linux, Qt 6.4, built 2026-12-18 for Debian 12)"},
    {110, 1050, "RS485: Tx enable"},
    {121, 1074, "orvex-target-with-a-long-name.lab.example.net (192.168.117.204)"},
    {120, 1070, "Downloading kestrel_0.1.1_amd64 from the update server: 1834 of 2211 kB"},
    {127, 1024, "zuletzt aktiven Telnet-Sitzungen und seriellen Ports"},
};
// Set by the test before each run with RuntimeTextProc, which reads it while the dialog is being
// created.
int g_nRuntimeDialog = 0;

std::intptr_t RuntimeTextProc(HWND hDlg, UINT uMsg, WPARAM, LPARAM) {
    if (uMsg != WM_INITDIALOG) return 0;
    for (const RuntimeText& r : kRuntimeTexts)
        if (r.nDialog == g_nRuntimeDialog) SetDlgItemText(hDlg, r.nControl, r.szText);
    return 1;
}

// What a person reads: mnemonic marks drawn as underlines, "&&" as "&".
QString Visible(const QString& s) {
    // "&File" gives "File", and a single "&" at the end vanishes. A doubled one is kept as "(&&)",
    // so "A && B" gives "A (&&) B" and fails the check in CheckDialog that no "&" is shown.
    QString sOut;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '&')
            sOut += s[i];
        else if (++i < s.size() && s[i] == '&')
            sOut += "(&&)";
        else if (i < s.size())
            sOut += s[i];
    }
    return sOut;
}

// Names a control in failure messages by class and text, such as QLabel "Port". A widget that is
// no label, button or group box gets empty quotes.
std::string Name(const QWidget* p) {
    QString sText;
    if (auto* l = qobject_cast<const QLabel*>(p)) sText = l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(p)) sText = b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(p)) sText = g->title();
    return std::string(p->metaObject()->className()) + " \"" + sText.toStdString() + "\"";
}

// The rectangle the style draws a group box's title in, in the box's coordinates.
QRect GroupTitleRect(const QGroupBox* g) {
    // Built by hand because the option a group box fills for itself isn't public. Frame and label
    // must both be listed as sub-controls, since the style places the title in relation to the
    // frame.
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.textAlignment = g->alignment();
    return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
}

// Where the control's text goes and the text as the control draws it; empty: no text.
QRect TextRect(const QWidget* p, QString* psText, int* pnFlags) {
    *pnFlags = Qt::TextShowMnemonic;
    if (auto* l = qobject_cast<const QLabel*>(p)) {
        *psText = l->text();
        // A label without a buddy draws its "&" as it stands. Dropping the mnemonic flag makes the
        // measurement include that character and makes CheckDialog look at the raw text.
        if (!l->buddy()) *pnFlags = 0;
        *pnFlags |= static_cast<int>(l->alignment()) | (l->wordWrap() ? Qt::TextWordWrap : 0);
        return l->contentsRect();
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(p)) {
        *psText = b->text();
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        // For check boxes and radio buttons this is the area beside the indicator, so the
        // indicator's width doesn't count as room for the text.
        QStyle::SubElement e = qobject_cast<const QCheckBox*>(b) ? QStyle::SE_CheckBoxContents
                               : qobject_cast<const QRadioButton*>(b)
                                   ? QStyle::SE_RadioButtonContents
                                   : QStyle::SE_PushButtonContents;
        *pnFlags |= qobject_cast<const QPushButton*>(b) ? Qt::AlignCenter
                                                        : Qt::AlignLeft | Qt::AlignVCenter;
        return b->style()->subElementRect(e, &opt, b);
    }
    if (auto* g = qobject_cast<const QGroupBox*>(p)) {
        *psText = g->title();
        return GroupTitleRect(g);
    }
    psText->clear();
    return {};
}

// True only if the outer one is a group box and the inner one lies entirely within it; a control
// that sticks out of its box counts as an overlap.
bool HoldsIt(const QWidget* pOuter, const QWidget* pInner) {
    return qobject_cast<const QGroupBox*>(pOuter) &&
           pOuter->geometry().contains(pInner->geometry());
}

// Creates the dialog with the given procedure and checks the laid-out widgets one by one and in
// pairs. The assertions return from this function only, so the caller goes on with the next
// dialog.
void CheckDialog(const DialogTemplate* pTemplate, DLGPROC pfnProc) {
    HWND hDlg = CreateDialogParam(pTemplate, nullptr, pfnProc, 0);
    ASSERT_NE(hDlg, nullptr);
    auto* pDialog = qobject_cast<QDialog*>(WidgetOfWindow(hDlg));
    ASSERT_NE(pDialog, nullptr);
    std::vector<QWidget*> controls;
    // Direct children only: the parts inside a control, such as a combo box's line edit, lie on
    // top of it and would be reported as overlaps. Children that are windows of their own are left
    // out too.
    for (QObject* o : pDialog->children())
        if (auto* p = qobject_cast<QWidget*>(o); p && !p->isWindow()) controls.push_back(p);
    // The platform may add widgets of its own, so there can be more children than template
    // controls but not fewer.
    ASSERT_GE(controls.size(), static_cast<std::size_t>(pTemplate->nControls));
    for (QWidget* p : controls) {
        SCOPED_TRACE(Name(p));
        EXPECT_TRUE(pDialog->rect().contains(p->geometry()))
            << "at " << p->x() << "," << p->y() << " " << p->width() << "x" << p->height() << " in "
            << pDialog->width() << "x" << pDialog->height();
        QString sText;
        int nFlags;
        QRect rcText = TextRect(p, &sText, &nFlags);
        if (!sText.isEmpty()) {
            // The result isn't clipped to rcText: it grows wider, or taller for wrapped text, when
            // the text needs more, and then contains() fails.
            QRect rcNeeded = p->fontMetrics().boundingRect(rcText, nFlags, sText);
            EXPECT_TRUE(rcText.contains(rcNeeded))
                << "text needs " << rcNeeded.width() << "x" << rcNeeded.height() << ", has "
                << rcText.width() << "x" << rcText.height();
            QString sShown = nFlags & Qt::TextShowMnemonic ? Visible(sText) : sText;
            EXPECT_FALSE(sShown.contains('&')) << sShown.toStdString();
        }
        if (auto* c = qobject_cast<QComboBox*>(p); c && c->lineEdit()) {
            // An editable combo box draws its text in an inner line edit, which TextRect doesn't
            // cover; a line of text has to fit its height.
            EXPECT_GE(c->lineEdit()->height(), c->fontMetrics().height());
        }
        for (QWidget* q : controls) {
            // Asked both ways round, because either of the two may be the group box.
            if (q == p || HoldsIt(p, q) || HoldsIt(q, p)) continue;
            EXPECT_FALSE(p->geometry().intersects(q->geometry())) << "overlaps " << Name(q);
        }
        // What a group box holds stays clear of its title.
        if (auto* g = qobject_cast<QGroupBox*>(p)) {
            for (QWidget* q : controls) {
                if (q == p || !HoldsIt(p, q)) continue;
                // The title rectangle is in the box's coordinates while q's geometry is in the
                // dialog's, so it is moved by the box's position first.
                EXPECT_FALSE(GroupTitleRect(g).translated(g->pos()).intersects(q->geometry()))
                    << "covers the title: " << Name(q);
            }
        }
    }
    DestroyWindow(hDlg);
}

} // namespace

TEST(DialogLayout, EveryResourceDialogIsReadableInBothLanguages) {
    for (const DialogResource& d : DialogResources()) {
        for (const DialogTemplate* p : {d.pEnglish, d.pGerman}) {
            SCOPED_TRACE("dialog " + std::to_string(d.nId) + (p == d.pGerman ? " de" : " en"));
            CheckDialog(p, QuietProc);
            // The first pass shows the template texts alone, the second adds the long ones. The id
            // has to be set before the second dialog is created.
            g_nRuntimeDialog = d.nId;
            SCOPED_TRACE("with texts set at run time");
            CheckDialog(p, RuntimeTextProc);
        }
    }
}

// Telnet dialog 500 has the same mnemonics in both languages, so one key table serves both.
TEST(DialogLayout, StaticMnemonicFocusesTheNextControl) {
    const DialogResource* pTelnet = FindDialogResource(500);
    ASSERT_NE(pTelnet, nullptr);
    for (const DialogTemplate* p : {pTelnet->pEnglish, pTelnet->pGerman}) {
        HWND hDlg = CreateDialogParam(p, nullptr, QuietProc, 0);
        ASSERT_NE(hDlg, nullptr);
        QWidget* pDialog = WidgetOfWindow(hDlg);
        // Without an active window there is no focus widget, and the key clicks below would have
        // no target.
        QApplication::setActiveWindow(pDialog);
        SetDlgItemFocus(hDlg, 500);
        // Each key starts from where the one before left the focus: from 500, Alt+P goes to 510,
        // Alt+T to 520 and Alt+H back to 500.
        struct {
            Qt::Key key;
            int nControl;
        } const keys[] = {{Qt::Key_P, 510}, {Qt::Key_T, 520}, {Qt::Key_H, 500}};
        for (const auto& k : keys) {
            QTest::keyClick(QApplication::focusWidget(), k.key, Qt::AltModifier);
            QWidget* pFocus = QApplication::focusWidget();
            ASSERT_NE(pFocus, nullptr);
            QWidget* pWanted = FindWindowRecord(hDlg)->controls[k.nControl];
            // In an editable combo box the inner line edit takes the focus, so a focus widget
            // whose parent is the wanted control counts as well.
            EXPECT_TRUE(pFocus == pWanted || pFocus->parentWidget() == pWanted)
                << "Alt+" << QTest::toString(k.key) << " focused " << Name(pFocus);
        }
        DestroyWindow(hDlg);
    }
}
