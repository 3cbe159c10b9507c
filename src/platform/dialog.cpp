/*
 * Builds Qt dialogs from constant templates and lets a dialog procedure drive them with window
 * messages instead of Qt signals. CreateDialogRecord makes the window record, the widgets and the
 * map from id to widget; the signals connected there end in Notify, which sends WM_COMMAND. The
 * functions that read or change a control find its widget through Control and choose the action by
 * its Qt class. A dialog procedure may end or destroy its dialog during any message, so the code
 * keeps the handle and looks the record up again afterwards. A modal result travels through the
 * record: EndDialog stores it and DialogBoxParam reads it before destroying the window.
 */
#include "platform/dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dialog_layout.h"
#include "platform/window_internal.h"

namespace {

// While this is set, DialogBoxParam calls it in place of the modal loop and CreateDialogParam
// leaves its dialog hidden.
DialogHook g_dialogHook;

class DialogWidget : public QDialog {
  public:
    DialogWidget(HWND h, QWidget* pParent) : QDialog(pParent), hDlg(h) {}
    HWND hDlg;

  protected:
    // Escape and the title bar's close button are the Cancel command, as in the
    // classic dialog manager; Enter presses the default button.
    void reject() override {
        // QDialog::reject is deliberately not called: the dialog stays open until its procedure
        // answers IDCANCEL with EndDialog. The lookup skips the message once the record is gone.
        if (FindWindowRecord(hDlg)) SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    }
    // Opens centred over the window that owns it, once its size is known.
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        // A spontaneous show event comes from the window system, for example after minimising, and
        // must not move a dialog the user has placed elsewhere.
        if (!e->spontaneous() && isWindow()) CentreOverOwner(this, parentWidget());
    }
    void closeEvent(QCloseEvent* e) override {
        // An ignored close event keeps Qt from hiding the window, so the procedure can refuse to
        // close.
        e->ignore();
        reject();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            Window* w = FindWindowRecord(hDlg);
            if (!w) return;
            // The loop returns right after the press, because the handler may destroy the dialog
            // and with it the map being walked. Without an enabled default button the key is still
            // used up here and never reaches QDialog's own Enter handling.
            for (auto& [nId, p] : w->controls) {
                auto* b = qobject_cast<QPushButton*>(p.data());
                if (b && b->isDefault() && b->isEnabled()) {
                    PressDlgButton(hDlg, nId);
                    return;
                }
            }
            return;
        }
        QDialog::keyPressEvent(e);
    }
};

// Packs the id into the low word and the code into the high word: id 5 with EN_CHANGE (0x0300)
// gives 0x03000005, and id -1 arrives as 0xFFFF. A signal that comes after the record is gone is
// dropped.
void Notify(HWND hDlg, int nId, WORD wCode) {
    if (FindWindowRecord(hDlg))
        SendMessage(hDlg, WM_COMMAND,
                    static_cast<WPARAM>(nId & 0xFFFF) | (static_cast<WPARAM>(wCode) << 16), 0);
}

// An edit field with its list always shown below it, both in the control's rectangle; the
// list shows the combo box's own entries, so everything that reads or fills a combo box
// works unchanged.
class SimpleComboBox : public QComboBox {
  public:
    explicit SimpleComboBox(QWidget* pParent) : QComboBox(pParent), pList(new QListView(this)) {
        // Has to come before the connection below, since lineEdit() is null until the box is
        // editable.
        setEditable(true);
        pList->setModel(model());
        pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The edit field keeps the focus; its arrow keys move through the list.
        pList->setFocusPolicy(Qt::NoFocus);
        // The entry that the edit field holds is marked, also when the text was set with the
        // combo box's signals blocked or was typed.
        connect(lineEdit(), &QLineEdit::textChanged, pList, [this](const QString& s) {
            // findText gives -1 for a text that is no entry; that makes an invalid index, which
            // leaves the list without a mark.
            QModelIndex i = model()->index(findText(s, Qt::MatchExactly), modelColumn());
            if (!i.isValid()) pList->clearSelection();
            pList->setCurrentIndex(i);
        });
    }
    QListView* List() const { return pList; }
    // The list is permanently visible, so no popup may open, and the empty paintEvent leaves out
    // the usual frame and arrow behind the two child widgets.
    void showPopup() override {}

