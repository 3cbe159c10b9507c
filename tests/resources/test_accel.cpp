// Accelerator tables bound to a frame: keys become WM_COMMAND with the table's ids.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <vector>

#include "app/resources.h"
#include "platform/accel.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace {

// The wParam of each WM_COMMAND the frame received: command id in the low word, source in the high
// word.
std::vector<WPARAM> g_commands;

LRESULT RecordingFrameProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_COMMAND) {
        g_commands.push_back(wParam);
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

// Gives each test a shown, focused frame whose procedure records commands. A test installs tables
// by name, sends keys with Press and compares the ids that arrive.
class Accelerators : public testing::Test {
  protected:
    void SetUp() override {
        // The window class outlives a single test, so only the first one registers it.
        if (!IsClassRegistered("KsAccelFrame")) {
            ASSERT_TRUE(RegisterWindowClass("KsAccelFrame", RecordingFrameProc, 0, 0));
        }
        hTestFrame =
            CreateFrameWindow("KsAccelFrame", "accel", WS_OVERLAPPEDWINDOW, nullptr, nullptr);
        ASSERT_NE(hTestFrame, nullptr);
        ShowWindow(hTestFrame, SW_SHOW);
        SetFocus(hTestFrame);
        PumpMessages();
        // Drops whatever arrived while the frame was being created and shown.
        g_commands.clear();
    }
    void TearDown() override {
        // The frame goes first, so that no table or menu is destroyed while the frame still uses
        // it.
        DestroyWindow(hTestFrame);
        for (HACCEL h : tables)
            DestroyAcceleratorTable(h);
        if (hMenu) DestroyMenu(hMenu);
        PumpMessages();
    }
    void Install(const char* szName) {
        HACCEL h = LoadAccelerators(szName);
        ASSERT_NE(h, nullptr);
        // Stored before it is installed, so TearDown frees the table even if the installation
        // fails.
        tables.push_back(h);
        ASSERT_TRUE(InstallAccelerators(hTestFrame, h));
    }
    // The command the key delivered (low word), or 0 when none arrived.
    int Press(int nKey, Qt::KeyboardModifiers mods) {
        // Cleared for each key, so the count below belongs to this key alone.
        g_commands.clear();
        QWidget* pTarget = QApplication::focusWidget();
        // When the test window has no focus, as can happen without a window manager, the key goes
        // straight to the frame.
        if (!pTarget) pTarget = WidgetOfWindow(hTestFrame);
        QKeyEvent press(QEvent::KeyPress, nKey, mods);
        QApplication::sendEvent(pTarget, &press);
        QKeyEvent release(QEvent::KeyRelease, nKey, mods);
        QApplication::sendEvent(pTarget, &release);
        // A command may be posted rather than sent, so the queue is emptied before looking at the
        // result.
        PumpMessages();
        if (g_commands.empty()) return 0;
        EXPECT_EQ(g_commands.size(), 1u);
        // WM_COMMAND carries 1 in the high word for an accelerator and 0 for a menu choice.
        EXPECT_EQ(HIWORD(g_commands[0]), 1) << "not marked as an accelerator";
        return LOWORD(g_commands[0]);
    }
    HWND hTestFrame = nullptr;
    HMENU hMenu = nullptr;
    std::vector<HACCEL> tables;
};

// The same key with other modifiers must be told apart: F1 gives 322, Shift+F1 gives 141. The last
// two rows are keys without an entry for those modifiers and must give nothing.
TEST_F(Accelerators, MdiAccelKeys) {
    Install("MdiAccel");
    struct {
        int nKey;
        Qt::KeyboardModifiers mods;
        int nCommand;
    } const cases[] = {
        {Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, 40013},
        {Qt::Key_F1, Qt::NoModifier, 322},
        {Qt::Key_F1, Qt::ShiftModifier, 141},
        {Qt::Key_F2, Qt::ShiftModifier, 142},
        {Qt::Key_F3, Qt::ShiftModifier, 140},
        {Qt::Key_F4, Qt::ShiftModifier, 301},
        {Qt::Key_F5, Qt::ShiftModifier, 300},
        {Qt::Key_C, Qt::ControlModifier, 160},
        {Qt::Key_V, Qt::ControlModifier, 161},
        {Qt::Key_C, Qt::NoModifier, 0},
        {Qt::Key_F2, Qt::NoModifier, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Press(c.nKey, c.mods), c.nCommand) << c.nKey;
}

// A key is checked against the menu item with the same id. Grayed item 140 stops Shift+F3, item
// 161 lets Ctrl+V through, and once 140 is enabled the same key delivers it.
TEST_F(Accelerators, GrayedMenuItemSwallowsItsKey) {
    const MenuItemDef items[] = {
        {0, 139, "&File", MF_POPUP}, {1, 140, "&Send...", MF_GRAYED}, {1, 161, "&Paste", 0}};
    hMenu = CreateMenuFromTable(items, 3);
    SetFrameMenu(hTestFrame, hMenu);
    Install("MdiAccel");
    EXPECT_EQ(Press(Qt::Key_F3, Qt::ShiftModifier), 0);
    EXPECT_EQ(Press(Qt::Key_V, Qt::ControlModifier), 161);
    EnableMenuItem(hMenu, 140, MF_BYCOMMAND | MF_ENABLED);
    EXPECT_EQ(Press(Qt::Key_F3, Qt::ShiftModifier), 140);
}

// F1 stands for 322 in the first table; getting 0 shows that the first table no longer acts. Both
// copy keys still work, and Press would report a second command if both tables were active.
TEST_F(Accelerators, InstallingAnotherTableReplacesTheFirst) {
    Install("MdiAccel");
    Install("TarvikAccel");
    EXPECT_EQ(Press(Qt::Key_F1, Qt::NoModifier), 0);
    EXPECT_EQ(Press(Qt::Key_C, Qt::ControlModifier), 160);
    EXPECT_EQ(Press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier), 40013);
    // Without a frame there is nothing to bind to, and the call reports false.
    EXPECT_FALSE(InstallAccelerators(nullptr, tables[0]));
}

} // namespace
