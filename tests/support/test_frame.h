// The program's frame for tests that open terminal windows: the window classes, a settings
// file of this version (so that the frame shows no news box), the frame itself, and a
// message loop that runs until a condition holds.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

inline bool RegisterKestrelClasses() {
    static bool bClasses =
        (IsClassRegistered("KSFRAME32") || RegisterWindowClass("KSFRAME32", KsFrameProc, 0, 0)) &&
        (IsClassRegistered("Kestrel32") ||
         RegisterWindowClass("Kestrel32", KestrelProc, CS_DBLCLKS, 8));
    return bClasses;
}

// Makes szFile the settings file, holding sSettings after the version key, and sets the
// program-wide values a test frame runs with (fixed port menu, no news box).
inline void WriteTestSettings(const std::string& sFile, const std::string& sSettings = {}) {
    std::snprintf(szIniFile, sizeof szIniFile, "%s", sFile.c_str());
    std::ofstream(szIniFile) << "[Window]\nLastRunVersion=1.0\n" << sSettings;
    std::strcpy(szAppTitle, "KESTREL");
    std::strcpy(szVersion, "1.0");
    bDynamicPortMenu = false;
}

inline HWND CreateTestFrame() {
    hFrame =
        CreateFrameWindow("KSFRAME32", "KESTREL32 Test", WS_OVERLAPPEDWINDOW, nullptr, nullptr);
    return hFrame;
}

// Destroys the frame with its terminals and lets their last messages run; the hooks go.
inline void DestroyTestFrame() {
    if (hFrame) DestroyWindow(hFrame);
    PumpMessages();
    SetMessageBoxHook({});
    SetDialogHook({});
    bDynamicPortMenu = true;
}

// Runs the message loop until the condition holds; false when it never did (a hang guard,
// not a timing check).
inline bool PumpUntil(const std::function<bool()>& fnDone, int nSeconds = 60) {
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > tEnd) return false;
        PumpMessages(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Opens a terminal window of the frame on the COM3 line into t and waits until its port is
// open.
inline void OpenCom3Terminal(Terminal*& t) {
    HWND h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", MAKELPARAM(3, 0));
    ASSERT_NE(h, nullptr);
    t = TerminalOfWindow(h);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(PumpUntil([&t] { return t->bPortOpen; }));
    PumpMessages(20);
}