  protected:
    void paintEvent(QPaintEvent*) override {}
    bool event(QEvent* e) override {
        // The base class runs first so that Arrange has the last word on the geometry.
        bool bDone = QComboBox::event(e);
        // The combo box places its edit field over its whole height again on these.
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::StyleChange:
        case QEvent::FontChange: Arrange(); break;
        default: break;
        }
        return bDone;
    }

  private:
    void Arrange() {
        QLineEdit* e = lineEdit();
        e->setFrame(true);
        // The edit field takes its preferred height and the list the rest: a box 100 high with a
        // 22 high field leaves 78 for the list. A box of only 15 gives all 15 to the field and 0
        // to the list.
        int nEdit = std::min(height(), e->sizeHint().height());
        e->setGeometry(0, 0, width(), nEdit);
        pList->setGeometry(0, nEdit, width(), height() - nEdit);
    }
    QListView* pList;
};

// A drop-down list closes on the release of the first click, so the second click of a
// double click goes to whatever lay under the list. A press soon after a click on an entry
// and near it is that second click: it is taken from the application, together with the
// rest of its click, and reported as the double click.
class PopupDoubleClick : public QObject {
  public:
    PopupDoubleClick(QComboBox* pCombo, HWND h, int n)
        : QObject(pCombo), pBox(pCombo), hDlg(h), nId(n) {
        // This filter on the list's viewport is permanent and notices the first click. The filter
        // on the whole application is added by Arm and lasts only until Disarm, as it sees every
        // event of the program.
        pBox->view()->viewport()->installEventFilter(this);
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, this, [this] {
            // While a second click is being swallowed the filter must outlive the timeout, or the
            // release of that click would reach the widget under the mouse.
            if (!bSwallowing) Disarm();
        });
    }
    ~PopupDoubleClick() override { Disarm(); }

    // Runs through three states: idle waits for a release on a list entry, armed judges the next
    // press, and swallowing eats everything from the left button up to its release. Returning true
    // withholds the event from its target.
    bool eventFilter(QObject* o, QEvent* e) override {
        bool bMouse = e->type() == QEvent::MouseButtonPress ||
                      e->type() == QEvent::MouseButtonDblClick ||
                      e->type() == QEvent::MouseButtonRelease;
        if (!bMouse || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton) return false;
        auto* m = static_cast<QMouseEvent*>(e);
        if (bSwallowing) {
            if (e->type() == QEvent::MouseButtonRelease) Disarm();
            return true;
        }
        if (bArmed && e->type() != QEvent::MouseButtonRelease) {
            // All three must hold: the list has closed, the time is within the double-click
            // interval and the place is near the first release. With limits of 400 ms and 10
            // pixels, a press after 150 ms that is 3 pixels right and 2 down counts, as 3 + 2 = 5.
            bool bSecond = !pBox->view()->isVisible() &&
                           clock.elapsed() <= QApplication::doubleClickInterval() &&
                           (m->globalPosition().toPoint() - pos).manhattanLength() <=
                               QApplication::startDragDistance();
            // A press that fails the test is an ordinary click, so it goes on to its target and
            // the waiting ends.
            if (!bSecond) {
                Disarm();
                return false;
            }
            bSwallowing = true;
            // After this click's events, not from inside them: the dialog may end or open a
            // box of its own.
            QTimer::singleShot(0, pBox, [h = hDlg, n = nId] { Notify(h, n, CBN_DBLCLK); });
            return true;
        }
        // A release beside the entries does not arm. The event itself passes on, so the combo box
        // still makes its choice and closes the list.
        if (o == pBox->view()->viewport() && e->type() == QEvent::MouseButtonRelease &&
            pBox->view()->indexAt(m->position().toPoint()).isValid())
            Arm(m->globalPosition().toPoint());
        return false;
    }

  private:
    void Arm(QPoint posRelease) {
        pos = posRelease;
        clock.start();
        // Arming again only restarts the time and the place; bArmed records that the application
        // filter is already installed.
        if (!bArmed) qApp->installEventFilter(this);
        bArmed = true;
        timeout.start(QApplication::doubleClickInterval());
    }
    void Disarm() {
        // Works in every state, so the timeout, the filter and the destructor can all call it. The
        // check of qApp covers a combo box destroyed after the application object.
        if (bArmed && qApp) qApp->removeEventFilter(this);
        bArmed = bSwallowing = false;
        timeout.stop();
    }
    QComboBox* pBox;
    HWND hDlg;
    int nId;
    QTimer timeout;
    QElapsedTimer clock;
    QPoint pos;
    bool bArmed = false;
    bool bSwallowing = false;
};

