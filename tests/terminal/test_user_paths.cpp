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
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/app.h"
#include "app/resources.h"
#include "app/services.h"
#include "app/settings.h"
#include "app/startup.h"
#include "net/host_list.h"
#include "net/net_socket.h"
#include "platform/accel.h"
#include "platform/file_dialog.h"
#include "platform/menu.h"
#include "platform/serial_port.h"
#include "platform/system.h"
#include "platform/window_internal.h"
#include "support/child_process.h"
#include "support/pty_ports.h"
#include "support/test_frame.h"
#include "target/operating_command.h"
#include "terminal/clipboard.h"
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

// The destroyed frame asked the application to quit, which makes every later event loop
// (a modal dialog's) return at once; a loop of the application's own clears that.
void ForgetQuit() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(); });
    QCoreApplication::exec();
}

// Chooses szItem of popup szPopup with the mouse: the popup opened on the menu bar (so
// that it is prepared as for a person), then the item clicked. Returns once the command,
// with any modal dialog it opens, has run.
void ClickMenuItem(const char* szPopup, const char* szItem) {
    QMenuBar* pBar = qobject_cast<QMainWindow*>(WidgetOfWindow(hFrame))->menuBar();
    for (QAction* pTop : pBar->actions()) {
        if (!pTop->menu() || MenuText(pTop->text()) != szPopup) continue;
        QMenu* pMenu = pTop->menu();
        QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->actionGeometry(pTop).center());
        ASSERT_TRUE(PumpUntil([pMenu] { return pMenu->isVisible(); }, 10));
        for (QAction* a : pMenu->actions())
            if (MenuText(a->text()) == szItem) {
                QTest::mouseClick(pMenu, Qt::LeftButton, {}, pMenu->actionGeometry(a).center());
                return;
            }
    }
    ADD_FAILURE() << "no item " << szItem << " in " << szPopup;
}

// Opens a drop-down combo box's list with a click on its arrow and returns the list once
// it shows, after the pause a person's hand takes to move to an entry.
QListView* OpenDropDown(QComboBox* pCombo) {
    QStyleOptionComboBox opt;
    opt.initFrom(pCombo);
    opt.editable = pCombo->isEditable();
    opt.subControls = QStyle::SC_All;
    QRect rcArrow = pCombo->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                    QStyle::SC_ComboBoxArrow, pCombo);
    QTest::mouseClick(pCombo, Qt::LeftButton, {}, rcArrow.center());
    auto* pList = qobject_cast<QListView*>(pCombo->view());
    if (!pList || !PumpUntil([pList] { return pList->isVisible(); }, 10)) return nullptr;
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    return pList;
}

