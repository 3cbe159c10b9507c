// A terminal window as a user sees it: scrollback and screen in view with the separator
// band between them, a marked region, a reverse-video field, box drawing and umlauts. It
// saves a picture of itself to the file named by its argument, prints "ready", then
// prints each byte typed into it in hexadecimal and ends after the second one.
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/frame.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "support/pty_ports.h"
#include "terminal/marking.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

int g_nTyped = 0;

void PrintTyped(Terminal*, const char* pData, int nLen) {
    for (int i = 0; i < nLen; ++i)
        std::printf("sent %02x\n", static_cast<unsigned char>(pData[i]));
    g_nTyped += nLen;
    if (g_nTyped >= 2) PostQuitMessage(0);
}

// Writes a line at the cursor the way an emulation does, then moves to the next row.
void Line(Terminal* t, const char* szText) {
    std::memcpy(KsCursorChars(t), szText, std::strlen(szText));
    t->bLineBufModified = true;
    KsGotoXY(t, 0, t->nCursorRow + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !PlatformInit(argc, argv)) return 2;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    RegisterWindowClass("KSFRAME32", KsFrameProc, 0, 0);
    RegisterWindowClass("Kestrel32", KestrelProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 8);
    bDynamicPortMenu = false;
    std::strcpy(szAppTitle, "KESTREL");
    // A settings file of this version of its own: no news box, no autostart.
    std::strcpy(szVersion, "1.0");
    std::snprintf(szIniFile, sizeof szIniFile, "%s.ini", argv[1]);
    // COM1 is a pty line.
    PtyPorts ports;
    if (FILE* f = std::fopen(szIniFile, "w")) {
        std::fputs("[Window]\nLastRunVersion=1.0\n", f);
        std::fputs(ports.Section().c_str(), f);
        std::fclose(f);
    }
    hFrame = CreateFrameWindow("KSFRAME32", "KESTREL", WS_OVERLAPPEDWINDOW, nullptr, nullptr);
    if (!hFrame) return 2;
    ShowWindow(hFrame, SW_SHOWNORMAL);
    MoveWindow(hFrame, 0, 0, 1000, 760);
    HWND hWnd = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", 1);
    if (!hWnd) return 2;
    SetWindowText(hWnd, "COM1");
    SendMessage(hMdiClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(hWnd), 0);
    Terminal* t = TerminalOfWindow(hWnd);
    char sz[96];
    for (int i = 1; i <= 45; ++i) {
        std::snprintf(sz, sizeof sz, "-> line %02d of the session log", i);
        Line(t, sz);
    }
    Line(t, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB  Gr\x94\xE1"
            "e: 12 \x84pfel");
    Line(t, "\xBA Orvex OS \xBA  Task list follows");
    Line(t, "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
    Line(t, "NAME      PRIO  STATE");
    Line(t, "shell       10  running");
    Line(t, "netd        20  waiting");
    std::memcpy(KsCursorChars(t), "> ", 2);
    t->bLineBufModified = true;
    KsShowCursor(t, 2, t->nCursorRow);
    for (int c = 0; c < 21; ++c)
        KsSetCharAttr(t, c, t->nCursorRow - 3, ATTR_REVERSE);
    KsFinishCursorRow(t);
    KsSetViewRow(t, t->nViewRowMax);
    BeginMarking(t, 3, -4, 3, -4);
    POINT pt = KsCellToPoint(t, 1, 14);
    TrackTextMarking(t, {pt.x + 2, pt.y + 2});
    EndMarkingDrag(t);
    t->pfnDataSink = PrintTyped;
    SetFocus(hWnd);
    PumpMessages(300);
    if (!SaveWindowPng(hFrame, argv[1])) return 3;
    std::printf("ready\n");
    int rc = RunMessageLoop();
    if (hFrame) DestroyWindow(hFrame);
    PlatformShutdown();
    std::remove(szIniFile);
    return rc;
}
