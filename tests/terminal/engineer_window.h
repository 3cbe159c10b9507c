// A shown frame with the program's menus and accelerators and one terminal window on a pty
// line (COM3), for tests that drive the real menus and keys.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/resources.h"
#include "app/startup.h"
#include "platform/accel.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window_internal.h"
#include "support/pty_ports.h"
#include "support/test_frame.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

class EngineerWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        WriteTestSettings(std::filesystem::temp_directory_path() /
                              ("kestrel-engineer-test-" + std::to_string(GetProcessId()) + ".ini"),
                          sSettings + ports.Section());
        LoadMenus();
        hFrame = CreateFrameWindow("KSFRAME32", "KESTREL32 Test", WS_OVERLAPPEDWINDOW, hMenuFrame,
                                   nullptr);
        ASSERT_NE(hFrame, nullptr);
        hAccelTable = LoadAccelerators("MdiAccel");
        ASSERT_TRUE(InstallAccelerators(hFrame, hAccelTable));
        ShowWindow(hFrame, SW_SHOWNORMAL);
        OpenCom3Terminal(t);
    }
    void TearDown() override {
        for (const std::string& s : boxes)
            ADD_FAILURE() << "message box: " << s;
        DestroyTestFrame();
        DestroyAcceleratorTable(hAccelTable);
        ReleaseMenus();
        std::filesystem::remove(szIniFile);
    }
    // The action of the frame's menu bar reached through the item texts, each popup filled
    // as it is when it opens; null when a text is missing.
    QAction* MenuAction(std::initializer_list<const char*> path) {
        Window* w = FindWindowRecord(hFrame);
        if (!w || !w->main) return nullptr;
        QList<QAction*> actions = w->main->menuBar()->actions();
        QAction* pFound = nullptr;
        for (const char* szText : path) {
            pFound = nullptr;
            for (QAction* a : actions)
                if (a->text() == QString::fromUtf8(szText)) pFound = a;
            if (!pFound) return nullptr;
            if (QMenu* m = pFound->menu()) {
                emit m->aboutToShow();
                actions = m->actions();
            }
        }
        return pFound;
    }
    // Bytes the target's end of the line has received: nWant of them, or what came within
    // a fifth of a second when nWant is 0.
    std::string ReadLine(int nWant) {
        std::string s;
        PtyPair* p = &ports.ptys[2];
        auto fnRead = [&] {
            char buf[256];
            for (long n; (n = PtyRead(p, buf, sizeof buf)) > 0;)
                s.append(buf, static_cast<std::size_t>(n));
        };
        if (nWant == 0) {
            PumpMessages(200);
            fnRead();
            return s;
        }
        PumpUntil(
            [&] {
                fnRead();
                return static_cast<int>(s.size()) >= nWant;
            },
            5);
        return s;
    }
    // Puts bytes on the line from the target's end and waits until the terminal shows the
    // text that ends them.
    bool Receive(const std::string& sBytes, const char* szLast) {
        std::size_t nDone = 0;
        PtyPair* p = &ports.ptys[2];
        return PumpUntil([&] {
            if (nDone < sBytes.size()) {
                long n = PtyWrite(p, sBytes.data() + nDone, sBytes.size() - nDone);
                if (n > 0) nDone += static_cast<std::size_t>(n);
                return false;
            }
            return RowOf(szLast) != NO_ROW;
        });
    }
    // The newest row (screen or scrollback) holding the text, or NO_ROW.
    static constexpr int NO_ROW = 1000;
    int RowOf(const char* szText) {
        char szLine[LINE_LEN];
        for (int nRow = SCREEN_ROWS - 1; nRow >= -SCROLLBACK_ROWS; --nRow) {
            KsGetLine(t, nRow, szLine);
            if (std::strstr(szLine, szText)) return nRow;
        }
        return NO_ROW;
    }
    QWidget* Client() { return FindWindowRecord(t->hWnd)->client; }
    // More of the settings file, set by a derived fixture's constructor.
    std::string sSettings;
    std::vector<std::string> boxes;
    PtyPorts ports;
    HACCEL hAccelTable = nullptr;
    Terminal* t = nullptr;
};