// A person's double click on entry sEntry of a list: the first click, then the second
// press (which Qt reports as a double click) and its release, given to whatever is under
// the pointer by then: a drop-down list has closed on the first release.
void DoubleClickEntry(QListView* pList, const QString& sEntry) {
    QModelIndexList found = pList->model()->match(pList->model()->index(0, pList->modelColumn()),
                                                  Qt::DisplayRole, sEntry, 1, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << sEntry.toStdString();
    QWidget* pViewport = pList->viewport();
    QPoint pos = pList->visualRect(found[0]).center();
    QPoint posGlobal = pViewport->mapToGlobal(pos);
    QTest::mouseClick(pViewport, Qt::LeftButton, {}, pos);
    QWidget* pUnder = pViewport->isVisible() ? pViewport : QApplication::widgetAt(posGlobal);
    ASSERT_NE(pUnder, nullptr);
    QPoint posUnder = pUnder->mapFromGlobal(posGlobal);
    QTest::mousePress(pUnder, Qt::LeftButton, {}, posUnder);
    QTest::mouseDClick(pUnder, Qt::LeftButton, {}, posUnder);
    QTest::mouseRelease(pUnder, Qt::LeftButton, {}, posUnder);
}

// The combo box of a dialog that holds entry sEntry.
QComboBox* ComboWith(QDialog* d, const char* sEntry) {
    for (QComboBox* c : d->findChildren<QComboBox*>())
        if (c->findText(sEntry) >= 0) return c;
    return nullptr;
}

// Runs fnAnswer on dialog d and closes d when the answer left it open (a failed check), so
// the test goes on.
void ClosedAfter(QDialog* d, const std::function<void()>& fnAnswer) {
    QPointer<QDialog> p = d;
    fnAnswer();
    QCoreApplication::processEvents();
    if (p && p->isVisible()) p->close();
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
        bWinsockAvailable = true;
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
        bTarvik9Mode = bPraxenMode = bBatchEnabled = false;
        DestroyTestFrame();
        ForgetQuit();
        ReleaseMenus();
        bWinsockAvailable = false;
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
    // Only the size was changed: the face stays upright and of normal weight.
    EXPECT_EQ(t->lfFont.lfItalic, 0);
    EXPECT_EQ(t->lfFont.lfWeight, FW_NORMAL);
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

namespace {

// A key as pressed on the keyboard and what reaches the target in each mode: normal,
// Tarvik9 (M), both (M+R) and Praxen (R). F1 and Shift+F1 to F5 are the frame's
// accelerators, Ctrl+C and Ctrl+V its clipboard commands; Ctrl+Break goes to the line and
// Ctrl+F1 opens the key-switch dialog: they are not in this table.
struct PressedKey {
    const char* szName;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* szText; // the text the keyboard gives with the key
    const char* szSent[4];
};

constexpr Qt::KeyboardModifiers NO_MOD = Qt::NoModifier;
constexpr Qt::KeyboardModifiers SHIFT_MOD = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers CTRL_MOD = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers ALT_MOD = Qt::AltModifier;
const Qt::KeyboardModifiers SHIFT_CTRL_MOD = Qt::ShiftModifier | Qt::ControlModifier;

const PressedKey kPressed[] = {
    {"Up", Qt::Key_Up, NO_MOD, "", {"\x0B", "\x81", "\x0B", "\x0B"}},
    {"Down", Qt::Key_Down, NO_MOD, "", {"\x16", "\x82", "\x16", "\x16"}},
    {"Left", Qt::Key_Left, NO_MOD, "", {"\x08", "\x83", "\x08", "\x08"}},
    {"Right", Qt::Key_Right, NO_MOD, "", {"\x0C", "\x84", "\x0C", "\x0C"}},
    {"End", Qt::Key_End, NO_MOD, "", {"\x18\x44", "\x8D", "\x18\x44", "\x18\x44"}},
    {"Home", Qt::Key_Home, NO_MOD, "", {"\x18S", "\x18S", "\x18S", "\x18S"}},
    {"Insert", Qt::Key_Insert, NO_MOD, "", {"\x1BQ", "\x1BQ", "\x1BQ", "\x1BQ"}},
    {"Delete", Qt::Key_Delete, NO_MOD, "\x7F", {"\x1BW", "\x1BW", "\x1BW", "\x1BW"}},
    {"PgUp", Qt::Key_PageUp, NO_MOD, "", {"\x12", "+\r", "+\r", "\x12"}},
    {"PgDn", Qt::Key_PageDown, NO_MOD, "", {"\x03", "-\r", "-\r", "\x03"}},
    {"F2", Qt::Key_F2, NO_MOD, "", {"", "\xB2", "", ""}},
    {"F3", Qt::Key_F3, NO_MOD, "", {"", "\xB4", "", ""}},
    {"F4", Qt::Key_F4, NO_MOD, "", {"", "\xB5", "", ""}},
    {"F5", Qt::Key_F5, NO_MOD, "", {"", "\xB6", "", ""}},
    {"F6", Qt::Key_F6, NO_MOD, "", {"", "\xB7", "", ""}},
    {"F7", Qt::Key_F7, NO_MOD, "", {"", "\xB8", "", ""}},
    {"F8", Qt::Key_F8, NO_MOD, "", {"", "\xBA", "", ""}},
    {"F9", Qt::Key_F9, NO_MOD, "", {"", "\xBE", "", ""}},
    {"F10", Qt::Key_F10, NO_MOD, "", {"", "", "", ""}},
    {"F11", Qt::Key_F11, NO_MOD, "", {"", "\xC2", "", ""}},
    {"F12", Qt::Key_F12, NO_MOD, "", {"", "\xC3", "", ""}},
    {"Shift+Up", Qt::Key_Up, SHIFT_MOD, "", {"", "", "", ""}},
    {"Shift+Down", Qt::Key_Down, SHIFT_MOD, "", {"", "", "", ""}},
    {"Shift+Left", Qt::Key_Left, SHIFT_MOD, "", {"", "", "", ""}},
    {"Shift+Right", Qt::Key_Right, SHIFT_MOD, "", {"", "", "", ""}},
    {"Shift+PgUp", Qt::Key_PageUp, SHIFT_MOD, "", {"", "", "", ""}},
    {"Shift+PgDn", Qt::Key_PageDown, SHIFT_MOD, "", {"", "", "", ""}},
    {"Shift+Home", Qt::Key_Home, SHIFT_MOD, "", {"", "", "", ""}},
    {"Shift+End", Qt::Key_End, SHIFT_MOD, "", {"", "", "", ""}},
    {"Shift+Insert", Qt::Key_Insert, SHIFT_MOD, "", {"", "", "", ""}},
    {"Shift+Delete", Qt::Key_Delete, SHIFT_MOD, "\x7F", {"", "", "", ""}},
    {"Shift+Ctrl+Up", Qt::Key_Up, SHIFT_CTRL_MOD, "", {"", "", "", ""}},
    {"Ctrl+PgUp", Qt::Key_PageUp, CTRL_MOD, "", {"", "\xC1", "", ""}},
    {"Ctrl+PgDn", Qt::Key_PageDown, CTRL_MOD, "", {"", "\xC0", "", ""}},
    {"Ctrl+Home", Qt::Key_Home, CTRL_MOD, "", {"\x18R", "\x18R", "\x18R", "\x18R"}},
    {"Ctrl+End", Qt::Key_End, CTRL_MOD, "", {"\x18\x43", "\x18\x43", "\x18\x43", "\x18\x43"}},
    {"Ctrl+Left", Qt::Key_Left, CTRL_MOD, "", {"\x01", "\x01", "\x01", "\x01"}},
    {"Ctrl+Right", Qt::Key_Right, CTRL_MOD, "", {"\x06", "\x06", "\x06", "\x06"}},
    {"Ctrl+Up", Qt::Key_Up, CTRL_MOD, "", {"", "", "", ""}},
    {"Ctrl+Down", Qt::Key_Down, CTRL_MOD, "", {"", "", "", ""}},
    {"Ctrl+Insert", Qt::Key_Insert, CTRL_MOD, "", {"\x1B\x45", "\x1B\x45", "\x1B\x45", "\x1B\x45"}},
    {"Ctrl+Delete", Qt::Key_Delete, CTRL_MOD, "", {"\x1BR", "\x1BR", "\x1BR", "\x1BR"}},
    {"Ctrl+F2", Qt::Key_F2, CTRL_MOD, "", {"", "\xCF", "", ""}},
    {"Ctrl+F3", Qt::Key_F3, CTRL_MOD, "", {"", "", "", ""}},
    {"Ctrl+F9", Qt::Key_F9, CTRL_MOD, "", {"", "", "", ""}},
    {"Ctrl+F11", Qt::Key_F11, CTRL_MOD, "", {"", "", "", ""}},
    {"Ctrl+F10", Qt::Key_F10, CTRL_MOD, "", {"", "", "", ""}},
    {"Alt+F9", Qt::Key_F9, ALT_MOD, "", {"", "", "", ""}},
    {"a", Qt::Key_A, NO_MOD, "a", {"a", "a", "a", "a"}},
    {"Tab", Qt::Key_Tab, NO_MOD, "\t", {"\t", "\t", "\t", "\t"}},
    {"Shift+Tab", Qt::Key_Backtab, SHIFT_MOD, "", {"\t", "\t", "\t", "\t"}},
    {"Ctrl+I", Qt::Key_I, CTRL_MOD, "\t", {"\t", "\t", "\t", "\t"}},
    {"Ctrl+A", Qt::Key_A, CTRL_MOD, "\x01", {"\x01", "\x01", "\x01", "\x01"}},
    {"Return", Qt::Key_Return, NO_MOD, "\r", {"\r", "\r", "\r", "\r"}},
    {"Escape", Qt::Key_Escape, NO_MOD, "\x1B", {"\x1B", "\x1B", "\x1B", "\x1B"}},
    {"Backspace", Qt::Key_Backspace, NO_MOD, "\b", {"\b", "\b", "\b", "\b"}},
    {"Space", Qt::Key_Space, NO_MOD, " ", {" ", " ", " ", " "}},
    {"ä", Qt::Key_Adiaeresis, NO_MOD, "ä", {"ae", "ae", "ae", "ae"}},
    {"ö", Qt::Key_Odiaeresis, NO_MOD, "ö", {"oe", "oe", "oe", "oe"}},
    {"ü", Qt::Key_Udiaeresis, NO_MOD, "ü", {"ue", "ue", "ue", "ue"}},
    {"Ä", Qt::Key_Adiaeresis, SHIFT_MOD, "Ä", {"Ae", "Ae", "Ae", "Ae"}},
    {"Ö", Qt::Key_Odiaeresis, SHIFT_MOD, "Ö", {"Oe", "Oe", "Oe", "Oe"}},
    {"Ü", Qt::Key_Udiaeresis, SHIFT_MOD, "Ü", {"Ue", "Ue", "Ue", "Ue"}},
    {"ß", Qt::Key_ssharp, NO_MOD, "ß", {"~", "~", "~", "~"}},
    {"é", Qt::Key_Eacute, NO_MOD, "é", {"\xE9", "\xE9", "\xE9", "\xE9"}},
};

void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods, const char* szText) {
    QTest::sendKeyEvent(QTest::Press, w, key, QString::fromUtf8(szText), mods);
    QTest::sendKeyEvent(QTest::Release, w, key, QString::fromUtf8(szText), mods);
}

} // namespace

TEST_F(UserPaths, EveryKeyOfTheTableReachesTheLineAsTheTableSays) {
    Terminal* t = OpenCom1();
    ASSERT_NE(t, nullptr);
    QWidget* w = FindWindowRecord(t->hWnd)->client;
    Received(0);
    const char* const kModes[] = {"normal", "M", "M+R", "R"};
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(kModes[m]);
        bTarvik9Mode = m == 1 || m == 2;
        bPraxenMode = m == 2 || m == 3;
        // Each key is followed by a '|', so a key that sends nothing shows as an empty piece.
        std::string sWant;
        for (const PressedKey& k : kPressed) {
            Press(w, k.key, k.mods, k.szText);
            Press(w, Qt::Key_Bar, Qt::ShiftModifier, "|");
            sWant += std::string(k.szSent[m]) + "|";
        }
        std::string sGot = Received(sWant.size());
        std::size_t nPos = 0;
        for (const PressedKey& k : kPressed) {
            std::size_t nBar = sGot.find('|', nPos);
            std::string sPiece = sGot.substr(nPos, nBar == std::string::npos ? nBar : nBar - nPos);
            EXPECT_EQ(sPiece, k.szSent[m]) << k.szName;
            if (nBar == std::string::npos) break;
            nPos = nBar + 1;
        }
        EXPECT_EQ(sGot, sWant);
        t->bSchemeGreen = t->bSchemeGrey = t->bSchemeAmber = t->bSchemeInverse = false;
    }
    // The terminal keeps the focus: Tab moved it nowhere.
    EXPECT_TRUE(w->hasFocus());
}

