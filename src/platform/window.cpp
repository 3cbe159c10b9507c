/*
 * Runs a Win32-style window and message model on top of Qt widgets. Each window is a record in
 * g_windows, found by its handle. Qt events on the widgets become messages that SendMessage hands
 * to the procedure of the window's class or dialog, while posted messages first pass through Qt's
 * event queue. A procedure may destroy its own window, so a record pointer must be looked up again
 * after a message. PlatformInit has to succeed first, then classes are registered, then come the
 * frame, its MDI client and the MDI children.
 */
#include "platform/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <unordered_map>

#include "platform/window_internal.h"

namespace {

// Orders class names without regard to case, so "Term" and "TERM" are one key in g_classes: the
// second registration is refused and a lookup by either spelling finds the first.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// Window records point into this map through pClass. A std::map keeps its elements in place when
// others are added, and no entry is erased, so those pointers stay valid.
std::map<std::string, WindowClass, CaseLess> g_classes;
// Owns the records. Each one has its own heap block, so a Window* survives a rehash of the map and
// stays valid until DestroyRecord releases it.
std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> g_windows;
std::uintptr_t g_nNextId = 1;
std::unique_ptr<QApplication> g_app;
HWND g_hCapture = nullptr;
// Modifiers of the input event being delivered, while one is.
bool g_bInputEvent = false;
Qt::KeyboardModifiers g_inputModifiers;

// Marks the delivery of an input event so that IsKeyDown answers as that event saw it.
class InputEventScope {
  public:
    // The outer state is saved, not just cleared at the end, because a message can run a nested
    // event loop that delivers another input event. When the inner scope ends, the outer event's
    // modifiers apply again.
    explicit InputEventScope(Qt::KeyboardModifiers mods)
        : bOuter(g_bInputEvent), saved(g_inputModifiers) {
        g_bInputEvent = true;
        g_inputModifiers = mods;
    }
    ~InputEventScope() {
        g_bInputEvent = bOuter;
        g_inputModifiers = saved;
    }

  private:
    bool bOuter;
    Qt::KeyboardModifiers saved;
};
int g_nShowCursorCount = 0;

// A handle is a counter value in pointer form, never an address to dereference. Counting starts at
// one, which leaves null free to mean no window. The increment has no lock, so windows must be
// created on one thread.
HWND MakeHandle() {
    return reinterpret_cast<HWND>(g_nNextId++);
}

// A message posted from any thread; delivered on the main thread in posting order.
constexpr QEvent::Type POSTED_MESSAGE = static_cast<QEvent::Type>(QEvent::User + 1);
class PostedMessage : public QEvent {
  public:
    PostedMessage(HWND h, UINT m, WPARAM w, LPARAM l)
        : QEvent(POSTED_MESSAGE), hWnd(h), uMsg(m), wParam(w), lParam(l) {}
    HWND hWnd;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
};

// Receives the posted messages. A window destroyed between posting and delivery has no record any
// more and its message is dropped; as handles are not reused, the message cannot reach a later
// window instead.
class Dispatcher : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() != POSTED_MESSAGE) return QObject::event(e);
        auto* pm = static_cast<PostedMessage*>(e);
        if (FindWindowRecord(pm->hWnd)) SendMessage(pm->hWnd, pm->uMsg, pm->wParam, pm->lParam);
        return true;
    }
};
Dispatcher* g_pDispatcher = nullptr;

// Coordinates pass through 16 signed bits so that points left of or above the client area survive,
// as in a drag that leaves the widget. An x of -5 ends up as 0xFFFB in the low half, which the
// receiver must read back as a signed value.
LPARAM PointParam(int x, int y) {
    return MAKELPARAM(static_cast<unsigned>(static_cast<std::int16_t>(x)),
                      static_cast<unsigned>(static_cast<std::int16_t>(y)));
}

// The flags show the state after the event: Qt's buttons() already includes a button just pressed
// and no longer includes one just released.
WPARAM MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM w = 0;
    if (buttons & Qt::LeftButton) w |= MK_LBUTTON;
    if (buttons & Qt::RightButton) w |= MK_RBUTTON;
    if (mods & Qt::ShiftModifier) w |= MK_SHIFT;
    if (mods & Qt::ControlModifier) w |= MK_CONTROL;
    if (buttons & Qt::MiddleButton) w |= MK_MBUTTON;
    return w;
}

// Letters, digits and function keys are computed, which relies on both numberings being
// consecutive: Key_F10 gives VK_F1 + 9. Backtab, which Qt reports for Shift+Tab, and the keypad's
// Enter fold into their plain keys. The result 0 means no virtual key; DeliverKey then sends no
// key message, though the key's text can still produce WM_CHAR.
int VirtualKeyOf(int nKey) {
    if (nKey >= Qt::Key_A && nKey <= Qt::Key_Z) return 'A' + (nKey - Qt::Key_A);
    if (nKey >= Qt::Key_0 && nKey <= Qt::Key_9) return '0' + (nKey - Qt::Key_0);
    if (nKey >= Qt::Key_F1 && nKey <= Qt::Key_F24) return VK_F1 + (nKey - Qt::Key_F1);
    switch (nKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Cancel: return VK_CANCEL;
    default: return 0;
    }
}

// Windows-1252 bytes of a typed text; characters outside the code page are dropped.
std::string Cp1252Of(const QString& text) {
    // Characters of the bytes 0x80 to 0x9F by index: U+0192 is entry 3 and becomes byte 0x83. A
    // zero marks a byte without a character; it matches nothing, because a character of value 0
    // already takes the branch for codes below 0x80.
    static const char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string s;
    for (QChar ch : text) {
        char16_t u = ch.unicode();
        // In these two ranges the code page and Unicode use the same numbers, so the value itself
        // is the byte.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            s.push_back(static_cast<char>(u));
            continue;
        }
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == u) s.push_back(static_cast<char>(0x80 + i));
    }
    return s;
}

