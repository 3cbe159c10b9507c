// Qt side of the window service, shared by the platform's own files only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <QPainter>
#include <QPointer>

#include "platform/window.h"
#include "platform/wintypes.h"

class QWidget;
class QMainWindow;
class QMdiArea;
class QMdiSubWindow;
class QScrollBar;
class QTimer;
class QDialog;
struct KsDcTag;

enum class WindowKind { Frame, MdiClient, MdiChild, Dialog };

struct WindowClass {
    std::string sName;
    WNDPROC pfnProc;
    UINT uStyle;
    int cbWndExtra;
};

struct Window {
    HWND hWnd = nullptr;
    WindowKind kind = WindowKind::Frame;
    const WindowClass* pClass = nullptr;
    std::intptr_t nWord0 = 0;
    DWORD dwStyle = 0;
    HWND hFrame = nullptr;       // the frame this window belongs to
    HWND hMdiClient = nullptr;   // for the frame: its MDI client
    QPointer<QWidget> client;    // the widget whose area is the client area
    QPointer<QMainWindow> main;  // frame only
    QPointer<QMdiArea> mdi;      // MDI client only
    QPointer<QMdiSubWindow> sub; // MDI child only
    QPointer<QScrollBar> vbar;   // MDI child only
    QPointer<QScrollBar> hbar;
    std::map<UINT, QTimer*> timers;
    HMENU hMenu = nullptr;       // frame only: the menu shown in the menu bar
    HWND hActiveChild = nullptr; // MDI client only: the child last reported active
    HMENU hWindowMenu = nullptr; // MDI client only: the popup that lists the children
    // Dialog only.
    std::intptr_t (*pfnDlgProc)(HWND, UINT, WPARAM, LPARAM) = nullptr;
    QPointer<QDialog> dialog;
    int nTemplateId = 0;
    std::map<int, QPointer<QWidget>> controls;
    std::map<int, int> controlKinds;
    std::intptr_t nDialogResult = 0;
    bool bDialogEnded = false;
    KsDcTag* pPaintDc = nullptr;
    RECT rcPaint;
    bool bDestroying = false;
    // Modal loops (boxes, dialogs) this window owns that are running; its destruction
    // waits until the last has returned.
    int nModalLoops = 0;
    bool bDestroyDeferred = false;
    std::vector<QPointer<QDialog>> endWithWindow; // dialogs of those loops that end with it
    RECT rcToolTip;                               // the area of the window's tooltip; empty: none
    std::string sToolTip;
};

Window* FindWindowRecord(HWND hWnd);
// A new record with a fresh handle, owned by the window registry.
Window* CreateWindowRecord(WindowKind kind);
QWidget* WidgetOfWindow(HWND hWnd);
// Moves a box or dialog about to be shown so that it is centred over its owner, kept on the
// owner's screen; nothing without an owner.
void CentreOverOwner(QWidget* pWindow, const QWidget* pOwner);
// Around a modal loop owned by hWnd: DestroyWindow of the owner meanwhile is carried out
// from a posted call after the loop, so the code that opened the box finds its window. A
// box stays until answered, as it may say why the window goes; pEndsWithOwner (a file or
// font dialog) is rejected at once, as Windows ends a window's owned dialogs with it.
void EnterModalLoop(HWND hOwner, QDialog* pEndsWithOwner = nullptr);
void LeaveModalLoop(HWND hOwner, QDialog* pEndsWithOwner = nullptr);
HWND WindowOfWidget(const QWidget* pWidget);

// A dialog record with its widget and controls made from the template, not yet shown
// (dialog.cpp); null without a display. The file dialog embeds such a dialog as its panel.
struct DialogTemplate;
Window* CreateDialogRecord(const DialogTemplate* pTemplate, HWND hOwner,
                           std::intptr_t (*pfnProc)(HWND, UINT, WPARAM, LPARAM));

// Device contexts (paint.cpp).
KsDcTag* CreatePaintDc(QPainter* pPainter);
void DestroyPaintDc(KsDcTag* pDc);

// Menu bar realisation (menu.cpp).
void RealizeFrameMenu(HWND hFrame);

// The strip docked along the bottom of an MDI child (the find bar), or null; docking makes
// the child its parent. RelayoutWindow lays the child out after the strip was shown or
// hidden and sends WM_SIZE.
QWidget* BottomStripOfWindow(HWND hWnd);
void SetBottomStrip(HWND hWnd, QWidget* pStrip);
void RelayoutWindow(HWND hWnd);
