// The terminal window as a person uses it: a serial terminal on a pty, the services as
// start-up installs them, commands chosen from the real menu bar, keys pressed on the real
// widget, and the real dialogs answered from inside their own loops.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QIntValidator>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/resources.h"
#include "app/services.h"
#include "app/startup.h"
#include "platform/accel.h"
#include "platform/system.h"
#include "platform/window_internal.h"
#include "support/pty_ports.h"
#include "support/test_frame.h"
#include "terminal/terminal.h"

namespace {

// Calls fnAnswer with the first modal widget of type T once it is open, from inside its
// loop. A modal still open after the watchdog's time is closed, so a broken answer fails
// the test instead of hanging it.
template <typename T>
void AnswerModal(std::function<void(T*)> fnAnswer) {
    auto* pPoll = new QTimer;
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QObject::connect(pPoll, &QTimer::timeout, [pPoll, fnAnswer, tEnd] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            pPoll->deleteLater();
            pPoll->stop();
            fnAnswer(w);
        } else if (std::chrono::steady_clock::now() > tEnd) {
            pPoll->deleteLater();
            pPoll->stop();
            ADD_FAILURE() << "the expected dialog did not open";
            if (QWidget* m = QApplication::activeModalWidget()) m->close();
        }
    });
    pPoll->start(10);
}

std::string MenuText(const QString& s) {
    return s.section('\t', 0, 0).toStdString();
}

// The action of item szItem in popup szPopup of the frame's menu bar, as shown.
QAction* MenuAction(const char* szPopup, const char* szItem) {
    auto* pMain = qobject_cast<QMainWindow*>(WidgetOfWindow(hFrame));
    if (!pMain) return nullptr;
    for (QAction* pTop : pMain->menuBar()->actions()) {
        if (!pTop->menu() || MenuText(pTop->text()) != szPopup) continue;
        for (QAction* a : pTop->menu()->actions())
            if (MenuText(a->text()) == szItem) return a;
    }
    return nullptr;
}

std::string ReadSettings() {
    std::ifstream in(szIniFile);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class UserPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        SetMessageBoxHook([](const MessageBoxCall& c) {
            ADD_FAILURE() << "box: " << c.text;
            return IDOK;
        });
        WriteTestSettings(std::filesystem::temp_directory_path() /
                              ("kestrel-paths-test-" + std::to_string(GetProcessId()) + ".ini"),
                          "[COM1]\nModemInitString=ATZ\n" + ports.Section());
        InstallTerminalServices();
        LoadMenus();
        hFrame = CreateFrameWindow("KSFRAME32", "KESTREL32 Test", WS_OVERLAPPEDWINDOW, hMenuFrame,
                                   nullptr);
        ASSERT_NE(hFrame, nullptr);
        hAccel = LoadAccelerators("MdiAccel");
        ASSERT_TRUE(InstallAccelerators(hFrame, hAccel));
        ShowWindow(hFrame, SW_SHOWNORMAL);
        nOpenTerminals = 0;
        nNextTerminalSlot = 0;
    }
    void TearDown() override {
        bTarvik9Mode = bPraxenMode = false;
        DestroyTestFrame();
        ReleaseMenus();
        DestroyAcceleratorTable(hAccel);
        hAccel = nullptr;
        std::filesystem::remove(szIniFile);
    }
    // A terminal on COM1 whose port has opened, with the focus.
    Terminal* OpenCom1() {
        HWND h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(1u, 0u));
        Terminal* t = h ? TerminalOfWindow(h) : nullptr;
        if (!t || !PumpUntil([t] { return t->bPortOpen; })) return nullptr;
        FindWindowRecord(h)->client->setFocus();
        PumpMessages();
        return t;
    }
    void CloseTerminal(Terminal* t) {
        SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(t->hWnd), 0);
        PumpUntil([] { return nOpenTerminals == 0; });
    }
    // What arrives on COM1's far end until it holds nBytes (or nothing more comes).
    std::string Received(std::size_t nBytes) {
        std::string s;
        PumpUntil(
            [&] {
                char buf[256];
                long n;
                while ((n = PtyRead(&ports.ptys[0], buf, sizeof buf)) > 0)
                    s.append(buf, static_cast<std::size_t>(n));
                return s.size() >= nBytes;
            },
            10);
        return s;
    }
    PtyPorts ports;
};

} // namespace

TEST_F(UserPaths, FontDialogFromTheMenuChangesTheFontAndItIsKeptForTheNextWindow) {
    Terminal* t = OpenCom1();
    ASSERT_NE(t, nullptr);
    QAction* pFont = MenuAction("&Parameter", "&Font...");
    ASSERT_NE(pFont, nullptr);
    int nHeightBefore = t->nCharHeight;
    std::int32_t lfHeightBefore = t->lfFont.lfHeight;
    bool bAnswered = false;
    AnswerModal<QFontDialog>([&bAnswered](QFontDialog* d) {
        // The size is typed into the size field, the cursor option and the colour clicked.
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            if (qobject_cast<const QIntValidator*>(e->validator())) {
                e->selectAll();
                QTest::keyClicks(e, "30");
            }
        for (QCheckBox* c : d->findChildren<QCheckBox*>())
            if (c->text() == "Steady Cursor") QTest::mouseClick(c, Qt::LeftButton, {}, {6, 8});
        AnswerModal<QColorDialog>([](QColorDialog* c) {
            c->setCurrentColor(QColor(0, 0, 128));
            c->accept();
        });
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "Text &colour...") QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        bAnswered = true;
    });
    pFont->trigger();
    ASSERT_TRUE(PumpUntil([&] { return bAnswered; }, 20));
    PumpMessages();
    EXPECT_NE(t->lfFont.lfHeight, lfHeightBefore);
    EXPECT_GT(t->nCharHeight, nHeightBefore);
    EXPECT_EQ(t->crText, RGB(0, 0, 128));
    EXPECT_TRUE(t->bCursorSteady);
    std::string sIni = ReadSettings();
    EXPECT_NE(sIni.find("CursorSteady=1"), std::string::npos) << sIni;
    EXPECT_NE(sIni.find("Font="), std::string::npos) << sIni;

    // The next window on that port opens with the stored font.
    LOGFONT lfChosen = t->lfFont;
    int nChosenHeight = t->nCharHeight;
    CloseTerminal(t);
    t = OpenCom1();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::memcmp(&t->lfFont, &lfChosen, sizeof lfChosen), 0);
    EXPECT_EQ(t->nCharHeight, nChosenHeight);
    EXPECT_TRUE(t->bCursorSteady);
}