// Turns one Qt key event into messages: a release gives a key-up only, a press gives a key-down
// followed by the characters it types. Ctrl+A, for example, sends WM_KEYDOWN with 'A' and then
// WM_CHAR with 1.
void DeliverKey(HWND hWnd, QKeyEvent* e, bool bDown) {
    InputEventScope scope(e->modifiers());
    int vk = VirtualKeyOf(e->key());
    // Ctrl+Break arrives as Ctrl+Pause; F10 is a system key, as Alt combinations are.
    if (vk == VK_PAUSE && (e->modifiers() & Qt::ControlModifier)) vk = VK_CANCEL;
    bool bSys = (e->modifiers() & Qt::AltModifier) || vk == VK_F1 + 9;
    // Only bit 30, which marks a key that was already down, is filled in. Repeat count and scan
    // code stay zero, so a procedure must not rely on them.
    LPARAM lKeyData = e->isAutoRepeat() ? (1 << 30) : 0;
    if (!bDown) {
        if (vk) SendMessage(hWnd, bSys ? WM_SYSKEYUP : WM_KEYUP, vk, lKeyData);
        return;
    }
    if (vk) SendMessage(hWnd, bSys ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, lKeyData);
    // The key-down may have destroyed the window. Alt combinations also end here, so they send no
    // character message at all.
    if (!FindWindowRecord(hWnd) || (e->modifiers() & Qt::AltModifier)) return;
    // Delete has a character (DEL) here but none in the program's model of the keyboard.
    if (e->key() == Qt::Key_Delete) return;
    // Control characters are computed from the key and not taken from Qt's text: Ctrl+C is 'C' -
    // 'A' + 1 = 3, with or without Shift.
    std::string sChars;
    if ((e->modifiers() & Qt::ControlModifier) && e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        sChars.push_back(static_cast<char>(e->key() - Qt::Key_A + 1));
    else if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
        // Shift+Tab is a tab character too; Ctrl+Tab is none.
        sChars = (e->modifiers() & Qt::ControlModifier) ? "" : "\t";
    else
        sChars = Cp1252Of(e->text());
    // One event can carry several characters and each WM_CHAR may close the window, hence the
    // check in every round. The unsigned cast passes a byte such as 0xE9 as 233; a plain char
    // could be sign-extended to a negative number.
    for (char c : sChars) {
        if (!FindWindowRecord(hWnd)) return;
        SendMessage(hWnd, WM_CHAR, static_cast<unsigned char>(c), lKeyData);
    }
}

// The widget whose area is a window's client area: paint, input and focus become messages.
class ClientWidget : public QWidget {
  public:
    ClientWidget(HWND h, QWidget* parent) : QWidget(parent), hWnd(h) {
        // Qt does not clear the background of an opaque widget, so the procedure has to cover all
        // of the rectangle it is asked to paint. Mouse tracking makes moves arrive with no button
        // held; without it WM_MOUSEMOVE would come only during drags.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        deferTimer.setSingleShot(true);
        deferTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deferTimer, &QTimer::timeout, [this] {
            // The flag is cleared before the update is requested, so a change that arrives from
            // now on opens a new batch instead of growing a rectangle that has already been handed
            // to Qt.
            bDeferred = false;
            // The beat counts from the request: changes made before Qt gets to the paint
            // wait for the next beat instead of asking for a second paint at once.
            tLastPaint = std::chrono::steady_clock::now();
            update(QRect(QPoint(nDeferLeft, nDeferTop), QPoint(nDeferRight, nDeferBottom)));
        });
    }
    HWND hWnd;

    // A window is painted at most every PAINT_INTERVAL: changes that come faster (a
    // terminal receiving at full speed) are gathered and drawn at that steady rate, while
    // the first change after a quiet spell is drawn on the next pass of the loop. A paint
    // covers the bounding rectangle of its changes anyway. Terminals invalidate a cell at
    // every cursor move, so the gathering stays a few comparisons.
    void Invalidate(int nLeft, int nTop, int nRight, int nBottom) {
        // Right and bottom come in exclusive and are stored inclusive, as QRect's two-point
        // constructor takes them: the spans 0 to 10 and 5 to 20 merge into left 0 and right 19. An
        // empty rectangle is dropped here, as it would otherwise widen the batch or start the
        // timer for nothing.
        if (nLeft >= nRight || nTop >= nBottom) return;
        if (bDeferred) {
            nDeferLeft = std::min(nDeferLeft, nLeft);
            nDeferTop = std::min(nDeferTop, nTop);
            nDeferRight = std::max(nDeferRight, nRight - 1);
            nDeferBottom = std::max(nDeferBottom, nBottom - 1);
            return;
        }
        bDeferred = true;
        nDeferLeft = nLeft;
        nDeferTop = nTop;
        nDeferRight = nRight - 1;
        nDeferBottom = nBottom - 1;
        // If the last paint was 5.8 ms ago, 10.2 ms remain and the timer is set to 11, rounded up
        // so that it does not aim before the due time. Once the interval has passed the timer gets
        // 0, which means the next pass of the event loop.
        auto tDue = tLastPaint + PAINT_INTERVAL;
        auto now = std::chrono::steady_clock::now();
        deferTimer.start(now >= tDue ? std::chrono::milliseconds(0)
                                     : std::chrono::ceil<std::chrono::milliseconds>(tDue - now));
    }

    // True while a batch is waiting, however old the last paint is, since its timer will bring
    // one. Otherwise the last paint or request must be less than 4 * 16 = 64 ms old.
    bool IsPaintCurrent() const {
        return bDeferred || std::chrono::steady_clock::now() - tLastPaint < 4 * PAINT_INTERVAL;
    }

  protected:
    // Tooltip requests are answered from the record: the text appears only while the mouse is
    // inside rcToolTip, whose right and bottom edges are exclusive. Outside it, or with an empty
    // text, a tip still on display is hidden.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::ToolTip) return QWidget::event(e);
        auto* pHelp = static_cast<QHelpEvent*>(e);
        Window* w = FindWindowRecord(hWnd);
        QPoint p = pHelp->pos();
        const RECT& r = w ? w->rcToolTip : RECT{};
        if (w && !w->sToolTip.empty() && p.x() >= r.left && p.x() < r.right && p.y() >= r.top &&
            p.y() < r.bottom)
            QToolTip::showText(pHelp->globalPos(), QString::fromUtf8(w->sToolTip.c_str()), this);
        else
            QToolTip::hideText();
        return true;
    }
    // Paints by calling the procedure synchronously. rcPaint and pPaintDc are set for the duration
    // of WM_PAINT only; the painter behind the DC lives in this function, so a procedure must not
    // keep the DC for later drawing.
    void paintEvent(QPaintEvent* e) override {
        Window* w = FindWindowRecord(hWnd);
        if (!w) return;
        tLastPaint = std::max(tLastPaint, std::chrono::steady_clock::now());
        QPainter painter(this);
        QRect r = e->rect();
        // QRect's right() and bottom() name the last pixel inside, a RECT's the first one outside,
        // hence the + 1.
        w->rcPaint = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        w->pPaintDc = CreatePaintDc(&painter);
        SendMessage(hWnd, WM_PAINT, 0, 0);
        if ((w = FindWindowRecord(hWnd))) {
            DestroyPaintDc(w->pPaintDc);
            w->pPaintDc = nullptr;
        }
    }
    void resizeEvent(QResizeEvent*) override {
        Window* w = FindWindowRecord(hWnd);
        if (!w || w->kind == WindowKind::MdiChild) return; // the child's frame reports it
        SendMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width(), height()));
    }
    void keyPressEvent(QKeyEvent* e) override { DeliverKey(hWnd, e, true); }
    // Tab and Shift+Tab are keys of the window, not moves of the focus between widgets.
    bool focusNextPrevChild(bool) override { return false; }
    void keyReleaseEvent(QKeyEvent* e) override { DeliverKey(hWnd, e, false); }
    void focusInEvent(QFocusEvent*) override { SendMessage(hWnd, WM_SETFOCUS, 0, 0); }
    void focusOutEvent(QFocusEvent*) override { SendMessage(hWnd, WM_KILLFOCUS, 0, 0); }
    void mousePressEvent(QMouseEvent* e) override {
        InputEventScope scope(e->modifiers());
        UINT m = e->button() == Qt::RightButton    ? WM_RBUTTONDOWN
                 : e->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                   : WM_LBUTTONDOWN;
        // The choice of message falls back to the left button, so other buttons, such as back and
        // forward, have to be stopped here or they would act as left clicks.
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton &&
            e->button() != Qt::MiddleButton)
            return;
        QPoint p = e->position().toPoint();
        SendMessage(hWnd, m, MouseKeys(e->buttons(), e->modifiers()), PointParam(p.x(), p.y()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        Window* w = FindWindowRecord(hWnd);
        if (!w) return;
        // Qt delivers this event in place of the second press. For another button, or a class that
        // did not ask for double clicks, it must be passed on as an ordinary press, or a quick
        // second click would be lost.
        if (e->button() != Qt::LeftButton || !(w->pClass->uStyle & CS_DBLCLKS)) {
            mousePressEvent(e);
            return;
        }
        QPoint p = e->position().toPoint();
        SendMessage(hWnd, WM_LBUTTONDBLCLK, MouseKeys(e->buttons(), e->modifiers()),
                    PointParam(p.x(), p.y()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        UINT m = e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP;
        // Releases are reported for the left and right buttons only, so a window that uses the
        // middle button has to act on its press.
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
        QPoint p = e->position().toPoint();
        SendMessage(hWnd, m, MouseKeys(e->buttons(), e->modifiers()), PointParam(p.x(), p.y()));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint p = e->position().toPoint();
        SendMessage(hWnd, WM_MOUSEMOVE, MouseKeys(e->buttons(), e->modifiers()),
                    PointParam(p.x(), p.y()));
    }
    // The wheel delta goes into the high half as a signed 16-bit number: one notch of -120 becomes
    // 0xFF88. The position is in screen coordinates, while the other mouse messages give it
    // relative to the client area.
    void wheelEvent(QWheelEvent* e) override {
        int nDelta = e->angleDelta().y();
        QPoint g = e->globalPosition().toPoint();
        WPARAM w = MouseKeys(e->buttons(), e->modifiers()) |
                   (static_cast<WPARAM>(static_cast<std::uint16_t>(nDelta)) << 16);
        SendMessage(hWnd, WM_MOUSEWHEEL, w, PointParam(g.x(), g.y()));
    }

  private:
    static constexpr std::chrono::milliseconds PAINT_INTERVAL{16};
    std::chrono::steady_clock::time_point tLastPaint;
    QTimer deferTimer;
    bool bDeferred = false;
    int nDeferLeft = 0, nDeferTop = 0, nDeferRight = 0, nDeferBottom = 0; // inclusive
};

// The frame's central widget: the frame's own client area, which holds the MDI client.
class FrameWindow : public QMainWindow {
  public:
    explicit FrameWindow(HWND h) : hWnd(h) {}
    HWND hWnd;

  protected:
    void closeEvent(QCloseEvent* e) override {
        // The close button is the system menu's Close: the procedure may refuse it, and
        // the default processing turns it into WM_CLOSE.
        e->ignore();
        // With the default processing the path runs from SC_CLOSE to WM_CLOSE to DestroyWindow,
        // and the procedure can stop it at either message. The widget is hidden and deleted at the
        // end of that path, not by Qt here.
        if (FindWindowRecord(hWnd)) SendMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
};

// The terminal's view inside its MDI sub-window: client area plus two scroll bars.
class ChildContainer : public QWidget {
  public:
    ChildContainer(HWND h) : hWnd(h) {}
    HWND hWnd;
    ClientWidget* pClient = nullptr;
    QScrollBar* pVBar = nullptr;
    QScrollBar* pHBar = nullptr;
    QPointer<QWidget> pStrip; // along the bottom, below the scroll bars, while visible
    // Works from the bottom up: the strip takes the full width, then the bars, and the client gets
    // the rest. A container of 660 by 460 with no strip and bars 15 thick leaves a client of 645
    // by 445. A hidden part counts as 0. Visibility is asked relative to the container, because
    // the container itself may not be on screen yet.
    void Layout() {
        int nS = pStrip && pStrip->isVisibleTo(this) ? pStrip->sizeHint().height() : 0;
        int nV = pVBar->isVisibleTo(this) ? pVBar->sizeHint().width() : 0;
        int nH = pHBar->isVisibleTo(this) ? pHBar->sizeHint().height() : 0;
        int w = width(), h = std::max(0, height() - nS);
        pClient->setGeometry(0, 0, std::max(0, w - nV), std::max(0, h - nH));
        pVBar->setGeometry(w - nV, 0, nV, std::max(0, h - nH));
        pHBar->setGeometry(0, h - nH, std::max(0, w - nV), nH);
        if (nS) pStrip->setGeometry(0, h, w, nS);
    }

    // Lays out and tells the window its client size.
    void Relayout() {
        Layout();
        Window* w = FindWindowRecord(hWnd);
        // While MdiCreateChild is still building the widgets their resize events find no record,
        // so no WM_SIZE reaches the procedure ahead of WM_CREATE.
        if (!w || !w->sub) return;
        WPARAM kind = w->sub->isMaximized()   ? SIZE_MAXIMIZED
                      : w->sub->isMinimized() ? SIZE_MINIMIZED
                                              : SIZE_RESTORED;
        SendMessage(hWnd, WM_SIZE, kind, MAKELPARAM(pClient->width(), pClient->height()));
    }

  protected:
    void resizeEvent(QResizeEvent*) override { Relayout(); }
};

// Keeps track of MDI activation and close requests of the sub-windows.
class SubWindowFilter : public QObject {
  public:
    explicit SubWindowFilter(HWND h, QObject* parent) : QObject(parent), hWnd(h) {}
    HWND hWnd;
    // Returning true keeps QMdiSubWindow from handling the close itself. The sub-window goes away
    // only if the procedure lets SC_CLOSE lead on to DestroyWindow; all other events pass through
    // unchanged.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close) {
            e->ignore();
            if (FindWindowRecord(hWnd)) SendMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        }
        return false;
    }
};

// One table serves both directions, because the Windows API gives the horizontal codes the same
// numbers as the vertical ones. The result -1 marks an action that sends no message.
int ScrollCodeOfAction(int nAction) {
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return -1;
    }
}

