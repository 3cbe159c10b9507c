#include "platform/msgbox.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

#include "platform/window_internal.h"

static MessageBoxHook g_hook;
static std::string g_sDefaultCaption = "Error";
static std::map<int, std::string> g_buttonTexts;

void SetMessageBoxDefaultCaption(const char* szCaption) {
    g_sDefaultCaption = szCaption ? szCaption : "";
}

void SetMessageBoxButtonText(int nResult, const char* szText) {
    if (szText && *szText)
        g_buttonTexts[nResult] = szText;
    else
        g_buttonTexts.erase(nResult);
}

void SetMessageBoxHook(MessageBoxHook hook) {
    g_hook = std::move(hook);
}

// A box opens centred over its owner; its size is known once the box is shown. The owner
// may be a terminal window that goes while the box is open, so the box's parent is the
// owner's top-level window and the owner is only looked at while it lives.
class OwnedMessageBox : public QMessageBox {
  public:
    OwnedMessageBox(QWidget* pParent, QWidget* pOwner) : QMessageBox(pParent), m_pOwner(pOwner) {}

  protected:
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e);
        if (!e->spontaneous()) CentreOverOwner(this, m_pOwner ? m_pOwner.data() : parentWidget());
    }

  private:
    QPointer<QWidget> m_pOwner;
};

namespace {

struct BoxEntry {
    HWND hOwner;
    std::string text;
    std::string caption;
    bool bCaption;
    UINT uType;
    bool bPosted; // a call to show it is on its way
};
std::vector<BoxEntry> g_open;    // boxes in their loops, outermost first
std::vector<BoxEntry> g_waiting; // boxes that follow once their owner has none open

bool SameBox(const BoxEntry& a, const BoxEntry& b) {
    return a.hOwner == b.hOwner && a.text == b.text && a.caption == b.caption &&
           a.bCaption == b.bCaption;
}

bool Known(const BoxEntry& e) {
    auto same = [&e](const BoxEntry& x) { return SameBox(x, e); };
    return std::any_of(g_open.begin(), g_open.end(), same) ||
           std::any_of(g_waiting.begin(), g_waiting.end(), same);
}

bool OwnerHasBox(HWND hOwner) {
    return std::any_of(g_open.begin(), g_open.end(),
                       [hOwner](const BoxEntry& x) { return x.hOwner == hOwner; });
}

void ShowWaiting(const BoxEntry& e) {
    auto it = std::find_if(g_waiting.begin(), g_waiting.end(),
                           [&e](const BoxEntry& x) { return SameBox(x, e); });
    if (it == g_waiting.end()) return;
    BoxEntry box = *it;
    g_waiting.erase(it);
    // A destroyed owner's notice still shows, without an owner.
    HWND hOwner = IsWindow(box.hOwner) ? box.hOwner : nullptr;
    MessageBox(hOwner, box.text.c_str(), box.bCaption ? box.caption.c_str() : nullptr, box.uType);
}

void PostShow(BoxEntry* e) {
    e->bPosted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [copy = *e] { ShowWaiting(copy); }, Qt::QueuedConnection);
}

// The owner's box has closed: what waited for it follows, one box at a time.
void ReleaseWaiting(HWND hOwner) {
    if (OwnerHasBox(hOwner)) return;
    for (BoxEntry& e : g_waiting)
        if (e.hOwner == hOwner && !e.bPosted) {
            PostShow(&e);
            return;
        }
}

} // namespace

static int DefaultAnswer(UINT uType) {
    switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL: return (uType & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return (uType & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_RETRYCANCEL: return (uType & MB_DEFBUTTON2) ? IDCANCEL : IDRETRY;
    default: return IDOK;
    }
}

int MessageBox(HWND hOwner, const char* szText, const char* szCaption, UINT uType) {
    if (g_hook) return g_hook({hOwner, szText ? szText : "", szCaption ? szCaption : "", uType});
    if (!PlatformHasDisplay()) {
        std::fprintf(stderr, "%s%s%s\n", szCaption ? szCaption : "",
                     szCaption && *szCaption ? ": " : "", szText ? szText : "");
        return DefaultAnswer(uType);
    }
    BoxEntry entry{
        hOwner, szText ? szText : "", szCaption ? szCaption : "", szCaption != nullptr, uType,
        false};
    if ((uType & MB_TYPEMASK) == MB_OK && OwnerHasBox(hOwner)) {
        if (!Known(entry)) g_waiting.push_back(entry);
        return IDOK;
    }
    // The owner's top-level window is the parent, so that the box outlives a terminal
    // window destroyed meanwhile (and the user still reads why it went).
    QWidget* pOwner = WidgetOfWindow(hOwner);
    QWidget* pParent = pOwner ? pOwner->window() : nullptr;
    QPointer<QMessageBox> pBox = new OwnedMessageBox(pParent, pOwner);
    QMessageBox& box = *pBox;
    // A missing caption shows as "Error", as the classic box does, in the run's language.
    box.setWindowTitle(QString::fromUtf8(szCaption ? szCaption : g_sDefaultCaption.c_str()));
    box.setText(QString::fromUtf8(szText ? szText : ""));
    switch (uType & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Button {
        QMessageBox::StandardButton qt;
        int nResult;
    };
    std::vector<Button> buttons;
    switch (uType & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
        buttons = {{QMessageBox::Abort, IDABORT},
                   {QMessageBox::Retry, IDRETRY},
                   {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {
            {QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons set;
    for (const Button& b : buttons)
        set |= b.qt;
    box.setStandardButtons(set);
    for (const Button& b : buttons)
        if (auto it = g_buttonTexts.find(b.nResult); it != g_buttonTexts.end())
            box.button(b.qt)->setText(QString::fromUtf8(it->second.c_str()));
    std::size_t nDefault = (uType & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[nDefault].qt);
    g_open.push_back(entry);
    EnterModalLoop(hOwner);
    pBox->exec();
    LeaveModalLoop(hOwner);
    g_open.erase(std::find_if(g_open.begin(), g_open.end(),
                              [&entry](const BoxEntry& x) { return SameBox(x, entry); }));
    ReleaseWaiting(hOwner);
    int nResult = -1;
    // The box went with its parent (the program is closing): as if closed by Escape.
    QAbstractButton* pClicked = pBox ? pBox->clickedButton() : nullptr;
    for (const Button& b : buttons)
        if (pClicked && pClicked == pBox->button(b.qt)) nResult = b.nResult;
    delete pBox.data();
    if (nResult != -1) return nResult;
    // Closed by Escape or the title bar: Cancel where there is one, else the default.
    for (const Button& b : buttons)
        if (b.nResult == IDCANCEL) return IDCANCEL;
    return buttons[nDefault].nResult;
}

void PostMessageBox(HWND hOwner, const char* szText, const char* szCaption, UINT uType) {
    if (g_hook || !PlatformHasDisplay()) {
        MessageBox(hOwner, szText, szCaption, uType);
        return;
    }
    BoxEntry entry{
        hOwner, szText ? szText : "", szCaption ? szCaption : "", szCaption != nullptr, uType,
        false};
    if (Known(entry)) return;
    g_waiting.push_back(entry);
    if (!OwnerHasBox(hOwner)) PostShow(&g_waiting.back());
}