// Creates the widget for one template entry and connects its signals to Notify. Initial texts are
// set before the connections, so building a dialog sends no change messages. Later, textChanged
// also fires for texts set by code, while clicked and activated fire only for the user's actions.
// An unknown kind gives null, which the caller skips.
QWidget* MakeControl(HWND hDlg, QWidget* pParent, const DialogControl& c) {
    QString text = QString::fromUtf8(c.szText ? c.szText : "");
    int nId = c.nId;
    switch (c.kind) {
    case DialogControlClass::Button: {
        auto* b = new QPushButton(text, pParent);
        b->setDefault(c.dwStyle & DS_DEFAULT);
        // Qt makes push buttons in a dialog auto-default, so that the focused one would become the
        // default; here only DS_DEFAULT decides what Enter presses.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b,
                         [hDlg, nId] { Notify(hDlg, nId, BN_CLICKED); });
        return b;
    }
    case DialogControlClass::CheckBox: {
        auto* b = new QCheckBox(text, pParent);
        // PlaceControl later puts line breaks into the shown text. These properties tell it to do
        // so and keep the text as given, for wrapping again and for GetDlgItemText.
        b->setProperty("ksMultiline", static_cast<bool>(c.dwStyle & DS_MULTILINE));
        if (c.dwStyle & DS_MULTILINE) b->setProperty("ksRawText", text);
        QObject::connect(b, &QCheckBox::clicked, b, [hDlg, nId] { Notify(hDlg, nId, BN_CLICKED); });
        return b;
    }
    case DialogControlClass::RadioButton: {
        auto* b = new QRadioButton(text, pParent);
        // All controls share the dialog as parent, so Qt's automatic exclusion would join every
        // radio button of the dialog into one group. Groups are instead kept by CheckRadioButton.
        b->setAutoExclusive(false);
        QObject::connect(b, &QRadioButton::clicked, b,
                         [hDlg, nId] { Notify(hDlg, nId, BN_CLICKED); });
        return b;
    }
    case DialogControlClass::GroupBox: return new QGroupBox(text, pParent);
    case DialogControlClass::Edit: {
        if (c.dwStyle & DS_MULTILINE) {
            auto* e = new QPlainTextEdit(text, pParent);
            e->setReadOnly(c.dwStyle & DS_READONLY);
            QObject::connect(e, &QPlainTextEdit::textChanged, e,
                             [hDlg, nId] { Notify(hDlg, nId, EN_CHANGE); });
            return e;
        }
        auto* e = new QLineEdit(text, pParent);
        e->setReadOnly(c.dwStyle & DS_READONLY);
        if (c.dwStyle & DS_PASSWORD) e->setEchoMode(QLineEdit::Password);
        QObject::connect(e, &QLineEdit::textChanged, e,
                         [hDlg, nId] { Notify(hDlg, nId, EN_CHANGE); });
        return e;
    }
    case DialogControlClass::Static: {
        auto* l = new QLabel(text, pParent);
        l->setWordWrap(c.dwStyle & DS_MULTILINE);
        // Several lines start at the top, as the classic static control draws them.
        if (c.dwStyle & DS_MULTILINE) l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (c.dwStyle & DS_LINK) {
            // This is only the look of a link; its clicks are reported by the LinkClickFilter that
            // CreateDialogRecord installs.
            l->setCursor(Qt::PointingHandCursor);
            l->setProperty("ksLink", true);
            QFont f = l->font();
            f.setUnderline(true);
            l->setFont(f);
            l->setStyleSheet("color: palette(highlight)");
        }
        return l;
    }
    case DialogControlClass::ComboBox: {
        auto* pSimple = c.dwStyle & DS_SIMPLE ? new SimpleComboBox(pParent) : nullptr;
        QComboBox* b = pSimple ? pSimple : new QComboBox(pParent);
        // DS_SIMPLE wins over DS_DROPLIST, because SimpleComboBox needs its edit field.
        b->setEditable(pSimple || !(c.dwStyle & DS_DROPLIST));
        if (b->isEditable()) {
            b->setInsertPolicy(QComboBox::NoInsert);
            b->setEditText(text);
            QObject::connect(b, &QComboBox::editTextChanged, b,
                             [hDlg, nId] { Notify(hDlg, nId, CBN_EDITCHANGE); });
        }
        // activated also comes when the user picks the current entry again, and never for an index
        // set by code.
        QObject::connect(b, &QComboBox::activated, b,
                         [hDlg, nId] { Notify(hDlg, nId, CBN_SELCHANGE); });
        if (pSimple) {
            QObject::connect(pSimple->List(), &QListView::clicked, b,
                             [b, hDlg, nId](const QModelIndex& i) {
                                 // Setting the index emits no activated, so the message is sent by
                                 // hand, and after the change so that the handler reads the new
                                 // entry.
                                 b->setCurrentIndex(i.row());
                                 Notify(hDlg, nId, CBN_SELCHANGE);
                             });
            QObject::connect(pSimple->List(), &QListView::doubleClicked, b,
                             [hDlg, nId] { Notify(hDlg, nId, CBN_DBLCLK); });
        } else {
            // The combo box owns this object and deletes it with itself.
            new PopupDoubleClick(b, hDlg, nId);
        }
        return b;
    }
    case DialogControlClass::ListBox: {
        auto* l = new QListWidget(pParent);
        // Unlike activated, this signal also follows changes made by code, which is why
        // SetDlgItemSelection blocks it.
        QObject::connect(l, &QListWidget::currentRowChanged, l,
                         [hDlg, nId] { Notify(hDlg, nId, LBN_SELCHANGE); });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l,
                         [hDlg, nId] { Notify(hDlg, nId, LBN_DBLCLK); });
        return l;
    }
    case DialogControlClass::UpDown: {
        auto* s = new QSpinBox(pParent);
        // Holds until SetDlgItemRange is called.
        s->setRange(0, 100);
        return s;
    }
    }
    return nullptr;
}