// The bar only reports what the user wants and the program decides. Qt emits actionTriggered after
// moving the slider position but before the value follows. With value 10, a line down shows
// position 11 and sends SB_LINEDOWN; if the procedure calls SetScrollPos with 11 the slider stays
// there, and if it does nothing the slider returns to 10.
void ConnectScrollBar(HWND hWnd, QScrollBar* pBar, UINT uMsg) {
    QObject::connect(pBar, &QAbstractSlider::actionTriggered, pBar, [hWnd, pBar, uMsg](int a) {
        int nCode = ScrollCodeOfAction(a);
        if (nCode < 0 || !FindWindowRecord(hWnd)) return;
        WPARAM w = static_cast<WPARAM>(nCode);
        // Among the codes sent here only a drag carries a position. It travels in 16 bits, so a
        // scroll range has to fit them for the position to arrive whole.
        if (nCode == SB_THUMBTRACK)
            w |= static_cast<WPARAM>(static_cast<std::uint16_t>(pBar->sliderPosition())) << 16;
        SendMessage(hWnd, uMsg, w, 0);
        // The program owns the position: undo Qt's own step.
        if (FindWindowRecord(hWnd)) pBar->setSliderPosition(pBar->value());
    });
    // Letting go of the slider ends the drag with two messages, the bar's position and then
    // SB_ENDSCROLL. The first may destroy the window, so the record is checked again before the
    // second.
    QObject::connect(pBar, &QAbstractSlider::sliderReleased, pBar, [hWnd, pBar, uMsg] {
        if (!FindWindowRecord(hWnd)) return;
        WPARAM w = SB_THUMBPOSITION |
                   (static_cast<WPARAM>(static_cast<std::uint16_t>(pBar->sliderPosition())) << 16);
        SendMessage(hWnd, uMsg, w, 0);
        if (FindWindowRecord(hWnd)) SendMessage(hWnd, uMsg, SB_ENDSCROLL, 0);
    });
}

LRESULT MdiClientMessage(Window* pClient, UINT uMsg, WPARAM wParam, LPARAM lParam);

} // namespace

// The record found last: messages and invalidations come in runs for one window, and a
// handle is never given out twice.
static HWND g_hLastFound = nullptr;
static Window* g_pLastFound = nullptr;

// Gives null for a null, unknown or destroyed handle. The returned pointer must not be kept across
// a message, as the window may be gone afterwards. The shortcut is sound only because
// DestroyRecord resets g_hLastFound when it removes that record; otherwise a stale pointer would
// come back.
Window* FindWindowRecord(HWND hWnd) {
    if (hWnd && hWnd == g_hLastFound) return g_pLastFound;
    auto it = g_windows.find(reinterpret_cast<std::uintptr_t>(hWnd));
    if (it == g_windows.end()) return nullptr;
    g_hLastFound = hWnd;
    g_pLastFound = it->second.get();
    return g_pLastFound;
}

// Registers a bare record with only a handle and a kind. The caller must fill in the procedure or
// class before any message is sent, since SendMessage calls through them without a check.
Window* CreateWindowRecord(WindowKind kind) {
    auto w = std::make_unique<Window>();
    w->hWnd = MakeHandle();
    w->kind = kind;
    Window* p = w.get();
    g_windows[reinterpret_cast<std::uintptr_t>(p->hWnd)] = std::move(w);
    return p;
}

// Gives the outermost widget, the one that carries title, geometry and minimized or maximized
// state, as opposed to the client widget that is painted and takes the input.
QWidget* WidgetOfWindow(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    if (!w) return nullptr;
    if (w->kind == WindowKind::Dialog) return w->dialog;
    if (w->kind == WindowKind::Frame) return w->main;
    if (w->kind == WindowKind::MdiChild) return w->sub;
    return w->mdi;
}

void CentreOverOwner(QWidget* pWindow, const QWidget* pOwner) {
    if (!pOwner) return;
    QRect rc = pWindow->frameGeometry();
    rc.moveCenter(QRect(pOwner->mapToGlobal(QPoint(0, 0)), pOwner->size()).center());
    if (const QScreen* pScreen = pOwner->screen()) {
        QRect rcScreen = pScreen->availableGeometry();
        // Right and bottom are corrected first, left and top last, so a window too large for the
        // screen keeps its upper left corner visible. On a screen 1000 wide, a window of 1200 with
        // its right edge moved to 999 starts at -200, and the last step brings it to 0.
        rc.moveRight(std::min(rc.right(), rcScreen.right()));
        rc.moveBottom(std::min(rc.bottom(), rcScreen.bottom()));
        rc.moveLeft(std::max(rc.left(), rcScreen.left()));
        rc.moveTop(std::max(rc.top(), rcScreen.top()));
    }
    pWindow->move(rc.topLeft());
}

// Searches all records for an exact match and does not climb to parent widgets. pWidget must not
// be null, as it would match a record that lacks one of these widgets. A sub-window whose record
// is gone gives null; that is how the MDI code passes over children that only wait for their
// deferred deletion.
HWND WindowOfWidget(const QWidget* pWidget) {
    for (auto& [id, w] : g_windows)
        if (w->client == pWidget || w->main == pWidget || w->sub == pWidget || w->mdi == pWidget ||
            w->dialog == pWidget)
            return w->hWnd;
    return nullptr;
}

