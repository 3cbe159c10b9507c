// Windows and messages: window classes with their procedures and window word 0, the frame
// with its MDI client and MDI children, sent and posted messages, the 100 ms timer,
// invalidation and painting, scroll bars, focus, capture and cursors.
//
// Every window procedure runs on the main thread. PostMessage is the only call that may
// be made from another thread; posted messages keep their order and a message posted to a
// window that has been destroyed meanwhile is dropped.
#pragma once

#include <vector>

#include "platform/wintypes.h"

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
};
struct MDICREATESTRUCT {
    const char* szClass = nullptr;
    const char* szTitle = nullptr;
    LPARAM lParam = 0;
};

// Creates the application object; must run before any window is made. Returns false when
// there is no display to open (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).
bool PlatformInit(int argc, char** argv);
// Releases the application object and everything still waiting for deletion.
void PlatformShutdown();
// True once PlatformInit succeeded (windowless tools never call it).
bool PlatformHasDisplay();
// The toolkit's own texts (the file, font and colour dialogs' labels and buttons) in the
// language of szLanguage ("de"), or untranslated for null; false when its translation is
// not installed.
bool SetToolkitLanguage(const char* szLanguage);
// Runs the message loop until PostQuitMessage; returns its exit code.
int RunMessageLoop();
// Handles pending messages without blocking (tests use it to let posted messages arrive).
void PumpMessages(int nMilliseconds = 0);
// Waits until a message is there (the program's own loop does the same), then handles
// what is pending.
void PumpMessagesWaiting();
void PostQuitMessage(int nExitCode);

bool RegisterWindowClass(const char* szClassName, WNDPROC pfnProc, UINT uStyle, int cbWndExtra);
bool IsClassRegistered(const char* szClassName);

// The top-level frame: WM_CREATE is sent with CREATESTRUCT::lpCreateParams = lpParam.
// Returns nullptr when the class is unknown or WM_CREATE returned -1.
HWND CreateFrameWindow(const char* szClassName, const char* szCaption, DWORD dwStyle, HMENU hMenu,
                       void* lpParam);
// The MDI client inside a frame; it answers the WM_MDI* messages itself.
HWND CreateMdiClient(HWND hFrame);
// WM_MDICREATE: a child of the MDI client; its WM_CREATE gets a CREATESTRUCT whose
// lpCreateParams points at the MDICREATESTRUCT (lParam is the creation parameter).
HWND MdiCreateChild(HWND hMdiClient, const char* szClassName, const char* szTitle, LPARAM lParam);

// The MDI client's child windows in creation order.
std::vector<HWND> MdiChildren(HWND hMdiClient);

LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT DefFrameProc(HWND hWnd, HWND hMdiClient, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

bool IsWindow(HWND hWnd);
bool DestroyWindow(HWND hWnd);
HWND GetParentFrame(HWND hWnd);

std::intptr_t GetWindowWord0(HWND hWnd);
void SetWindowWord0(HWND hWnd, std::intptr_t nValue);

// The window's one tooltip: shown while the mouse rests inside the area (client
// coordinates). A null area or text keeps the one set before.
void SetToolTip(HWND hWnd, const RECT* prcArea, const char* szText);
void SetWindowText(HWND hWnd, const char* szText);
// Copies at most cchMax - 1 bytes; returns the length copied.
int GetWindowText(HWND hWnd, char* szBuf, int cchMax);
// Takes away the window's system menu and frame buttons (kiosk mode).
void RemoveSystemMenu(HWND hWnd);
DWORD GetWindowStyle(HWND hWnd);
void SetWindowStyle(HWND hWnd, DWORD dwStyle);

bool GetClientRect(HWND hWnd, RECT* prc);
// Places a window inside its parent's client area (the MDI client inside the frame).
void MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight);
void ShowWindow(HWND hWnd, int nCmdShow);
bool IsZoomed(HWND hWnd);
bool IsIconic(HWND hWnd);
void SetFocus(HWND hWnd);
HWND GetFocus();

// Deferred repaint of a rectangle (whole client when prc is null); bErase is accepted for
// the program's sake, painting never erases behind its back.
void InvalidateRect(HWND hWnd, const RECT* prc, bool bErase);
// Synchronous repaint of a rectangle.
void PaintNow(HWND hWnd, const RECT* prc);
// True while the window's paints keep up with its changes: they wait for the paint that its
// steady beat brings, or it has painted within the last few beats, or it cannot paint at all
// (hidden, or minimised itself or in its frame).
bool IsPaintCurrent(HWND hWnd);

// A timer that delivers WM_TIMER (wParam = id) to the window every nMilliseconds.
bool SetTimer(HWND hWnd, UINT nId, UINT nMilliseconds);
void KillTimer(HWND hWnd, UINT nId);

// Scroll bars of a window created with them (terminal windows).
void ShowScrollBar(HWND hWnd, int nBar, bool bShow);
void SetScrollRange(HWND hWnd, int nBar, int nMin, int nMax, bool bRedraw);
void SetScrollPos(HWND hWnd, int nBar, int nPos, bool bRedraw);
int GetScrollPos(HWND hWnd, int nBar);

void SetCapture(HWND hWnd);
void ReleaseCapture();
HWND GetCapture();
// Mouse position in the client coordinates of the window.
POINT GetCursorClientPos(HWND hWnd);

// Whether a key (VK_SHIFT, VK_CONTROL, VK_MENU) is down: during the delivery of a key or
// mouse message as that event saw it, otherwise as the keyboard is now.
bool IsKeyDown(int nVirtualKey);
// Rows the view moves per wheel notch, as the desktop sets it.
int GetWheelScrollLines();

// Cursors.
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_HAND = 32649;
HCURSOR LoadCursor(int nId);
void SetWindowCursor(HWND hWnd, HCURSOR hCursor);
// The show-cursor count: the mouse cursor is visible while it is >= 0.
int ShowCursor(bool bShow);

// Window placement in the 44-byte layout the settings file stores.
struct WINDOWPLACEMENT {
    std::uint32_t length = 44;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
static_assert(sizeof(WINDOWPLACEMENT) == 44);
bool GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* pwp);
// The primary screen's area that windows may take (without panels); false without a screen.
bool GetWorkArea(RECT* prc);
// The normal position is kept inside the available screen area (see the definition).
bool SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* pwp);