TEST_F(UserPaths, TabAndShiftTabAreCharactersOfTheTerminal) {
    Terminal* t = OpenCom1();
    ASSERT_NE(t, nullptr);
    QWidget* w = FindWindowRecord(t->hWnd)->client;
    Received(0);
    QTest::keyClicks(w, "a");
    QTest::keyClick(w, Qt::Key_Tab);
    QTest::keyClicks(w, "b");
    QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClicks(w, "c");
    EXPECT_EQ(Received(5), "a\tb\tc");
}

TEST_F(UserPaths, EmulationDialogShowsTheStoredModemInitStringAndOkKeepsIt) {
    Terminal* t = OpenCom1();
    ASSERT_NE(t, nullptr);
    QAction* pEmulation = MenuAction("&Parameter", "&Emulation...");
    ASSERT_NE(pEmulation, nullptr);
    std::string sShown;
    bool bAnswered = false;
    AnswerModal<QDialog>([&](QDialog* d) {
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            sShown += e->text().toStdString();
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "OK") QTest::mouseClick(b, Qt::LeftButton);
        bAnswered = true;
    });
    pEmulation->trigger();
    ASSERT_TRUE(PumpUntil([&] { return bAnswered; }, 20));
    PumpMessages();
    EXPECT_EQ(sShown, "ATZ");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    std::string sIni = ReadSettings();
    EXPECT_NE(sIni.find("ModemInitString=ATZ\n"), std::string::npos) << sIni;
}