bool SetToolkitLanguage(const char* szLanguage) {
    static QTranslator* pTranslator = nullptr;
    if (!g_app) return false;
    // The old translation goes first, so when the new one cannot be loaded Qt shows its built-in
    // texts and not the previous language. A null language asks for those built-in texts and
    // counts as success.
    if (pTranslator) {
        QCoreApplication::removeTranslator(pTranslator);
        delete pTranslator;
        pTranslator = nullptr;
    }
    if (!szLanguage) return true;
    auto* p = new QTranslator(g_app.get());
    if (!p->load(QLocale(QString::fromUtf8(szLanguage)), "qtbase", "_",
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete p;
        return false;
    }
    QCoreApplication::installTranslator(p);
    pTranslator = p;
    return true;
}

bool PlatformInit(int argc, char** argv) {
    // A repeated call changes nothing and reports success.
    if (g_app) return true;
    // Without any display Qt would abort the process; the program reports it instead.
    auto IsSet = [](const char* szName) {
        const char* sz = std::getenv(szName);
        return sz && *sz;
    };
    // A Qt platform named in the environment is enough by itself, so a platform that needs no
    // display server, such as offscreen, can be used without the other two variables.
    if (!IsSet("QT_QPA_PLATFORM") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) return false;
    // QApplication keeps a reference to argc and the argv pointer for as long as it lives, so both
    // are held in statics and not in this function's parameters.
    static int s_argc;
    static char** s_argv;
    s_argc = argc;
    s_argv = argv;
    g_app = std::make_unique<QApplication>(s_argc, s_argv);
    // Every window without an icon of its own, the frame and the terminals, shows this one.
    QIcon icon;
    for (int nSize : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/kestrel/kestrel-%1.png").arg(nSize), QSize(nSize, nSize));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("kestrel"));
    // Posted messages are delivered on the thread that creates this object, so PlatformInit has to
    // be called on the main thread.
    g_pDispatcher = new Dispatcher;
    return true;
}

// The order matters. Destroyed windows leave their widgets to deleteLater, and those deletions are
// carried out while the application still exists. Deleting the dispatcher discards messages still
// queued for it, and the application goes last.
void PlatformShutdown() {
    if (!g_app) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete g_pDispatcher;
    g_pDispatcher = nullptr;
    g_app.reset();
}

bool PlatformHasDisplay() {
    return g_app != nullptr;
}

// Blocks until PostQuitMessage and returns its exit code, or returns 0 at once when there is no
// application.
int RunMessageLoop() {
    return g_app ? QApplication::exec() : 0;
}

// Zero or less handles what is pending once. A positive value keeps going for up to that many
// milliseconds but returns sooner when no events are left; it is a limit, not a delay.
void PumpMessages(int nMilliseconds) {
    if (!g_app) return;
    if (nMilliseconds <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, nMilliseconds);
}

// Sleeps until something arrives, handles it and returns, so a caller waiting for a condition has
// to test it in a loop.
void PumpMessagesWaiting() {
    if (g_app) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Works only on a loop that is already running; Qt does not remember the request for a loop
// started later.
void PostQuitMessage(int nExitCode) {
    if (g_app) QCoreApplication::exit(nExitCode);
}

bool RegisterWindowClass(const char* szClassName, WNDPROC pfnProc, UINT uStyle, int cbWndExtra) {
    // A name already taken is refused and not replaced, since existing windows refer to the entry
    // and would change procedure under way.
    if (!szClassName || !pfnProc || g_classes.count(szClassName)) return false;
    g_classes[szClassName] = {szClassName, pfnProc, uStyle, cbWndExtra};
    return true;
}

bool IsClassRegistered(const char* szClassName) {
    return g_classes.count(szClassName) != 0;
}

HWND CreateFrameWindow(const char* szClassName, const char* szCaption, DWORD dwStyle, HMENU hMenu,
                       void* lpParam) {
    auto itClass = g_classes.find(szClassName);
    if (itClass == g_classes.end() || !g_app) return nullptr;
    auto w = std::make_unique<Window>();
    HWND hWnd = MakeHandle();
    w->hWnd = hWnd;
    w->kind = WindowKind::Frame;
    w->pClass = &itClass->second;
    w->dwStyle = dwStyle;
    // A frame is its own frame, so GetParentFrame gives the same answer for it as for its
    // children.
    w->hFrame = hWnd;
    auto* pMain = new FrameWindow(hWnd);
    pMain->setWindowTitle(QString::fromUtf8(szCaption ? szCaption : ""));
    Qt::WindowFlags flags =
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dwStyle & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (dwStyle & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    pMain->setWindowFlags(flags);
    auto* pClient = new ClientWidget(hWnd, pMain);
    pMain->setCentralWidget(pClient);
    pMain->resize(900, 700);
    w->main = pMain;
    w->client = pClient;
    w->hMenu = hMenu;
    // The record has to be in the map before the menu is built and WM_CREATE is sent, as both work
    // from the handle. The local pointer is empty after the move. The frame is not shown here;
    // that is left to ShowWindow.
    g_windows[reinterpret_cast<std::uintptr_t>(hWnd)] = std::move(w);
    if (hMenu) RealizeFrameMenu(hWnd);
    CREATESTRUCT cs{lpParam};
    // Only -1 refuses the window. It then takes the normal way out, so the procedure receives
    // WM_DESTROY even though its WM_CREATE failed.
    if (SendMessage(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hWnd);
        return nullptr;
    }
    return hWnd;
}

HWND CreateMdiClient(HWND hFrame) {
    Window* pFrame = FindWindowRecord(hFrame);
    // A frame holds at most one MDI client; a second request gives null. The record made below has
    // no class, because SendMessage routes this kind to MdiClientMessage.
    if (!pFrame || pFrame->kind != WindowKind::Frame || pFrame->hMdiClient) return nullptr;
    auto w = std::make_unique<Window>();
    HWND hWnd = MakeHandle();
    w->hWnd = hWnd;
    w->kind = WindowKind::MdiClient;
    w->hFrame = hFrame;
    auto* pMdi = new QMdiArea(pFrame->client);
    pMdi->setGeometry(pFrame->client->rect());
    pMdi->show();
    w->mdi = pMdi;
    w->client = pMdi;
    pFrame->hMdiClient = hWnd;
    g_windows[reinterpret_cast<std::uintptr_t>(hWnd)] = std::move(w);
    // Translates a change of activation. Going from A to B, first A and then B receive
    // WM_MDIACTIVATE with the same pair (A, B), and each tells from its own handle whether it
    // loses or gains. hActiveChild is updated before either message, so that an activation caused
    // by a handler compares with the new state. With no successor only A is told.
    QObject::connect(pMdi, &QMdiArea::subWindowActivated, pMdi, [hWnd](QMdiSubWindow* s) {
        Window* pClient = FindWindowRecord(hWnd);
        if (!pClient) return;
        HWND hOld = pClient->hActiveChild;
        HWND hNew = s ? WindowOfWidget(s) : nullptr;
        if (hOld == hNew) return;
        pClient->hActiveChild = hNew;
        if (hOld && FindWindowRecord(hOld))
            SendMessage(hOld, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(hOld),
                        reinterpret_cast<LPARAM>(hNew));
        if (hNew && FindWindowRecord(hNew)) {
            SendMessage(hNew, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(hOld),
                        reinterpret_cast<LPARAM>(hNew));
            // Keys go to the client widget, so the focus must follow the activation; the record is
            // looked up again because the message may have closed the child.
            if (Window* pw = FindWindowRecord(hNew); pw && pw->client) pw->client->setFocus();
        }
    });
    return hWnd;
}

HWND MdiCreateChild(HWND hMdiClient, const char* szClassName, const char* szTitle, LPARAM lParam) {
    Window* pClientWnd = FindWindowRecord(hMdiClient);
    auto itClass = g_classes.find(szClassName);
    if (!pClientWnd || pClientWnd->kind != WindowKind::MdiClient || itClass == g_classes.end())
        return nullptr;
    auto w = std::make_unique<Window>();
    HWND hWnd = MakeHandle();
    w->hWnd = hWnd;
    w->kind = WindowKind::MdiChild;
    w->pClass = &itClass->second;
    w->hFrame = pClientWnd->hFrame;
    w->dwStyle = WS_OVERLAPPEDWINDOW;
    auto* pContainer = new ChildContainer(hWnd);
    pContainer->pClient = new ClientWidget(hWnd, pContainer);
    pContainer->pClient->setFocusPolicy(Qt::StrongFocus);
    pContainer->pVBar = new QScrollBar(Qt::Vertical, pContainer);
    pContainer->pHBar = new QScrollBar(Qt::Horizontal, pContainer);
    ConnectScrollBar(hWnd, pContainer->pVBar, WM_VSCROLL);
    ConnectScrollBar(hWnd, pContainer->pHBar, WM_HSCROLL);
    auto* pSub = new QMdiSubWindow;
    pSub->setWidget(pContainer);
    // Qt must not delete the sub-window when it closes: DestroyRecord does that after WM_DESTROY
    // has been handled.
    pSub->setAttribute(Qt::WA_DeleteOnClose, false);
    pSub->setWindowTitle(QString::fromUtf8(szTitle ? szTitle : ""));
    pSub->installEventFilter(new SubWindowFilter(hWnd, pSub));
    pSub->resize(660, 460);
    w->sub = pSub;
    w->client = pContainer->pClient;
    w->vbar = pContainer->pVBar;
    w->hbar = pContainer->pHBar;
    pContainer->Layout();
    g_windows[reinterpret_cast<std::uintptr_t>(hWnd)] = std::move(w);
    // The caller's lParam arrives two levels down: the CREATESTRUCT points to the MDICREATESTRUCT,
    // which holds it. Both live in this function, so the procedure has to copy what it needs
    // during WM_CREATE.
    MDICREATESTRUCT mcs{szClassName, szTitle, lParam};
    CREATESTRUCT cs{&mcs};
    if (SendMessage(hWnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hWnd);
        return nullptr;
    }
    // WM_CREATE ran program code that may have destroyed the child or the MDI client. Both are
    // looked up anew, as the earlier pClientWnd could point to a deleted record.
    if (!FindWindowRecord(hWnd)) return nullptr;
    pClientWnd = FindWindowRecord(hMdiClient);
    if (!pClientWnd) return nullptr;
    // The sub-window joins the MDI area only now, so a refused child never appears and the first
    // WM_MDIACTIVATE comes after WM_CREATE.
    pClientWnd->mdi->addSubWindow(pSub);
    pSub->show();
    pClientWnd->mdi->setActiveSubWindow(pSub);
    return hWnd;
}

std::vector<HWND> MdiChildren(HWND hMdiClient) {
    std::vector<HWND> children;
    Window* c = FindWindowRecord(hMdiClient);
    if (!c || !c->mdi) return children;
    // The list follows creation, not stacking, so it does not change when another child is
    // activated. Children already destroyed have no handle and are left out.
    for (QMdiSubWindow* s : c->mdi->subWindowList(QMdiArea::CreationOrder))
        if (HWND h = WindowOfWidget(s)) children.push_back(h);
    return children;
}

// Calls the procedure directly and returns its result; nothing is queued and no thread is
// switched, so other threads have to use PostMessage. A handle without a record gives 0, which
// cannot be told from a procedure that answered 0.
LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindowRecord(hWnd);
    if (!w) return 0;
    if (w->kind == WindowKind::MdiClient) return MdiClientMessage(w, uMsg, wParam, lParam);
    if (w->kind == WindowKind::Dialog) return w->pfnDlgProc(hWnd, uMsg, wParam, lParam);
    return w->pClass->pfnProc(hWnd, uMsg, wParam, lParam);
}

// True means queued, not delivered: the window may be gone by the time the dispatcher looks. Qt
// takes ownership of the event. Whatever wParam or lParam point to has to live until delivery.
bool PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (!g_pDispatcher || !hWnd) return false;
    QCoreApplication::postEvent(g_pDispatcher, new PostedMessage(hWnd, uMsg, wParam, lParam));
    return true;
}

// SC_CLOSE does not destroy anything itself. It sends WM_CLOSE through the procedure, which may
// refuse, and only a WM_CLOSE that comes back here destroys the window. After that the record may
// no longer exist.
LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM) {
    if (uMsg == WM_CLOSE) DestroyWindow(hWnd);
    if (uMsg == WM_QUERYENDSESSION) return 1;
    if (uMsg == WM_SYSCOMMAND) {
        QWidget* p = WidgetOfWindow(hWnd);
        // Windows keeps the low four bits of a system command for its own use, so they are masked
        // off: 0xF063 counts as 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE:
            if (p) p->showMinimized();
            break;
        case SC_MAXIMIZE:
            if (p) p->showMaximized();
            break;
        case SC_RESTORE:
            if (p) p->showNormal();
            break;
        default: break;
        }
    }
    return 0;
}

