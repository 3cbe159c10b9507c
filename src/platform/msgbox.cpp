#include "platform/msgbox.h"

#include <cstdio>
#include <map>

#include <QApplication>
#include <QMessageBox>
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

// A box opens centred over its owner; its size is known once the box is shown.
class OwnedMessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent* e) override {
        QMessageBox::showEvent(e);
        if (!e->spontaneous()) CentreOverOwner(this, parentWidget());
    }
};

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
    OwnedMessageBox box(WidgetOfWindow(hOwner));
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
    box.exec();
    QAbstractButton* pClicked = box.clickedButton();
    for (const Button& b : buttons)
        if (pClicked == box.button(b.qt)) return b.nResult;
    // Closed by Escape or the title bar: Cancel where there is one, else the default.
    for (const Button& b : buttons)
        if (b.nResult == IDCANCEL) return IDCANCEL;
    return buttons[nDefault].nResult;
}