TEST_F(UserPaths, WindowsMenuListsTheTerminalsAndSwitchesBetweenThem) {
    Terminal* t1 = OpenCom1();
    ASSERT_NE(t1, nullptr);
    HWND h2 = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(2u, 0u));
    ASSERT_TRUE(PumpUntil([h2] { return TerminalOfWindow(h2)->bPortOpen; }));
    PumpMessages();
    ASSERT_EQ(reinterpret_cast<HWND>(SendMessage(hMdiClient, WM_MDIGETACTIVE, 0, 0)), h2);
    char szTitle1[80], szTitle2[80];
    GetWindowText(t1->hWnd, szTitle1, sizeof szTitle1);
    GetWindowText(h2, szTitle2, sizeof szTitle2);

    // The menu is opened with the mouse on the menu bar, the first terminal chosen in it.
    auto* pMain = qobject_cast<QMainWindow*>(WidgetOfWindow(hFrame));
    QMenuBar* pBar = pMain->menuBar();
    QMenu* pWindows = nullptr;
    for (QAction* a : pBar->actions())
        if (a->text() == "&Windows") {
            pWindows = a->menu();
            QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->actionGeometry(a).center());
        }
    ASSERT_NE(pWindows, nullptr);
    ASSERT_TRUE(PumpUntil([pWindows] { return pWindows->isVisible(); }, 10));
    std::vector<std::string> items;
    QAction* pFirst = nullptr;
    for (QAction* a : pWindows->actions()) {
        if (a->isSeparator()) continue;
        items.push_back(a->text().toStdString() + (a->isChecked() ? " *" : ""));
        if (a->text() == QString("&1 ") + szTitle1) pFirst = a;
    }
    std::vector<std::string> want = {"O&verlapping\tShift+F5",
                                     "&Side by side",
                                     "&One upon the other\tShift+F4",
                                     "&Arrange symbols",
                                     "&Close all",
                                     std::string("&1 ") + szTitle1,
                                     std::string("&2 ") + szTitle2 + " *"};
    EXPECT_EQ(items, want);
    ASSERT_NE(pFirst, nullptr);
    QTest::mouseClick(pWindows, Qt::LeftButton, {}, pWindows->actionGeometry(pFirst).center());
    EXPECT_TRUE(PumpUntil(
        [t1] {
            return reinterpret_cast<HWND>(SendMessage(hMdiClient, WM_MDIGETACTIVE, 0, 0)) ==
                   t1->hWnd;
        },
        10));
}