// Static links report clicks like buttons.
class LinkClickFilter : public QObject {
  public:
    LinkClickFilter(HWND h, int n, QObject* pParent) : QObject(pParent), hDlg(h), nId(n) {}
    HWND hDlg;
    int nId;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease) Notify(hDlg, nId, BN_CLICKED);
        // The click is only observed; the label still gets the event.
        return false;
    }
};

bool TakesFocus(DialogControlClass kind) {
    return kind != DialogControlClass::Static && kind != DialogControlClass::GroupBox;
}

// The text a static control shows: with a buddy the label draws the mnemonic itself,
// without one "&" marks nothing and "&&" is a literal "&". The text as given stays
// readable for GetDlgItemText.
QString WithoutMnemonics(const QString& s) {
    QString sOut;
    // Each "&" is dropped and the character after it is taken unread, so "A && B &C" becomes "A &
    // B C". A single "&" at the end vanishes.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '&')
            sOut += s[i];
        else if (++i < s.size())
            sOut += s[i];
    }
    return sOut;
}

// Set the buddy before calling this, since it decides whether the marks stay in the shown text.
void SetLabelText(QLabel* l, const QString& s) {
    l->setProperty("ksRawText", s);
    // A link shows an address, whose "&" is no mnemonic.
    l->setText(l->buddy() || l->property("ksLink").toBool() ? s : WithoutMnemonics(s));
}

QString RawText(const QWidget* p, const QString& sShown) {
    QVariant v = p->property("ksRawText");
    return v.isValid() ? v.toString() : sShown;
}

// A check box that cannot wrap its label gets its lines broken to its width.
void PlaceControl(QWidget* p, const QRect& rc) {
    p->setGeometry(rc);
    if (auto* b = qobject_cast<QCheckBox*>(p); b && b->property("ksMultiline").toBool()) {
        // The label has the width left beside the indicator: 200 pixels less 16 for the box and 6
        // for the gap leaves 178. Wrapping starts from the raw text, so breaks made for an earlier
        // width do not pile up.
        int nIndicator = b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                         b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
        b->setText(WrapToWidth(RawText(b, b->text()), b->fontMetrics(), rc.width() - nIndicator));
    }
}

// A text set while the dialog runs gets room the same way as the template's texts.
void RefitDialog(Window* w) {
    if (!w->dialog) return;
    // All controls, also the many static texts that share id -1.
    std::vector<LaidOutControl> controls;
    // Goes through the child widgets rather than the id map, which holds one widget per id.
    // Windows owned by this dialog are children too, but are not part of its layout.
    for (QWidget* p : w->dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!p->isWindow())
            controls.push_back({p, qobject_cast<QGroupBox*>(p) != nullptr, p->geometry()});
    // Fitting starts from the present geometry, not the template's, so room gained by earlier
    // texts is kept.
    QSize sizeBefore = w->dialog->size();
    QSize size = FitDialogControls(controls, sizeBefore,
                                   MeasureDialogBaseUnits(QFontMetrics(w->dialog->font())));
    for (const LaidOutControl& c : controls)
        if (c.rc != c.pWidget->geometry()) PlaceControl(c.pWidget, c.rc);
    if (size != sizeBefore) w->dialog->setFixedSize(size);
}