void RemoveSystemMenu(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    if (!w) return;
    QWidget* p = w->kind == WindowKind::MdiChild ? static_cast<QWidget*>(w->sub)
                                                 : static_cast<QWidget*>(w->main);
    if (!p) return;
    // Changing the window flags makes Qt hide the widget, so its visibility is noted first and
    // restored afterwards.
    bool bVisible = p->isVisible();
    // A title without buttons or system menu: the window cannot be closed, moved by menu,
    // sized, restored, minimized or maximized from its frame.
    Qt::WindowFlags flags = (w->kind == WindowKind::MdiChild ? Qt::SubWindow : Qt::Window) |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    p->setWindowFlags(flags);
    if (bVisible) p->show();
}

LRESULT DefFrameProc(HWND hWnd, HWND hMdiClient, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    switch (uMsg) {
    case WM_SIZE:
        // No Qt layout manages the MDI area. A frame procedure that handles WM_SIZE itself must
        // either place the MDI client or pass the message on to here.
        if (Window* c = FindWindowRecord(hMdiClient); c && c->mdi) {
            Window* f = FindWindowRecord(hWnd);
            c->mdi->setGeometry(f->client->rect());
        }
        return 0;
    case WM_COMMAND: {
        // Commands the frame does not handle belong to the active terminal.
        HWND hActive = reinterpret_cast<HWND>(SendMessage(hMdiClient, WM_MDIGETACTIVE, 0, 0));
        if (hActive) return SendMessage(hActive, WM_COMMAND, wParam, lParam);
        return 0;
    }
    default: return DefWindowProc(hWnd, uMsg, wParam, lParam);
    }
}

LRESULT DefMDIChildProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM) {
    Window* w = FindWindowRecord(hWnd);
    if (!w) return 0;
    switch (uMsg) {
    // Closing goes through the MDI client, whose WM_MDIDESTROY calls DestroyWindow. The record w
    // may be deleted when the message returns, so nothing after it may use w.
    case WM_CLOSE: {
        Window* pFrame = FindWindowRecord(w->hFrame);
        if (pFrame)
            SendMessage(pFrame->hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hWnd), 0);
        return 0;
    }
    case WM_SYSCOMMAND:
        if (!w->sub) return 0;
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessage(hWnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: w->sub->showMinimized(); break;
        case SC_MAXIMIZE: w->sub->showMaximized(); break;
        case SC_RESTORE: w->sub->showNormal(); break;
        default: break;
        }
        return 0;
    case WM_QUERYENDSESSION: return 1;
    default: return 0;
    }
}

// Knows the three modifiers only and answers false for other keys. During a key event or a mouse
// press the answer comes from that event, so a modifier released before the message is handled
// still counts; at other times the current keyboard state is asked.
bool IsKeyDown(int nVirtualKey) {
    if (!g_app) return false;
    Qt::KeyboardModifiers mods =
        g_bInputEvent ? g_inputModifiers : QGuiApplication::queryKeyboardModifiers();
    switch (nVirtualKey) {
    case VK_SHIFT: return mods & Qt::ShiftModifier;
    case VK_CONTROL: return mods & Qt::ControlModifier;
    case VK_MENU: return mods & Qt::AltModifier;
    default: return false;
    }
}

int GetWheelScrollLines() {
    return g_app ? QApplication::wheelScrollLines() : 3;
}

bool IsWindow(HWND hWnd) {
    return FindWindowRecord(hWnd) != nullptr;
}

// The last child is told it is no longer active before it goes (a successor is announced
// by the MDI area itself), as the frame's menu follows the active child; also when it was
// never activated, since children that went before it may have left their menu behind.
// Children destroyed with their frame are not told.
static void DeactivateLastChild(Window* w) {
    Window* pFrame = FindWindowRecord(w->hFrame);
    Window* pClient = pFrame ? FindWindowRecord(pFrame->hMdiClient) : nullptr;
    if (!pClient || !pClient->mdi || pFrame->bDestroying) return;
    // A child gone before holds its place in the list until its deferred deletion.
    for (QMdiSubWindow* s : pClient->mdi->subWindowList())
        if (s != w->sub && WindowOfWidget(s)) return;
    // Cleared before the message, so that when the MDI area later reports that nothing is active,
    // old and new are both null and the child is not told twice.
    pClient->hActiveChild = nullptr;
    SendMessage(w->hWnd, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->hWnd), 0);
}