TEST_F(UserPaths, AfterATerminalThatCouldNotOpenItsPortTheFrameMenuReturns) {
    std::vector<std::string> boxes;
    SetMessageBoxHook([&boxes](const MessageBoxCall& c) {
        boxes.push_back(c.text);
        return IDOK;
    });
    WritePrivateProfileString("Ports", "COM3", "/nonexistent/tty-of-no-one", szIniFile);
    HWND h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(3u, 0u));
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(PumpUntil([] { return nOpenTerminals == 0; }, 20));
    PumpMessages();
    EXPECT_FALSE(boxes.empty());
    EXPECT_EQ(GetFrameMenu(hFrame), hMenuFrame);
    auto* pMain = qobject_cast<QMainWindow*>(WidgetOfWindow(hFrame));
    std::vector<std::string> bar;
    for (QAction* a : pMain->menuBar()->actions())
        bar.push_back(a->text().toStdString());
    EXPECT_EQ(bar, (std::vector<std::string>{"&Terminal", "&?"}));

    // A Telnet terminal whose connect dialog is cancelled never had a peer.
    QAction* pTelnet = MenuAction("&Terminal", "&Telnet...");
    ASSERT_NE(pTelnet, nullptr);
    bool bAnswered = false;
    AnswerModal<QDialog>([&bAnswered](QDialog* d) {
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "Cancel") QTest::mouseClick(b, Qt::LeftButton);
        bAnswered = true;
    });
    pTelnet->trigger();
    ASSERT_TRUE(PumpUntil([&] { return bAnswered && nOpenTerminals == 0; }, 20));
    PumpMessages();
    EXPECT_EQ(GetFrameMenu(hFrame), hMenuFrame);
    std::string sIni = ReadSettings();
    EXPECT_EQ(sIni.find("[]"), std::string::npos) << sIni;
}

// Autostarted Telnet terminals whose host-list entries do not exist close one after
// another, none of them the active one at the end: the frame's menu returns all the same.
TEST_F(UserPaths, AfterSeveralTerminalsFailedTheFrameMenuReturns) {
    DestroyTestFrame();
    ForgetQuit();
    WritePrivateProfileString("TERMSTART", "STARTTELNETS", "3", szIniFile);
    hFrame =
        CreateFrameWindow("KSFRAME32", "KESTREL32 Test", WS_OVERLAPPEDWINDOW, hMenuFrame, nullptr);
    ASSERT_NE(hFrame, nullptr);
    ShowWindow(hFrame, SW_SHOWNORMAL);
    std::size_t nMost = 0;
    ASSERT_TRUE(PumpUntil(
        [&nMost] {
            nMost = std::max(nMost, MdiChildren(hMdiClient).size());
            return nMost == 3 && MdiChildren(hMdiClient).empty();
        },
        20));
    PumpMessages();
    EXPECT_EQ(GetFrameMenu(hFrame), hMenuFrame);
}

TEST_F(UserPaths, PasteIsEnabledAsSoonAsTheClipboardHoldsText) {
    Terminal* t = OpenCom1();
    ASSERT_NE(t, nullptr);
    auto fnPasteGrayed = [] {
        return (GetMenuState(hMenuTerminal, 161, MF_BYCOMMAND) & MF_GRAYED) != 0;
    };
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(PumpUntil(fnPasteGrayed, 10));
    // Another program puts text on the clipboard: no key or click in the terminal follows.
    QGuiApplication::clipboard()->setText("dir\r");
    EXPECT_TRUE(PumpUntil([&] { return !fnPasteGrayed(); }, 10));
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(PumpUntil(fnPasteGrayed, 10));
}