// Gives null for an unknown dialog or id and for a widget already deleted. Callers can pass that
// straight to qobject_cast, which returns null for null.
QWidget* Control(HWND hDlg, int nId) {
    Window* w = FindWindowRecord(hDlg);
    if (!w) return nullptr;
    auto it = w->controls.find(nId);
    return it == w->controls.end() ? nullptr : it->second.data();
}

// cchMax counts bytes including the final zero: "Hello" with cchMax 4 stores "Hel" and returns 3.
// With 0 or less the buffer is not touched.
int CopyOut(const QString& s, char* szBuf, int cchMax) {
    if (cchMax <= 0) return 0;
    QByteArray text = s.toUtf8();
    int n = std::min<int>(text.size(), cchMax - 1);
    std::memcpy(szBuf, text.constData(), static_cast<std::size_t>(n));
    szBuf[n] = 0;
    return n;
}

} // namespace

// Shared by the modal and the modeless path; it neither shows the dialog nor sends WM_INITDIALOG.
// The checks come before the record is made, so a failure leaves nothing to destroy.
Window* CreateDialogRecord(const DialogTemplate* pTemplate, HWND hOwner, DLGPROC pfnProc) {
    if (!pTemplate || !pfnProc || !PlatformHasDisplay()) return nullptr;
    Window* w = CreateWindowRecord(WindowKind::Dialog);
    HWND hDlg = w->hWnd;
    w->pfnDlgProc = pfnProc;
    w->nTemplateId = pTemplate->nId;
    w->hFrame = GetParentFrame(hOwner);
    auto* pDialog = new DialogWidget(hDlg, WidgetOfWindow(hOwner));
    pDialog->setWindowTitle(QString::fromUtf8(pTemplate->szCaption ? pTemplate->szCaption : ""));
    DialogBaseUnits u = MeasureDialogBaseUnits(QFontMetrics(pDialog->font()));
    w->dialog = pDialog;
    w->client = pDialog;
    std::vector<LaidOutControl> laidOut;
    std::vector<const DialogControl*> made;
    // Up-down controls pair with the edit control created just before them.
    int nLastEdit = -1;
    for (int i = 0; i < pTemplate->nControls; ++i) {
        const DialogControl& c = pTemplate->pControls[i];
        QWidget* p = MakeControl(hDlg, pDialog, c);
        if (!p) continue;
        QRect rc = MapDialogRect(u, c.x, c.y, c.cx, c.cy);
        // A combo box's template height includes its drop-down list.
        if (c.kind == DialogControlClass::ComboBox && !(c.dwStyle & DS_SIMPLE))
            rc.setHeight(p->sizeHint().height());
        laidOut.push_back({p, c.kind == DialogControlClass::GroupBox, rc});
        // Grows in step with laidOut, so one index means the same control in both lists below.
        made.push_back(&c);
        if (c.dwStyle & DS_HIDDEN) p->hide();
        if (c.dwStyle & DS_DISABLED) p->setEnabled(false);
        if (c.dwStyle & DS_LINK) p->installEventFilter(new LinkClickFilter(hDlg, c.nId, p));
        if (c.kind == DialogControlClass::UpDown && nLastEdit >= 0) {
            auto* pSpin = static_cast<QSpinBox*>(p);
            // A multi-line edit is a QPlainTextEdit, so this cast gives null and the up-down
            // control stays unpaired.
            auto* pEdit = qobject_cast<QLineEdit*>(w->controls[nLastEdit].data());
            if (pEdit) {
                // The spin box only steps the number shown in its edit control.
                pSpin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
                QObject::connect(pSpin, &QSpinBox::valueChanged, pEdit,
                                 [pEdit](int v) { pEdit->setText(QString::number(v)); });
            }
        }
        if (c.kind == DialogControlClass::Edit) nLastEdit = c.nId;
        // When ids repeat, the last control wins; earlier ones stay in the dialog but cannot be
        // reached by id.
        w->controls[c.nId] = p;
        w->controlKinds[c.nId] = static_cast<int>(c.kind);
    }
    // A static text's "&" marks the mnemonic of the control that follows it.
    for (std::size_t i = 0; i < made.size(); ++i) {
        auto* l = qobject_cast<QLabel*>(laidOut[i].pWidget);
        if (!l) continue;
        QWidget* pNext =
            i + 1 < made.size() && TakesFocus(made[i + 1]->kind) ? laidOut[i + 1].pWidget : nullptr;
        l->setBuddy(pNext);
        SetLabelText(l, l->text());
    }
    // The fit works on the full list of controls, so widgets get their geometry only after it, and
    // the dialog its size last.
    QSize size =
        FitDialogControls(laidOut, MapDialogRect(u, 0, 0, pTemplate->cx, pTemplate->cy).size(), u);
    for (const LaidOutControl& c : laidOut)
        PlaceControl(c.pWidget, c.rc);
    pDialog->setFixedSize(size);
    return w;
}