// Takes a window down in a fixed order: children, deactivation, WM_DESTROY while the handle still
// works, timers, the MDI client, the record and last the widgets. A null or unknown handle does
// nothing.
static void DestroyRecord(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    if (!w || w->bDestroying) return;
    // Makes a DestroyWindow call from inside a WM_DESTROY handler return early. Without it the
    // record would be removed while the outer call still works on it.
    w->bDestroying = true;
    if (g_hCapture == hWnd) g_hCapture = nullptr;
    if (w->kind == WindowKind::Frame && w->hMdiClient) {
        // Children first see their own WM_DESTROY, as they are destroyed with the frame.
        Window* c = FindWindowRecord(w->hMdiClient);
        if (c && c->mdi) {
            for (QMdiSubWindow* s : c->mdi->subWindowList())
                DestroyRecord(WindowOfWidget(s));
            // Cuts the activation signal, so the MDI area's clean-up does not send WM_MDIACTIVATE
            // while the frame is going down.
            QObject::disconnect(c->mdi, nullptr, nullptr, nullptr);
        }
    }
    if (w->kind == WindowKind::MdiChild) DeactivateLastChild(w);
    if (w->kind != WindowKind::MdiClient) SendMessage(hWnd, WM_DESTROY, 0, 0);
    w = FindWindowRecord(hWnd);
    for (auto& [id, pTimer] : w->timers)
        delete pTimer;
    w->timers.clear();
    if (w->kind == WindowKind::Frame && w->hMdiClient) DestroyRecord(w->hMdiClient);
    // The record leaves the map before the widgets are hidden, because hiding raises focus and
    // activation events. Those now find no record and the procedure hears nothing after its
    // WM_DESTROY. pOwned keeps the widget pointers usable to the end of this function.
    std::unique_ptr<Window> pOwned = std::move(g_windows[reinterpret_cast<std::uintptr_t>(hWnd)]);
    g_windows.erase(reinterpret_cast<std::uintptr_t>(hWnd));
    if (g_hLastFound == hWnd) g_hLastFound = nullptr;
    if (pOwned->sub) {
        pOwned->sub->hide();
        // Deletion is deferred because this often runs inside an event of the same widget, such as
        // a click on its close button.
        pOwned->sub->deleteLater();
    }
    if (pOwned->dialog) {
        pOwned->dialog->hide();
        pOwned->dialog->deleteLater();
    }
    // The client widget and the MDI area are Qt children of the frame and are deleted with it, so
    // they need no step of their own.
    if (pOwned->kind == WindowKind::Frame && pOwned->main) {
        pOwned->main->hide();
        pOwned->main->deleteLater();
    }
}

bool DestroyWindow(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    if (!w) return false;
    // While a modal loop runs for this window, the code that opened it will use the window again
    // when the loop returns. Destruction is therefore put off and the registered dialogs are
    // rejected to end their loops. The result is true although the window still exists.
    if (w->nModalLoops > 0) {
        w->bDestroyDeferred = true;
        // Walks over a copy, since code that runs on reject() may change the list.
        for (const QPointer<QDialog>& pDialog : std::vector(w->endWithWindow))
            if (pDialog) pDialog->reject();
        return true;
    }
    DestroyRecord(hWnd);
    return true;
}

// Must be paired with LeaveModalLoop for the same owner and dialog. With a null dialog the loop is
// counted, which delays destruction, but DestroyWindow cannot end it early.
void EnterModalLoop(HWND hOwner, QDialog* pEndsWithOwner) {
    Window* w = FindWindowRecord(hOwner);
    if (!w) return;
    ++w->nModalLoops;
    if (pEndsWithOwner) w->endWithWindow.emplace_back(pEndsWithOwner);
}

void LeaveModalLoop(HWND hOwner, QDialog* pEndsWithOwner) {
    Window* w = FindWindowRecord(hOwner);
    if (!w) return;
    // Also clears out entries whose dialog has been deleted in the meantime.
    std::erase_if(w->endWithWindow, [pEndsWithOwner](const QPointer<QDialog>& p) {
        return !p || p == pEndsWithOwner;
    });
    // Only the outermost loop carries out a delayed destruction. With two nested loops the count
    // goes from 2 to 1, where nothing happens, and then to 0.
    if (--w->nModalLoops > 0 || !w->bDestroyDeferred) return;
    w->bDestroyDeferred = false;
    // After the caller of the box has returned to the loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [hOwner] { DestroyWindow(hOwner); }, Qt::QueuedConnection);
}

HWND GetParentFrame(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    return w ? w->hFrame : nullptr;
}

std::intptr_t GetWindowWord0(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    // An unknown window gives 0, which looks the same as a stored 0.
    return w ? w->nWord0 : 0;
}

void SetWindowWord0(HWND hWnd, std::intptr_t nValue) {
    if (Window* w = FindWindowRecord(hWnd)) w->nWord0 = nValue;
}

void SetToolTip(HWND hWnd, const RECT* prcArea, const char* szText) {
    Window* w = FindWindowRecord(hWnd);
    if (!w) return;
    // A null argument leaves that part as it is, so area and text can be changed separately; an
    // empty text switches the tip off.
    if (prcArea) w->rcToolTip = *prcArea;
    if (szText) w->sToolTip = szText;
}

void SetWindowText(HWND hWnd, const char* szText) {
    if (QWidget* p = WidgetOfWindow(hWnd)) p->setWindowTitle(QString::fromUtf8(szText));
}

int GetWindowText(HWND hWnd, char* szBuf, int cchMax) {
    if (cchMax <= 0) return 0;
    // The buffer becomes an empty string before the window is looked up, so it is terminated even
    // when the window is unknown.
    szBuf[0] = 0;
    QWidget* p = WidgetOfWindow(hWnd);
    if (!p) return 0;
    QByteArray text = p->windowTitle().toUtf8();
    // The limit counts UTF-8 bytes and includes the terminator: a title of 10 bytes in a buffer of
    // 6 gives 5 bytes, a zero and the result 5.
    int n = std::min<int>(text.size(), cchMax - 1);
    std::memcpy(szBuf, text.constData(), static_cast<std::size_t>(n));
    szBuf[n] = 0;
    return n;
}

DWORD GetWindowStyle(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    return w ? w->dwStyle : 0;
}

void SetWindowStyle(HWND hWnd, DWORD dwStyle) {
    Window* w = FindWindowRecord(hWnd);
    if (!w) return;
    // The whole value is kept for GetWindowStyle, but only the minimize and maximize box bits
    // change the window's look. The flags are set as one group below, which hides the widget, so a
    // visible one is shown again.
    w->dwStyle = dwStyle;
    QWidget* p = w->kind == WindowKind::MdiChild ? static_cast<QWidget*>(w->sub)
                                                 : static_cast<QWidget*>(w->main);
    if (!p) return;
    Qt::WindowFlags flags = p->windowFlags();
    flags.setFlag(Qt::WindowMinimizeButtonHint, dwStyle & WS_MINIMIZEBOX);
    flags.setFlag(Qt::WindowMaximizeButtonHint, dwStyle & WS_MAXIMIZEBOX);
    bool bVisible = p->isVisible();
    p->setWindowFlags(flags);
    if (bVisible) p->show();
}

bool GetClientRect(HWND hWnd, RECT* prc) {
    Window* w = FindWindowRecord(hWnd);
    if (!w || !w->client) return false;
    *prc = {0, 0, w->client->width(), w->client->height()};
    return true;
}

// What the position refers to depends on the kind: the frame's client area for the MDI client, the
// MDI area for a child and the screen for a frame, whose rectangle excludes the border and title
// that the system adds. Dialogs are not moved.
void MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight) {
    Window* w = FindWindowRecord(hWnd);
    if (!w) return;
    if (w->kind == WindowKind::MdiClient && w->mdi) w->mdi->setGeometry(x, y, nWidth, nHeight);
    if (w->kind == WindowKind::MdiChild && w->sub) w->sub->setGeometry(x, y, nWidth, nHeight);
    if (w->kind == WindowKind::Frame && w->main) w->main->setGeometry(x, y, nWidth, nHeight);
}

void ShowWindow(HWND hWnd, int nCmdShow) {
    QWidget* p = WidgetOfWindow(hWnd);
    if (!p) return;
    switch (nCmdShow) {
    case SW_HIDE: p->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: p->showMinimized(); break;
    case SW_SHOWMAXIMIZED: p->showMaximized(); break;
    case SW_RESTORE: p->showNormal(); break;
    default: p->show(); break;
    }
}

