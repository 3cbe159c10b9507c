/*
 * Puts a row of Qt widgets along the bottom of a window and turns what the user does there into
 * WM_FIND_BAR messages to that window. A message carries just a code; the text and the check boxes
 * are read separately with GetFindBarQuery. The free functions keep no pointer to the bar but look
 * it up anew through the window's bottom strip. ShowFindBar is the one that creates a bar; until
 * then the others do nothing or return false.
 */
#include "platform/find_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

#include "platform/window_internal.h"

namespace {

class FindBar : public QWidget {
  public:
    explicit FindBar(HWND h) : hWnd(h) {
        setObjectName("KsFindBar");
        setAutoFillBackground(true);
        auto* pLayout = new QHBoxLayout(this);
        pLayout->setContentsMargins(4, 2, 4, 2);
        pLabel = new QLabel(this);
        pText = new QLineEdit(this);
        pText->setObjectName("KsFindText");
        pText->installEventFilter(this);
        pCase = new QCheckBox(this);
        pCase->setObjectName("KsFindMatchCase");
        pRegex = new QCheckBox(this);
        pRegex->setObjectName("KsFindRegex");
        pNext = new QPushButton(this);
        pNext->setObjectName("KsFindNext");
        pPrevious = new QPushButton(this);
        pPrevious->setObjectName("KsFindPrevious");
        pStatus = new QLabel(this);
        pStatus->setObjectName("KsFindStatus");
        for (QWidget* p : std::initializer_list<QWidget*>{pLabel, pText, pCase, pRegex, pNext,
                                                          pPrevious, pStatus})
            pLayout->addWidget(p);
        // Room for about 16 average characters; width beyond the minimum is shared 2 to 1 between
        // the text field and the status.
        pText->setMinimumWidth(pText->fontMetrics().averageCharWidth() * 16);
        pLayout->setStretchFactor(pText, 2);
        pLayout->setStretchFactor(pStatus, 1);
        // textEdited fires for the user's typing but not for setText(), whereas toggled below also
        // fires when code changes a box.
        QObject::connect(pText, &QLineEdit::textEdited, this, [this] { Tell(FIND_BAR_CHANGED); });
        for (QCheckBox* p : {pCase, pRegex})
            QObject::connect(p, &QCheckBox::toggled, this, [this] { Tell(FIND_BAR_CHANGED); });
        QObject::connect(pNext, &QPushButton::clicked, this, [this] { Tell(FIND_BAR_NEXT); });
        QObject::connect(pPrevious, &QPushButton::clicked, this,
                         [this] { Tell(FIND_BAR_PREVIOUS); });
    }
    void SetTexts(const FindBarTexts* p) {
        pLabel->setText(QString::fromUtf8(p->szLabel));
        pCase->setText(QString::fromUtf8(p->szMatchCase));
        pRegex->setText(QString::fromUtf8(p->szRegex));
        pNext->setText(QString::fromUtf8(p->szNext));
        pPrevious->setText(QString::fromUtf8(p->szPrevious));
    }
    HWND hWnd;
    QLabel* pLabel;
    QLineEdit* pText;
    QCheckBox* pCase;
    QCheckBox* pRegex;
    QPushButton* pNext;
    QPushButton* pPrevious;
    QLabel* pStatus;

  protected:
    // Returning true consumes the key, so the line edit never sees Enter or Escape; other keys
    // pass on to it. Key_Enter is the one on the keypad.
    bool eventFilter(QObject* pObject, QEvent* e) override {
        if (pObject != pText || e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            Tell(k->modifiers() & Qt::ShiftModifier ? FIND_BAR_PREVIOUS : FIND_BAR_NEXT);
            return true;
        }
        if (k->key() == Qt::Key_Escape) {
            Tell(FIND_BAR_CLOSE);
            return true;
        }
        return false;
    }

  private:
    void Tell(WPARAM wCode) {
        if (FindWindowRecord(hWnd)) SendMessage(hWnd, WM_FIND_BAR, wCode, 0);
    }
};

// Null both when the window has no bottom strip and when the strip is some other widget.
FindBar* BarOf(HWND hWnd) {
    return dynamic_cast<FindBar*>(BottomStripOfWindow(hWnd));
}

} // namespace

bool ShowFindBar(HWND hWnd, const FindBarTexts* pTexts) {
    FindBar* p = BarOf(hWnd);
    if (!p) {
        if (!FindWindowRecord(hWnd)) return false;
        p = new FindBar(hWnd);
        SetBottomStrip(hWnd, p);
        // Looking the bar up again tells whether the window took it; if not, it is still ours to
        // delete.
        if (!BarOf(hWnd)) {
            delete p;
            return false;
        }
    }
    p->SetTexts(pTexts);
    // isVisibleTo() asks about the bar's own state, so the answer is right even while the whole
    // window is hidden. The layout is redone only when that state changes.
    if (!p->isVisibleTo(p->parentWidget())) {
        p->show();
        RelayoutWindow(hWnd);
    }
    p->pText->setFocus(Qt::ShortcutFocusReason);
    p->pText->selectAll();
    return true;
}

void HideFindBar(HWND hWnd) {
    FindBar* p = BarOf(hWnd);
    if (!p || !p->isVisibleTo(p->parentWidget())) return;
    // Asked before hide(), which itself moves the focus away from a hidden widget. Focus that was
    // elsewhere is left alone.
    bool bHadFocus = p->isAncestorOf(QApplication::focusWidget());
    p->hide();
    RelayoutWindow(hWnd);
    if (bHadFocus) SetFocus(hWnd);
}

bool IsFindBarShown(HWND hWnd) {
    FindBar* p = BarOf(hWnd);
    return p && p->isVisibleTo(p->parentWidget());
}

// Works for a hidden bar too, which keeps its text. At most 255 bytes of UTF-8 are copied, plus
// the terminator.
bool GetFindBarQuery(HWND hWnd, FindBarQuery* pQuery) {
    FindBar* p = BarOf(hWnd);
    if (!p) return false;
    std::snprintf(pQuery->szText, sizeof pQuery->szText, "%s",
                  p->pText->text().toUtf8().constData());
    pQuery->bMatchCase = p->pCase->isChecked();
    pQuery->bRegex = p->pRegex->isChecked();
    return true;
}

void SetFindBarStatus(HWND hWnd, const char* szText) {
    if (FindBar* p = BarOf(hWnd)) p->pStatus->setText(QString::fromUtf8(szText ? szText : ""));
}