void SetDialogHook(DialogHook hook) {
    g_dialogHook = std::move(hook);
}

// Order matters here: the procedure fills the controls at WM_INITDIALOG before anything is
// visible, then the hook or the modal loop runs, then the result is read and the window destroyed.
std::intptr_t DialogBoxParam(const DialogTemplate* pTemplate, HWND hOwner, DLGPROC pfnProc,
                             LPARAM lParam) {
    Window* w = CreateDialogRecord(pTemplate, hOwner, pfnProc);
    if (!w) return -1;
    HWND hDlg = w->hWnd;
    QPointer<QDialog> pDialog = w->dialog;
    pDialog->setModal(true);
    SendMessage(hDlg, WM_INITDIALOG, 0, lParam);
    if (g_dialogHook) {
        // Each step looks the record up again and checks bDialogEnded, since the procedure may
        // have ended or destroyed the dialog in the step before.
        if ((w = FindWindowRecord(hDlg)) && !w->bDialogEnded) g_dialogHook(hDlg, pTemplate->nId);
        if ((w = FindWindowRecord(hDlg)) && !w->bDialogEnded) {
            std::fprintf(stderr, "dialog %d left open by the test hook\n", pTemplate->nId);
            EndDialog(hDlg, -1);
        }
    } else if ((w = FindWindowRecord(hDlg)) && !w->bDialogEnded) {
        EnterModalLoop(hOwner);
        // The return value of exec is not used; the result comes from the record.
        pDialog->exec();
        LeaveModalLoop(hOwner);
    }
    w = FindWindowRecord(hDlg);
    // Must be read before DestroyWindow. If the procedure has already destroyed the dialog, the
    // result is -1.
    std::intptr_t nResult = w ? w->nDialogResult : -1;
    if (w) DestroyWindow(hDlg);
    return nResult;
}

HWND CreateDialogParam(const DialogTemplate* pTemplate, HWND hOwner, DLGPROC pfnProc,
                       LPARAM lParam) {
    Window* w = CreateDialogRecord(pTemplate, hOwner, pfnProc);
    if (!w) return nullptr;
    HWND hDlg = w->hWnd;
    SendMessage(hDlg, WM_INITDIALOG, 0, lParam);
    if ((w = FindWindowRecord(hDlg)) && w->dialog && !g_dialogHook) w->dialog->show();
    // Null also when the procedure destroyed the dialog during WM_INITDIALOG, so the caller never
    // gets a dead handle.
    return FindWindowRecord(hDlg) ? hDlg : nullptr;
}

// Stores the result and leaves the modal loop, but does not destroy the window.
void EndDialog(HWND hDlg, std::intptr_t nResult) {
    Window* w = FindWindowRecord(hDlg);
    if (!w || w->kind != WindowKind::Dialog) return;
    w->nDialogResult = nResult;
    w->bDialogEnded = true;
    // A dialog ended during WM_INITDIALOG or by the hook is not visible; there the flag alone
    // makes DialogBoxParam skip the loop.
    if (w->dialog && w->dialog->isVisible()) w->dialog->done(0);
}

int GetDialogTemplateId(HWND hDlg) {
    Window* w = FindWindowRecord(hDlg);
    return w && w->kind == WindowKind::Dialog ? w->nTemplateId : 0;
}

bool IsDialog(HWND hDlg) {
    Window* w = FindWindowRecord(hDlg);
    return w && w->kind == WindowKind::Dialog;
}