TEST_F(UserPaths, SendAlsoToHostWhileAnOperationRunsTellsTheUser) {
    std::vector<std::string> boxes;
    SetMessageBoxHook([&boxes](const MessageBoxCall& c) {
        boxes.push_back(c.text);
        return IDOK;
    });
    Terminal* t = OpenCom1();
    ASSERT_NE(t, nullptr);
    // "Dir" waits for the silent target's answer for as long as the test needs.
    QAction* pDir = MenuAction("&Orvex", "&Dir");
    ASSERT_NE(pDir, nullptr);
    pDir->trigger();
    ASSERT_TRUE(PumpUntil([t] { return KsOperationRunning(t); }, 10));
    QAction* pCom = MenuAction("&Parameter", "Com &parameter...");
    ASSERT_NE(pCom, nullptr);
    bool bAnswered = false, bStillOpen = false;
    std::string sNote;
    AnswerModal<QDialog>([&](QDialog* d) {
        for (QLabel* l : d->findChildren<QLabel*>())
            if (l->text().startsWith("On Linux")) sNote = l->text().toStdString();
        for (QCheckBox* c : d->findChildren<QCheckBox*>())
            if (c->text() == "Send also to &host") QTest::mouseClick(c, Qt::LeftButton, {}, {6, 6});
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "OK") QTest::mouseClick(b, Qt::LeftButton);
        bStillOpen = d->isVisible();
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "Cancel") QTest::mouseClick(b, Qt::LeftButton);
        bAnswered = true;
    });
    pCom->trigger();
    ASSERT_TRUE(PumpUntil([&] { return bAnswered; }, 20));
    EXPECT_TRUE(bStillOpen);
    EXPECT_EQ(sNote, "On Linux the DSR boxes have no effect; DTR \"Handshake\" keeps DTR on.");
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "A command file or an operation is already running on this terminal."}));
}

TEST_F(UserPaths, HelpWithoutABrowserSaysSo) {
    std::vector<std::string> boxes;
    SetMessageBoxHook([&boxes](const MessageBoxCall& c) {
        boxes.push_back(c.text);
        return IDOK;
    });
    auto root = std::filesystem::temp_directory_path() /
                ("kestrel-help-test-" + std::to_string(GetProcessId()));
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "share/doc/kestrel");
    std::ofstream(root / "share/doc/kestrel/index.html") << "<html></html>\n";
    char szOldExeDir[sizeof szExeDir];
    std::memcpy(szOldExeDir, szExeDir, sizeof szExeDir);
    std::snprintf(szExeDir, sizeof szExeDir, "%s/", (root / "bin").c_str());
    // No program can be found, xdg-open included.
    std::string sOldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (root / "bin").c_str(), 1);
    QAction* pHelp = MenuAction("&?", "&Help");
    ASSERT_NE(pHelp, nullptr);
    pHelp->trigger();
    PumpUntil([&] { return !boxes.empty(); }, 10);
    setenv("PATH", sOldPath.c_str(), 1);
    std::memcpy(szExeDir, szOldExeDir, sizeof szExeDir);
    std::string sPage = (root / "bin/../share/doc/kestrel/index.html").string();
    EXPECT_EQ(boxes, (std::vector<std::string>{"The help file\n  " + sPage +
                                               "\ncould not be shown: no web browser could be "
                                               "started (xdg-open)."}));
    std::filesystem::remove_all(root);
}