bool IsZoomed(HWND hWnd) {
    QWidget* p = WidgetOfWindow(hWnd);
    return p && p->isMaximized();
}

bool IsIconic(HWND hWnd) {
    QWidget* p = WidgetOfWindow(hWnd);
    return p && p->isMinimized();
}

void SetFocus(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    if (w && w->client) w->client->setFocus();
}

HWND GetFocus() {
    QWidget* p = QApplication::focusWidget();
    if (!p) return nullptr;
    // Only a client widget itself counts. With the focus in some other widget, such as a field of
    // a dialog, the result is null.
    for (auto& [id, w] : g_windows)
        if (w->client == p) return w->hWnd;
    return nullptr;
}

void InvalidateRect(HWND hWnd, const RECT* prc, bool) {
    Window* w = FindWindowRecord(hWnd);
    QWidget* pClient = w ? w->client.data() : nullptr;
    if (!pClient) return;
    RECT rc = prc ? *prc : RECT{0, 0, pClient->width(), pClient->height()};
    // Frames and MDI children have a client widget of their own; dialogs and the MDI client
    // are painted by Qt alone.
    if (w->kind == WindowKind::Frame || w->kind == WindowKind::MdiChild)
        static_cast<ClientWidget*>(pClient)->Invalidate(rc.left, rc.top, rc.right, rc.bottom);
    else
        pClient->update(QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top));
}

// Paints before it returns, past the gathering in ClientWidget::Invalidate. A batch already
// waiting there is kept and is painted again when its timer fires.
void PaintNow(HWND hWnd, const RECT* prc) {
    Window* w = FindWindowRecord(hWnd);
    if (!w || !w->client || !w->client->isVisible()) return;
    if (prc)
        w->client->repaint(
            QRect(prc->left, prc->top, prc->right - prc->left, prc->bottom - prc->top));
    else
        w->client->repaint();
}

bool IsPaintCurrent(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    if (!w || !w->client) return false;
    // The cast at the end is valid for these two kinds only, as the others have a different client
    // widget.
    if (w->kind != WindowKind::Frame && w->kind != WindowKind::MdiChild) return false;
    // A hidden or minimised window has no paint to wait for: nothing of it falls behind.
    if (!w->client->isVisible() || w->client->window()->isMinimized() ||
        (w->sub && w->sub->isMinimized()))
        return true;
    return static_cast<ClientWidget*>(w->client.data())->IsPaintCurrent();
}

bool SetTimer(HWND hWnd, UINT nId, UINT nMilliseconds) {
    Window* w = FindWindowRecord(hWnd);
    if (!w || !g_app) return false;
    // A reference into the map, so the new timer is stored by the assignment below. Setting an id
    // that exists restarts the same timer with the new interval. It repeats until KillTimer or the
    // end of the window.
    QTimer*& pTimer = w->timers[nId];
    if (!pTimer) {
        pTimer = new QTimer;
        pTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(pTimer, &QTimer::timeout, [hWnd, nId] {
            if (FindWindowRecord(hWnd)) SendMessage(hWnd, WM_TIMER, nId, 0);
        });
    }
    pTimer->start(static_cast<int>(nMilliseconds));
    return true;
}

void KillTimer(HWND hWnd, UINT nId) {
    Window* w = FindWindowRecord(hWnd);
    if (!w) return;
    auto it = w->timers.find(nId);
    if (it == w->timers.end()) return;
    delete it->second;
    w->timers.erase(it);
}

static QScrollBar* BarOf(HWND hWnd, int nBar) {
    Window* w = FindWindowRecord(hWnd);
    if (!w) return nullptr;
    // Any value other than SB_VERT selects the horizontal bar. Windows without scroll bars give
    // null, which the callers take as nothing to do.
    return nBar == SB_VERT ? w->vbar.data() : w->hbar.data();
}

void ShowScrollBar(HWND hWnd, int nBar, bool bShow) {
    QScrollBar* p = BarOf(hWnd, nBar);
    if (!p || p->isVisibleTo(p->parentWidget()) == bShow) return;
    p->setVisible(bShow);
    // Uses Layout and not Relayout, so no WM_SIZE is sent: a caller that needs the new client size
    // must ask GetClientRect. The cast relies on MdiCreateChild having put both bars into a
    // ChildContainer.
    static_cast<ChildContainer*>(p->parentWidget())->Layout();
}

void SetScrollRange(HWND hWnd, int nBar, int nMin, int nMax, bool) {
    if (QScrollBar* p = BarOf(hWnd, nBar)) {
        // Blocks the bar's change signals, so a range set by the program is not announced as if
        // the user had scrolled.
        QSignalBlocker block(p);
        p->setRange(nMin, nMax);
        p->setPageStep(1);
    }
}

void SetScrollPos(HWND hWnd, int nBar, int nPos, bool) {
    if (QScrollBar* p = BarOf(hWnd, nBar)) {
        QSignalBlocker block(p);
        // Qt clamps the value to the range, so the range has to be set first: with 0 to 10 in
        // force, a position of 50 becomes 10.
        p->setValue(nPos);
    }
}

int GetScrollPos(HWND hWnd, int nBar) {
    QScrollBar* p = BarOf(hWnd, nBar);
    return p ? p->value() : 0;
}

// Only records the handle. No grab is requested from Qt, which by itself keeps sending moves to
// the pressed widget until the button is released. DestroyRecord clears the entry when its window
// goes.
void SetCapture(HWND hWnd) {
    g_hCapture = hWnd;
}
void ReleaseCapture() {
    g_hCapture = nullptr;
}
HWND GetCapture() {
    return g_hCapture;
}

// The point may be negative or lie beyond the client area when the mouse is outside it. A window
// without a client gives (0, 0).
POINT GetCursorClientPos(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    if (!w || !w->client) return {};
    QPoint p = w->client->mapFromGlobal(QCursor::pos());
    return {p.x(), p.y()};
}

// The handle is the id itself in pointer form, so there is nothing to free. An unknown id gives
// null, which SetWindowCursor shows as the arrow.
HCURSOR LoadCursor(int nId) {
    switch (nId) {
    case IDC_ARROW:
    case IDC_IBEAM:
    case IDC_WAIT:
    case IDC_HAND: return reinterpret_cast<HCURSOR>(static_cast<std::intptr_t>(nId));
    default: return nullptr;
    }
}

void SetWindowCursor(HWND hWnd, HCURSOR hCursor) {
    Window* w = FindWindowRecord(hWnd);
    if (!w || !w->client) return;
    switch (reinterpret_cast<std::intptr_t>(hCursor)) {
    case IDC_IBEAM: w->client->setCursor(Qt::IBeamCursor); break;
    case IDC_WAIT: w->client->setCursor(Qt::WaitCursor); break;
    case IDC_HAND: w->client->setCursor(Qt::PointingHandCursor); break;
    default: w->client->setCursor(Qt::ArrowCursor); break;
    }
}

// The cursor is visible while the count is zero or more. Qt's override cursors form a stack, so
// only a crossing of that limit may touch it: two hides take the count from 0 to -1 and -2 with
// one override set, and two shows bring it back to 0 with one restore.
int ShowCursor(bool bShow) {
    int nBefore = g_nShowCursorCount;
    g_nShowCursorCount += bShow ? 1 : -1;
    if (g_app && nBefore >= 0 && g_nShowCursorCount < 0)
        QApplication::setOverrideCursor(Qt::BlankCursor);
    if (g_app && nBefore < 0 && g_nShowCursorCount >= 0) QApplication::restoreOverrideCursor();
    return g_nShowCursorCount;
}

bool GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* pwp) {
    QWidget* p = WidgetOfWindow(hWnd);
    if (!p) return false;
    *pwp = {};
    pwp->length = sizeof(WINDOWPLACEMENT);
    pwp->showCmd = p->isMinimized()   ? SW_SHOWMINIMIZED
                   : p->isMaximized() ? SW_SHOWMAXIMIZED
                                      : SW_SHOWNORMAL;
    // A maximized or minimized window reports the geometry it will return to, so a stored
    // placement does not keep the full-screen size. If Qt has no such geometry yet, the present
    // one is used.
    QRect r = p->isMaximized() || p->isMinimized() ? p->normalGeometry() : p->geometry();
    if (r.isEmpty()) r = p->geometry();
    pwp->ptMinPosition = {-1, -1};
    pwp->ptMaxPosition = {-1, -1};
    // Edges are computed as position plus size, because a RECT excludes its right edge: x 100 with
    // width 400 gives 500, where QRect::right() would give 499.
    pwp->rcNormalPosition = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return true;
}