// The multi-line check box is tested before QAbstractButton, which it also is, because its text
// has to be wrapped. Id 0 sets the dialog's title unless a control handled above has that id.
// Changing an edit field sends EN_CHANGE, as typing would.
void SetDlgItemText(HWND hDlg, int nId, const char* szText) {
    QWidget* p = Control(hDlg, nId);
    QString s = QString::fromUtf8(szText ? szText : "");
    if (auto* e = qobject_cast<QLineEdit*>(p))
        e->setText(s);
    else if (auto* t = qobject_cast<QPlainTextEdit*>(p))
        t->setPlainText(s);
    else if (auto* l = qobject_cast<QLabel*>(p))
        SetLabelText(l, s);
    else if (auto* b = qobject_cast<QCheckBox*>(p); b && b->property("ksMultiline").toBool()) {
        b->setProperty("ksRawText", s);
        PlaceControl(b, b->geometry());
    } else if (auto* b = qobject_cast<QAbstractButton*>(p))
        b->setText(s);
    else if (auto* g = qobject_cast<QGroupBox*>(p))
        g->setTitle(s);
    else if (auto* c = qobject_cast<QComboBox*>(p); c && c->isEditable())
        c->setEditText(s);
    else if (Window* w = FindWindowRecord(hDlg); w && nId == 0 && w->dialog)
        w->dialog->setWindowTitle(s);
    // Only these kinds may need more room for a new text; edit fields scroll theirs.
    if (qobject_cast<QLabel*>(p) || qobject_cast<QAbstractButton*>(p) ||
        qobject_cast<QGroupBox*>(p))
        RefitDialog(FindWindowRecord(hDlg));
}

// Labels and wrapped check boxes return the text as it was set, with "&" marks and without added
// line breaks.
int GetDlgItemText(HWND hDlg, int nId, char* szBuf, int cchMax) {
    QWidget* p = Control(hDlg, nId);
    QString s;
    if (auto* e = qobject_cast<QLineEdit*>(p))
        s = e->text();
    else if (auto* t = qobject_cast<QPlainTextEdit*>(p))
        s = t->toPlainText();
    else if (auto* l = qobject_cast<QLabel*>(p))
        s = RawText(l, l->text());
    else if (auto* b = qobject_cast<QAbstractButton*>(p))
        s = RawText(b, b->text());
    else if (auto* c = qobject_cast<QComboBox*>(p))
        s = c->currentText();
    return CopyOut(s, szBuf, cchMax);
}

void SetDlgItemInt(HWND hDlg, int nId, int nValue) {
    // The longest value, -2147483648, takes 11 characters and the final zero.
    char sz[16];
    std::snprintf(sz, sizeof sz, "%d", nValue);
    SetDlgItemText(hDlg, nId, sz);
}

int GetDlgItemInt(HWND hDlg, int nId, bool* pbOk) {
    char sz[64];
    GetDlgItemText(hDlg, nId, sz, sizeof sz);
    bool bOk = false;
    // Spaces around the number are accepted: " 42 " gives 42. "4x" gives 0, which only pbOk tells
    // from a real 0.
    int n = QString::fromUtf8(sz).trimmed().toInt(&bOk);
    if (pbOk) *pbOk = bOk;
    return bOk ? n : 0;
}

void CheckDlgButton(HWND hDlg, int nId, bool bChecked) {
    if (auto* b = qobject_cast<QAbstractButton*>(Control(hDlg, nId))) {
        // A button that is not checkable ignores setChecked. Neither call emits clicked, so the
        // procedure gets no message.
        b->setCheckable(true);
        b->setChecked(bChecked);
    }
}

// For 10, 12, 11 it unchecks 10, checks 11 and unchecks 12. An nCheck outside the range leaves the
// whole group unchecked.
void CheckRadioButton(HWND hDlg, int nFirst, int nLast, int nCheck) {
    for (int nId = nFirst; nId <= nLast; ++nId)
        CheckDlgButton(hDlg, nId, nId == nCheck);
}

bool IsDlgButtonChecked(HWND hDlg, int nId) {
    auto* b = qobject_cast<QAbstractButton*>(Control(hDlg, nId));
    return b && b->isChecked();
}

void EnableDlgItem(HWND hDlg, int nId, bool bEnable) {
    if (QWidget* p = Control(hDlg, nId)) p->setEnabled(bEnable);
}

bool IsDlgItemEnabled(HWND hDlg, int nId) {
    QWidget* p = Control(hDlg, nId);
    return p && p->isEnabled();
}

void ShowDlgItem(HWND hDlg, int nId, bool bShow) {
    if (QWidget* p = Control(hDlg, nId)) p->setVisible(bShow);
}

void SetDlgItemFocus(HWND hDlg, int nId) {
    if (QWidget* p = Control(hDlg, nId)) p->setFocus();
}

bool HasDlgItem(HWND hDlg, int nId) {
    return Control(hDlg, nId) != nullptr;
}