// A terminal closed by the user while its operation runs ends that operation as the engine
// ends one: the file being sent is closed, a long paste's temporary file deleted, a command
// file cancelled (no box of its failure follows), and the other terminal is left idle. Its
// port closes first, so the silent target is sent nothing more (no "SD /TY 33").
TEST_F(UserPaths, ClosingATerminalWhileItsOperationRunsLeavesTheOtherIdle) {
    bBatchEnabled = true; // "-B": the menu offers Execute...
    HWND h2 = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(2u, 0u));
    ASSERT_TRUE(PumpUntil([h2] { return TerminalOfWindow(h2)->bPortOpen; }));
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("kestrel-close-test-" + std::to_string(GetProcessId()));
    std::filesystem::create_directories(root);
    std::ofstream(root / "big.bin", std::ios::binary) << std::string(4 << 20, '\x5A');
    std::ofstream(root / "steps.txt") << "@dir\n@dir\n";
    // The files of the folder this process holds open.
    auto fnOpenFiles = [&root] {
        std::vector<std::string> open;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            std::filesystem::path target = std::filesystem::read_symlink(e.path(), ec);
            if (!ec && target.parent_path() == root) open.push_back(target.string());
        }
        return open;
    };
    auto fnChoose = [&root](const char* szFile, int nOption) {
        SetFileDialogHook([&root, szFile, nOption](HWND hPanel, const FileDialogRequest&) {
            if (nOption) PressDlgButton(hPanel, nOption);
            FileDialogSetFolder(hPanel, root.c_str());
            FileDialogSetFileName(hPanel, szFile);
            FileDialogClose(hPanel, IDOK);
        });
    };
    struct Case {
        const char* szName;
        std::function<void()> fnStart;
        bool bTitleBarClose; // else Terminal > Close
    };
    const Case cases[] = {
        // "Dir" waits for the silent target.
        {"shell command", [] { MenuAction("&Orvex", "&Dir")->trigger(); }, false},
        {"long paste",
         [] {
             QGuiApplication::clipboard()->setText(QString(PASTE_DIRECT_MAX + 1, QChar('p')));
             ASSERT_TRUE(PumpUntil(
                 [] { return !(GetMenuState(hMenuTerminal, 161, MF_BYCOMMAND) & MF_GRAYED); }, 10));
             // The item's text as the menu shows it.
             ClickMenuItem("&File", "&Paste ");
         },
         true},
        // A raw Send streams the file at once; the silent target reads none of it.
        {"raw send",
         [&] {
             fnChoose("big.bin", 456);
             MenuAction("&File", "&Send...")->trigger();
         },
         false},
        {"command file",
         [&] {
             fnChoose("steps.txt", 0);
             MenuAction("&File", "Execute...")->trigger();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        Terminal* t = OpenCom1();
        ASSERT_NE(t, nullptr);
        SetMessageBoxHook([](const MessageBoxCall& m) {
            EXPECT_TRUE(m.text.starts_with("Clipboard Info")) << m.text;
            return IDOK;
        });
        c.fnStart();
        // The menu's command is posted: the file dialog opens in the loop.
        ASSERT_TRUE(PumpUntil([t] { return KsOperationRunning(t); }, 10));
        SetFileDialogHook({});
        // Offscreen, nothing gives the frame its activation back after a box or a popup
        // menu closed, as a window manager does; the terminal then has the focus again.
        WidgetOfWindow(hFrame)->activateWindow();
        FindWindowRecord(t->hWnd)->client->setFocus();
        ASSERT_TRUE(PumpUntil([t] { return GetFocus() == t->hWnd; }, 10));
        EXPECT_TRUE(GetMenuState(hMenuTerminal, 140, MF_BYCOMMAND) & MF_GRAYED);
        std::string sPasteFile = t->bPasteFile ? t->szPasteFile : "";
        EXPECT_EQ(!sPasteFile.empty(), std::string(c.szName) == "long paste");
        if (!sPasteFile.empty()) {
            EXPECT_TRUE(std::filesystem::exists(sPasteFile));
        }
        EXPECT_EQ(fnOpenFiles().size(), std::string(c.szName) == "raw send" ? 1u : 0u);
        SetMessageBoxHook([](const MessageBoxCall& m) {
            ADD_FAILURE() << "box: " << m.text;
            return IDOK;
        });
        if (c.bTitleBarClose)
            FindWindowRecord(t->hWnd)->sub->close();
        else
            MenuAction("&Terminal", "&Close")->trigger();
        ASSERT_TRUE(PumpUntil([] { return nOpenTerminals == 1; }, 10));
        PumpMessages();
        // The other terminal is idle: its file commands are offered.
        ASSERT_EQ(reinterpret_cast<HWND>(SendMessage(hMdiClient, WM_MDIGETACTIVE, 0, 0)), h2);
        EXPECT_FALSE(GetMenuState(hMenuTerminal, 140, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_FALSE(GetMenuState(hMenuTerminal, 142, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_EQ(fnOpenFiles(), std::vector<std::string>{});
        if (!sPasteFile.empty()) {
            EXPECT_FALSE(std::filesystem::exists(sPasteFile));
        }
        // A command file's next step or its failure box would come with the ticks.
        PumpMessages(300);
    }
    std::filesystem::remove_all(root);
}

TEST_F(UserPaths, DoubleClickOnAPortOfSelectPortOpensATerminalOnIt) {
    bool bScreen = bDynamicPortScreen;
    bDynamicPortScreen = false;
    std::string sShownFirst, sMarkedFirst;
    bool bAnswered = false, bListShown = false;
    AnswerModal<QDialog>([&](QDialog* d) {
        ClosedAfter(d, [&] {
            QComboBox* pCombo = ComboWith(d, "COM2");
            ASSERT_NE(pCombo, nullptr);
            sShownFirst = pCombo->currentText().toStdString();
            // The list is always open below the edit field.
            auto* pList = pCombo->findChild<QListView*>({}, Qt::FindDirectChildrenOnly);
            ASSERT_NE(pList, nullptr);
            bListShown =
                pList->isVisible() && pList->geometry().top() >= pCombo->lineEdit()->height();
            for (const QModelIndex& i : pList->selectionModel()->selectedIndexes())
                sMarkedFirst += i.data().toString().toStdString();
            DoubleClickEntry(pList, "COM2");
        });
        bAnswered = true;
    });
    ClickMenuItem("&Terminal", "&More...");
    bDynamicPortScreen = bScreen;
    ASSERT_TRUE(PumpUntil([&] { return bAnswered && nOpenTerminals == 1; }, 20));
    EXPECT_EQ(sShownFirst, "COM1");
    EXPECT_EQ(sMarkedFirst, "COM1");
    EXPECT_TRUE(bListShown);
    Terminal* t =
        TerminalOfWindow(reinterpret_cast<HWND>(SendMessage(hMdiClient, WM_MDIGETACTIVE, 0, 0)));
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->szName, "COM2");
    ASSERT_TRUE(PumpUntil([t] { return t->bPortOpen; }, 10));
    // The terminal has the line of COM2: what is typed arrives on its far end.
    QTest::keyClicks(FindWindowRecord(t->hWnd)->client, "x");
    char buf[16];
    EXPECT_TRUE(PumpUntil([&] { return PtyRead(&ports.ptys[1], buf, sizeof buf) == 1; }, 10));
    EXPECT_EQ(buf[0], 'x');
}

TEST_F(UserPaths, DoubleClickOnABaudRateAppliesTheSettings) {
    Terminal* t = OpenCom1();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->dcb.BaudRate, 9600u);
    bool bAnswered = false;
    AnswerModal<QDialog>([&](QDialog* d) {
        ClosedAfter(d, [&] {
            QComboBox* pBaud = ComboWith(d, "9600");
            ASSERT_NE(pBaud, nullptr);
            QListView* pList = OpenDropDown(pBaud);
            ASSERT_NE(pList, nullptr);
            DoubleClickEntry(pList, "9600");
        });
        bAnswered = true;
    });
    ClickMenuItem("&Parameter", "Com &parameter...");
    ASSERT_TRUE(PumpUntil([&] { return bAnswered && !QApplication::activeModalWidget(); }, 20));
    EXPECT_EQ(t->dcb.BaudRate, 9600u);
    DCB dcb{};
    ASSERT_TRUE(GetCommState(static_cast<HPORT>(t->hPort), &dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(std::string(t->szComSettings).rfind("COM1:9600,", 0), 0u) << t->szComSettings;
}

TEST_F(UserPaths, DoubleClickOnAHostOfTelnetConnectConnects) {
    int nPort = 0;
    int fdListen = ListenLoopback(&nPort);
    ASSERT_GE(fdListen, 0);
    std::string sPort = std::to_string(nPort);
    // Two hosts on the listener's port; the first is proposed, the second double-clicked.
    for (const char* szHost : {"localhost", "127.0.0.1"}) {
        WritePrivateProfileString(szHost, "TelnetPort", sPort.c_str(), szIniFile);
        WritePrivateProfileString(szHost, "TelnetTerm", "tvi925", szIniFile);
    }
    WritePrivateProfileString("Telnet", "Host00", "localhost", szIniFile);
    WritePrivateProfileString("Telnet", "Host01", "127.0.0.1", szIniFile);
    ReadHostList();
    std::string sProposed;
    bool bAnswered = false;
    AnswerModal<QDialog>([&](QDialog* d) {
        ClosedAfter(d, [&] {
            QComboBox* pHost = ComboWith(d, "127.0.0.1");
            ASSERT_NE(pHost, nullptr);
            sProposed = pHost->currentText().toStdString();
            QListView* pList = OpenDropDown(pHost);
            ASSERT_NE(pList, nullptr);
            DoubleClickEntry(pList, "127.0.0.1");
        });
        bAnswered = true;
    });
    ClickMenuItem("&Terminal", "&Telnet...");
    ASSERT_TRUE(PumpUntil([&] { return bAnswered && nOpenTerminals == 1; }, 20));
    EXPECT_EQ(sProposed, "localhost");
    auto h = reinterpret_cast<HWND>(SendMessage(hMdiClient, WM_MDIGETACTIVE, 0, 0));
    // A terminal whose dialog was not answered with a connection closes again.
    PumpUntil(
        [h] {
            Terminal* t = TerminalOfWindow(h);
            return !t || (t->bTelnetOpen && t->netTelnet.nState == NET_STATE_CONNECTED);
        },
        10);
    pollfd pfd{fdListen, POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 1);
    close(fdListen);
    Terminal* t = TerminalOfWindow(h);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->telnetHost.szHost, "127.0.0.1");
    CloseTerminal(t);
}