namespace {

// Length shared by two spans, ends excluded: 0 to 100 and 80 to 200 share 20, while 0 to 100 and
// 150 to 200 share nothing and give 0, not a negative number.
std::int64_t Overlap(std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
    return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
}

// A stored placement may hold any numbers. As the system does, a window is kept inside the
// available area of the screen it lies on most, or of the primary screen when it lies on
// none; an MDI child inside a screen's size from its client's origin.
QRect FitPlacement(const RECT& r, bool bChild, QMargins frame) {
    std::int64_t x = r.left;
    std::int64_t y = r.top;
    // Widened to 64 bits before the subtraction, as the distance between two arbitrary 32-bit
    // edges can overflow an int. A rectangle with swapped or equal edges becomes one pixel in that
    // direction.
    std::int64_t w = std::max<std::int64_t>(1, std::int64_t{r.right} - r.left);
    std::int64_t h = std::max<std::int64_t>(1, std::int64_t{r.bottom} - r.top);
    QScreen* pPrimary = QGuiApplication::primaryScreen();
    if (!pPrimary) return {0, 0, 640, 480};
    QRect area = pPrimary->availableGeometry();
    if (bChild) {
        area = QRect(QPoint(0, 0), area.size());
    } else {
        std::int64_t nBest = 0;
        for (QScreen* pScreen : QGuiApplication::screens()) {
            QRect a = pScreen->availableGeometry();
            std::int64_t nShared = Overlap(x, x + w, a.left(), a.left() + a.width()) *
                                   Overlap(y, y + h, a.top(), a.top() + a.height());
            // A screen must share more than the best so far, so the primary screen stays chosen
            // when none is touched, and of two equal shares the first listed wins.
            if (nShared > nBest) {
                nBest = nShared;
                area = a;
            }
        }
    }
    // The position and size are the client area's; the frame around it must fit too.
    area = area.marginsRemoved(frame);
    w = std::min<std::int64_t>(w, area.width());
    h = std::min<std::int64_t>(h, area.height());
    // Width and height were cut to the area first, so the upper limit does not fall below the
    // lower one, as std::clamp requires. On an area from 0 to 1920, a window 800 wide stored at x
    // 1500 moves to 1120.
    x = std::clamp<std::int64_t>(x, area.left(), area.left() + area.width() - w);
    y = std::clamp<std::int64_t>(y, area.top(), area.top() + area.height() - h);
    return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
}

} // namespace

bool GetWorkArea(RECT* prc) {
    // Asks for Qt's application object and not g_app, because screens are known only while one
    // exists. On failure *prc is left alone.
    QScreen* pPrimary = qApp ? QGuiApplication::primaryScreen() : nullptr;
    if (!pPrimary) return false;
    QRect a = pPrimary->availableGeometry();
    *prc = {a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
    return true;
}

bool SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* pwp) {
    QWidget* p = WidgetOfWindow(hWnd);
    // The length field must have been filled in, as GetWindowPlacement does; any other value is
    // refused before the window is touched.
    if (!p || pwp->length != sizeof(WINDOWPLACEMENT)) return false;
    Window* w = FindWindowRecord(hWnd);
    bool bChild = w && w->kind == WindowKind::MdiChild;
    QMargins frame;
    if (!bChild) {
        // The system's frame is known once the window exists.
        p->winId();
        if (QWindow* pWindow = p->windowHandle()) frame = pWindow->frameMargins();
    }
    // The normal geometry is set before the show state, so a window that opens maximized has a
    // fitted size to return to.
    p->setGeometry(FitPlacement(pwp->rcNormalPosition, bChild, frame));
    ShowWindow(hWnd, static_cast<int>(pwp->showCmd));
    return true;
}

namespace {

LRESULT MdiClientMessage(Window* pClient, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    QMdiArea* pMdi = pClient->mdi;
    if (!pMdi) return 0;
    // Turns a handle in wParam into its sub-window. An unknown handle, or a window that is no MDI
    // child, gives null and the message is ignored.
    auto SubOf = [](WPARAM w) -> QMdiSubWindow* {
        Window* c = FindWindowRecord(reinterpret_cast<HWND>(w));
        return c ? c->sub.data() : nullptr;
    };
    switch (uMsg) {
    // Goes through DestroyWindow, so a child with a modal box open is still destroyed later and
    // not at once.
    case WM_MDIDESTROY: DestroyWindow(reinterpret_cast<HWND>(wParam)); return 0;
    case WM_MDIACTIVATE:
        if (QMdiSubWindow* s = SubOf(wParam)) pMdi->setActiveSubWindow(s);
        return 0;
    case WM_MDIRESTORE:
        if (QMdiSubWindow* s = SubOf(wParam)) s->showNormal();
        return 0;
    case WM_MDIMAXIMIZE:
        if (QMdiSubWindow* s = SubOf(wParam)) s->showMaximized();
        return 0;
    case WM_MDINEXT: pMdi->activateNextSubWindow(); return 0;
    case WM_MDICASCADE: pMdi->cascadeSubWindows(); return 0;
    case WM_MDITILE: {
        // QMdiArea tiles in a grid; place the windows in one row or one column as asked.
        QList<QMdiSubWindow*> list;
        for (QMdiSubWindow* s : pMdi->subWindowList())
            if (!s->isMinimized()) list.append(s);
        if (list.isEmpty()) return 0;
        QRect area = pMdi->viewport()->rect();
        int n = static_cast<int>(list.size());
        // Each size is the difference of two computed edges, so rounding leaves no gap. A height
        // of 100 for three windows puts the tops at 0, 33 and 66 with heights 33, 33 and 34.
        for (int i = 0; i < n; ++i) {
            list[i]->showNormal();
            if (wParam & MDITILE_HORIZONTAL)
                list[i]->setGeometry(0, area.height() * i / n, area.width(),
                                     area.height() * (i + 1) / n - area.height() * i / n);
            else
                list[i]->setGeometry(area.width() * i / n, 0,
                                     area.width() * (i + 1) / n - area.width() * i / n,
                                     area.height());
        }
        return 0;
    }
    case WM_MDIICONARRANGE: {
        // Lines up the minimized children from the left along the bottom edge, each starting where
        // the one before it ends.
        int x = 0;
        for (QMdiSubWindow* s : pMdi->subWindowList())
            if (s->isMinimized()) {
                s->move(x, pMdi->viewport()->height() - s->height());
                x += s->width();
            }
        return 0;
    }
    case WM_MDIGETACTIVE: {
        QMdiSubWindow* s = pMdi->activeSubWindow();
        // Qt reports no active sub-window while the application itself is inactive; the current
        // one then answers, so commands still find their child.
        if (!s && !pMdi->subWindowList().isEmpty()) s = pMdi->currentSubWindow();
        HWND h = s ? WindowOfWidget(s) : nullptr;
        // lParam may be null; otherwise it points to an int that receives 1 when that child is
        // maximized and 0 when it is not or when there is none.
        if (lParam) *reinterpret_cast<int*>(lParam) = s && s->isMaximized();
        return reinterpret_cast<LRESULT>(h);
    }
    case WM_MDISETMENU:
        // A null handle leaves that menu unchanged. The handles are only recorded here; the menu
        // bar is not rebuilt by this message.
        if (wParam) {
            Window* pFrame = FindWindowRecord(pClient->hFrame);
            if (pFrame) pFrame->hMenu = reinterpret_cast<HMENU>(wParam);
        }
        if (lParam) pClient->hWindowMenu = reinterpret_cast<HMENU>(lParam);
        return 0;
    default: return 0;
    }
}

// The container of an MDI child's client; null for other windows.
ChildContainer* ContainerOf(HWND hWnd) {
    Window* w = FindWindowRecord(hWnd);
    return w && w->client ? dynamic_cast<ChildContainer*>(w->client->parentWidget()) : nullptr;
}

} // namespace

QWidget* BottomStripOfWindow(HWND hWnd) {
    ChildContainer* c = ContainerOf(hWnd);
    return c ? c->pStrip.data() : nullptr;
}

void SetBottomStrip(HWND hWnd, QWidget* pStrip) {
    ChildContainer* c = ContainerOf(hWnd);
    if (!c) return;
    // The strip must not be null, and from here on it belongs to the container, which deletes it
    // with itself. Qt hides a widget when its parent changes, so the caller has to show the strip
    // and then call RelayoutWindow, since Layout gives room only to a visible one.
    pStrip->setParent(c);
    c->pStrip = pStrip;
}

void RelayoutWindow(HWND hWnd) {
    // Sends WM_SIZE even when the client size is unchanged.
    if (ChildContainer* c = ContainerOf(hWnd)) c->Relayout();
}