int AddDlgItemString(HWND hDlg, int nId, const char* szText) {
    QWidget* p = Control(hDlg, nId);
    QString s = QString::fromUtf8(szText ? szText : "");
    if (auto* c = qobject_cast<QComboBox*>(p)) {
        // Qt selects the first entry added to an empty box and writes it into the edit field, so
        // the text is saved before the entry is added.
        QString sEdit = c->isEditable() ? c->currentText() : QString();
        c->addItem(s);
        if (c->isEditable()) {
            // Adding an entry must not replace what the user typed.
            c->setCurrentIndex(-1);
            // Must follow the index change, which clears the edit field.
            c->setEditText(sEdit);
        }
        return c->count() - 1;
    }
    if (auto* l = qobject_cast<QListWidget*>(p)) {
        l->addItem(s);
        return l->count() - 1;
    }
    return -1;
}

void ResetDlgItemContent(HWND hDlg, int nId) {
    QWidget* p = Control(hDlg, nId);
    if (auto* c = qobject_cast<QComboBox*>(p)) c->clear();
    if (auto* l = qobject_cast<QListWidget*>(p)) l->clear();
}

int GetDlgItemCount(HWND hDlg, int nId) {
    QWidget* p = Control(hDlg, nId);
    if (auto* c = qobject_cast<QComboBox*>(p)) return c->count();
    if (auto* l = qobject_cast<QListWidget*>(p)) return l->count();
    // Tells a control without a list from an empty list, which gives 0.
    return -1;
}

int GetDlgItemSelection(HWND hDlg, int nId) {
    QWidget* p = Control(hDlg, nId);
    if (auto* c = qobject_cast<QComboBox*>(p)) return c->currentIndex();
    if (auto* l = qobject_cast<QListWidget*>(p)) return l->currentRow();
    return -1;
}

void SetDlgItemSelection(HWND hDlg, int nId, int nIndex) {
    QWidget* p = Control(hDlg, nId);
    if (auto* c = qobject_cast<QComboBox*>(p)) {
        // A selection made by code must not reach the procedure as if the user had made it;
        // ChooseDlgItem sends that message itself.
        QSignalBlocker block(c);
        c->setCurrentIndex(nIndex);
    }
    if (auto* l = qobject_cast<QListWidget*>(p)) {
        QSignalBlocker block(l);
        l->setCurrentRow(nIndex);
    }
}

// A wrong index or control empties the buffer and returns 0 - 1 = -1, while an entry with empty
// text returns 0.
int GetDlgItemString(HWND hDlg, int nId, int nIndex, char* szBuf, int cchMax) {
    QWidget* p = Control(hDlg, nId);
    QString s;
    if (auto* c = qobject_cast<QComboBox*>(p); c && nIndex >= 0 && nIndex < c->count())
        s = c->itemText(nIndex);
    else if (auto* l = qobject_cast<QListWidget*>(p); l && nIndex >= 0 && nIndex < l->count())
        s = l->item(nIndex)->text();
    else
        return CopyOut(QString(), szBuf, cchMax) - 1;
    return CopyOut(s, szBuf, cchMax);
}

void SetDlgItemRange(HWND hDlg, int nId, int nMin, int nMax) {
    if (auto* s = qobject_cast<QSpinBox*>(Control(hDlg, nId))) {
        // A new range can move the value: from 0, the range 5 to 20 makes it 5. Unblocked, that
        // change would overwrite the text of the paired edit control.
        QSignalBlocker block(s);
        s->setRange(nMin, nMax);
    }
}

void PressDlgButton(HWND hDlg, int nId) {
    QWidget* p = Control(hDlg, nId);
    if (!p || !p->isEnabled()) return;
    // setChecked emits no clicked, so the Notify below is the only message, and the handler
    // already sees the new state.
    if (auto* b = qobject_cast<QAbstractButton*>(p); b && b->isCheckable())
        b->setChecked(!b->isChecked());
    Notify(hDlg, nId, BN_CLICKED);
}

void ChooseDlgItem(HWND hDlg, int nId, int nIndex) {
    QWidget* p = Control(hDlg, nId);
    if (!p || !p->isEnabled()) return;
    SetDlgItemSelection(hDlg, nId, nIndex);
    // Sent after the silent selection, so the handler reads the new entry.
    Notify(hDlg, nId, qobject_cast<QListWidget*>(p) ? LBN_SELCHANGE : CBN_SELCHANGE);
}

void TypeDlgItemText(HWND hDlg, int nId, const char* szText) {
    QWidget* p = Control(hDlg, nId);
    if (!p || !p->isEnabled()) return;
    // The widget's own change signal tells the procedure, so no Notify is needed here.
    SetDlgItemText(hDlg, nId, szText);
}
