// KestrelProc: the window procedure of class "Kestrel32". It creates the Terminal record,
// posts itself the connection step, dispatches messages and commands to the operations
// that handle them, and releases everything at WM_DESTROY.
#include "terminal/terminal_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/errors.h"
#include "app/frame.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/statusbar.h"
#include "app/timers.h"
#include "emulation/emulation.h"
#include "emulation/emulation_dialog.h"
#include "net/host_list.h"
#include "net/net_window.h"
#include "net/remote_serial.h"
#include "platform/find_bar.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window.h"
#include "serial/com_dialog.h"
#include "serial/com_port.h"
#include "serial/port_state.h"
#include "serial/receive.h"
#include "serial/watcher.h"
#include "target/command_executor.h"
#include "target/command_files.h"
#include "target/error_codes.h"
#include "target/file_dialogs.h"
#include "target/operating_command.h"
#include "target/target_commands.h"
#include "terminal/capture.h"
#include "terminal/clipboard.h"
#include "terminal/connection.h"
#include "terminal/find.h"
#include "terminal/font.h"
#include "terminal/keyboard.h"
#include "terminal/mouse.h"
#include "terminal/paint_text.h"
#include "terminal/screen_ring.h"
#include "terminal/throttle.h"
#include "terminal/time_stamps.h"

namespace {

POINT PointOfParam(LPARAM lParam) {
    auto u = static_cast<std::uintptr_t>(lParam);
    return {static_cast<std::int16_t>(LOWORD(u)), static_cast<std::int16_t>(HIWORD(u))};
}

void CloseOverlappedEvents(Terminal* t) {
    for (OVERLAPPED* p : {&t->ovlEvent, &t->ovlRead, &t->ovlWrite}) {
        CloseEvent(p->hEvent);
        p->hEvent = nullptr;
    }
}

// Creation parameter: low word the selector, high word nAutoStart.
void TakeCreationParameter(Terminal* t, LPARAM lParam) {
    int s = LOWORD(static_cast<std::uintptr_t>(lParam));
    t->nAutoStart = HIWORD(static_cast<std::uintptr_t>(lParam));
    t->bRemoteSerial = s == CMD_REMOTE_SERIAL;
    t->nKind = s == KIND_DIAL ? KIND_DIAL : t->bRemoteSerial ? KIND_TELNET : s + KIND_COM_BASE;
}

// View geometry with the status bar along the bottom of the client area it leaves.
void AdjustTerminalLayout(Terminal* t) {
    t->nStatusBarHeight = StatusBarHeight(&t->statusBar);
    AdjustWindowSize(t);
    LayoutStatusBar(&t->statusBar, &t->rcClient);
}

// The terminal's own bar on the program-wide metrics: connection, COM server, the two
// transfer fields, transfer progress and capture.
void CreateTerminalStatusBar(Terminal* t) {
    StatusBar* pBar = &t->statusBar;
    InitStatusBar(pBar, t->hWnd, nullptr);
    t->nStatusConnection = AddStatusField(pBar, 10);
    t->nStatusServer = AddStatusField(pBar, 15);
    t->nStatusTransferA = AddStatusField(pBar, 3);
    t->nStatusTransferB = AddStatusField(pBar, 8);
    t->nStatusProgress = AddStatusField(pBar, 10);
    t->nStatusCapture = AddStatusField(pBar, 25);
    SetStatusText(pBar, t->nStatusServer, "", SBS_HIDDEN);
    SetStatusText(pBar, t->nStatusTransferA, "", SBS_HIDDEN);
    SetStatusText(pBar, t->nStatusTransferB, "", SBS_HIDDEN);
    // Value 0 and hidden: no progress until a transfer sets its maximum.
    SetStatusProgressMax(pBar, t->nStatusProgress, 0, SBS_HIDDEN);
    AdjustTerminalLayout(t);
}

// A status field's redraw stays inside the bar: the text rows need no repaint for it.
void PaintTerminal(HWND hWnd, Terminal* t) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    if (!hdc) return;
    if (ps.rcPaint.top < t->statusBar.rcBar.top) KsPaint(t, hdc, &ps.rcPaint);
    PaintStatusBar(&t->statusBar, hdc);
    EndPaint(hWnd, &ps);
}

LRESULT OnCreate(HWND hWnd, const CREATESTRUCT* pcs) {
    Terminal* t = AllocTerminal(hWnd);
    if (!t) {
        StringBox(hWnd, 61876, nullptr, MB_ICONEXCLAMATION);
        return -1;
    }
    if (bKioskMode) {
        SetWindowStyle(hWnd, GetWindowStyle(hWnd) & ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        RemoveSystemMenu(hWnd);
    }
    struct {
        OVERLAPPED* pOvl;
        bool bManual;
        UINT uPrefix;
    } const events[] = {
        {&t->ovlEvent, true, 61877}, {&t->ovlRead, false, 61878}, {&t->ovlWrite, false, 61879}};
    for (const auto& e : events) {
        e.pOvl->hEvent = CreateEvent(e.bManual, false);
        if (!e.pOvl->hEvent) {
            SystemErrorBox(hWnd, e.uPrefix);
            CloseOverlappedEvents(t);
            FreeTerminal(t);
            return -1;
        }
    }
    t->hCursor = LoadCursor(IDC_WAIT);
    SetWindowCursor(hWnd, t->hCursor);
    const auto* pmcs = static_cast<const MDICREATESTRUCT*>(pcs->lpCreateParams);
    TakeCreationParameter(t, pmcs ? pmcs->lParam : 0);
    if (t->nKind != KIND_TELNET) {
        bool bNamed;
        if (!bDynamicPortMenu && t->nKind > KIND_COM_BASE && t->nKind < KIND_TELNET) {
            std::snprintf(t->szName, sizeof t->szName, "COM%d", t->nKind - KIND_COM_BASE);
            bNamed = true;
        } else {
            bNamed = PortNameOfMenuItem(t->nKind, t->szName, sizeof t->szName) != 0;
        }
        if (!bNamed) {
            StringBox(hWnd, 61881, nullptr, MB_ICONEXCLAMATION, t->nKind);
            CloseOverlappedEvents(t);
            FreeTerminal(t);
            return -1;
        }
    }
    TelnetCopyDefaults(t);
    InitFileSelections(t);
    t->bLineBufModified = true;
    KsResetEmulation(t);
    AdjustWindowSize(t);
    KsShowCursor(t, 0, 0);
    t->bCursorSteady = false;
    t->bCursorBlock = true;
    SubscribeTicks(hWnd, TICK_100MS, 0);
    ShowCursor(!bKioskMode);
    CreateTerminalStatusBar(t);
    ShowCaptureState(t);

    ++nOpenTerminals;
    int c = nNextTerminalSlot + 1;
    if (c > 9) c = 0;
    nNextTerminalSlot = c;
    // The digit is drawn from a 15-bit random number so that it stays one digit whatever
    // the C library's RAND_MAX is.
    MakeTerminalTag(t->szTag, c, (std::rand() & 0x7FFF) * 9 / 32767, GetUtcMilliseconds());

    if (hMenuTerminal) {
        EnableMenuItem(hMenuTerminal, 161, MF_BYCOMMAND | MF_GRAYED);
        if (bBatchEnabled)
            EnableMenuItem(hMenuTerminal, 145, MF_BYCOMMAND | MF_ENABLED);
        else
            DeleteMenu(hMenuTerminal, 145, MF_BYCOMMAND);
        if (!bFlashEnabled) DeleteMenu(hMenuTerminal, 40009, MF_BYCOMMAND);
        if (!bLiveUpdateEnabled) DeleteMenu(hMenuTerminal, 40010, MF_BYCOMMAND);
    }
    if (hMenuContext) EnableMenuItem(hMenuContext, 161, MF_BYCOMMAND | MF_GRAYED);
    PostMessage(hWnd, WM_OPEN_CONNECTION, t->nKind == KIND_TELNET ? 1 : 0, 0);
    return 0;
}

void OnDestroy(HWND hWnd, Terminal* t) {
    if (t->nKind != KIND_TELNET && hFrame)
        SendMessage(hFrame, WM_FRAME_TERM_CLOSED, reinterpret_cast<WPARAM>(t->szName), 0);
    WINDOWPLACEMENT wp;
    // A Telnet terminal that never reached a peer has no name, so no section to store in.
    if (t->szName[0] && GetWindowPlacement(hWnd, &wp))
        WritePrivateProfileStruct(t->szName, "Frame", &wp, sizeof wp, szIniFile);
    --nOpenTerminals;
    DeletePasteFile(t);
    NetDestroy(t);
    RemoveTickWindow(hWnd);
    if (GetCapture() == hWnd && t->bMouseCaptured) ReleaseCapture();
    UnsubscribeTicks(hWnd, TICK_100MS);
    DeleteTerminalFont(t);
    ClosePortStateDialog(t);
    if (t->bPortOpen) CloseCom(t);
    // A running operation ends as the engine ends one (its files closed, a paste's file
    // deleted); a command file ends with it at once, as no tick follows.
    if (KsOperationRunning(t)) StopOperating(t);
    KsAbortCommandFile(t);
    if (t->ovlEvent.hEvent && hWatchThread) {
        if (SendThreadCommand(CTC_DELCOM, t->ovlEvent.hEvent, t) == 2)
            StringBox(hWnd, 62006, nullptr, MB_ICONEXCLAMATION);
    }
    CloseOverlappedEvents(t);
    FreeTerminal(t);
}

// The active terminal brings the terminal menu, whose "&Windows" popup lists the
// terminals; without one the frame menu returns.
void SwitchMenus(bool bTerminalActive) {
    if (!hFrame) return;
    HMENU hMenu = bTerminalActive ? hMenuTerminal : hMenuFrame;
    HMENU hWindowList = bTerminalActive ? hTerminalPopups[4] : nullptr;
    SendMessage(hMdiClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(hMenu),
                reinterpret_cast<LPARAM>(hWindowList));
    ShowMenuHelp(0);
    DrawMenuBar(hFrame);
}

} // namespace

void MakeTerminalTag(char* szTag, int nSlot, int nRandomDigit, int nMilliseconds) {
    char szFull[32];
    // "%1.1d%1.1d%04.4x": the precision already pads the hex field with zeros.
    std::snprintf(szFull, sizeof szFull, "%1.1d%1.1d%.4x", nSlot, nRandomDigit,
                  static_cast<unsigned>(nMilliseconds));
    std::memcpy(szTag, szFull, 6);
    szTag[6] = 0;
}

LRESULT KestrelProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    Terminal* t = TerminalOfWindow(hWnd);
    if (uMsg == WM_CREATE) return OnCreate(hWnd, reinterpret_cast<const CREATESTRUCT*>(lParam));
    // Also for a window whose terminal is already gone: the last one to close restores the
    // frame's menu.
    if (uMsg == WM_MDIACTIVATE) {
        SwitchMenus(lParam != 0);
        return 0;
    }
    if (!t) return DefMDIChildProc(hWnd, uMsg, wParam, lParam);
    // Every other message feeds the I/O throttle's budget; the I/O notifications draw
    // from it (a flood of them alone is deferred after 50).
    if (uMsg != WM_SERIAL_EVENT && uMsg != WM_TELNET_SOCKET)
        t->nMsgBudget = std::min(t->nMsgBudget + 1, 100);
    if (NetWindowMessage(t, uMsg, wParam, lParam)) return 0;
    switch (uMsg) {
    case WM_DESTROY: OnDestroy(hWnd, t); return 0;
    case WM_SIZE: AdjustTerminalLayout(t); break;
    case WM_SETFONT: AdjustTerminalLayout(t); return 0;
    case WM_PAINT:
        t->nMsgBudget = 100;
        PaintTerminal(hWnd, t);
        return 0;
    case WM_TERM_ERROR:
        KsShowTerminalError(hWnd, static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    case WM_OPEN_CONNECTION:
        if (wParam == 0) KsOpenConnection(t);
        return 0;
    case WM_SERIAL_EVENT:
        if (!DeferIoMessage(t, uMsg, wParam, lParam)) KsSerialEvent(t);
        return 0;
    case WM_FIND_BAR: KsFindBarMessage(t, wParam); return 0;
    case WM_TIMER_TICK: KsTerminalTick(t, static_cast<DWORD>(wParam)); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (KsHandleScroll(t, uMsg, wParam)) return 0;
        break;
    case WM_KEYUP: bKeyDown = 0; break;
    case WM_SYSCOMMAND:
        if (bKioskMode && ((wParam & 0xFFF0) == SC_CLOSE || (wParam & 0xFFF0) == SC_RESTORE))
            return 0;
        break;
    case WM_KEYDOWN:
        if (!bKeyDown) {
            if (wParam == VK_CAPITAL) RefreshCapsField(&frameBar, nFrameCapsField);
            if (wParam == VK_NUMLOCK) RefreshNumField(&frameBar, nFrameNumField);
            bKeyDown = 1;
        }
        if (KsKeyInput(t, static_cast<int>(wParam), uMsg)) return 0;
        break;
    case WM_SETFOCUS:
        UpdateTerminalMenus(t, (t->nEngineFlags & ~ENGINE_DISPLAY) ? MF_GRAYED : MF_ENABLED);
        RefreshNumField(&frameBar, nFrameNumField);
        RefreshCapsField(&frameBar, nFrameCapsField);
        ShowTimeStampOptions(t);
        break;
    // Command engine: its tick, the abort and the Orvex menu commands.
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case CMD_ABORT: KsAbortOperation(t); return 0;
        case CMD_COPY: CopyMarkedText(t); return 0;
        case CMD_PASTE:
            if (!bKioskMode) PasteFromClipboard(t, false);
            return 0;
        case CMD_COPY_ALL: CopyAllText(t); return 0;
        case CMD_FONT: ChooseTerminalFont(t); return 0;
        case CMD_FIND: KsFindCommand(t); return 0;
        case 40018: RunEmulationDialog(t); return 0;
        // Connection commands.
        case 130:
            if (t->nKind != KIND_TELNET) KsResetPort(t);
            return 0;
        case 131:
            if (t->nKind != KIND_TELNET || t->bRemoteSerial) KsComSettingsDialog(t);
            return 0;
        case 150: KsShowStatistics(t); return 0;
        case 40008:
            if (t->nKind != KIND_TELNET || t->bRemoteSerial) KsPortStateDialog(t);
            return 0;
        // File selection, then the command engine; capture.
        case CMD_SEND:
        case CMD_LOAD:
        case CMD_RECEIVE:
        case CMD_EXECUTE:
            t->bAbortRequest = false;
            if (!bKioskMode && KsFileSend(t, LOWORD(wParam))) {
                t->nCommand = LOWORD(wParam);
                StartOperatingCommand(t);
            }
            return 0;
        case CMD_CAPTURE: KsCaptureCommand(t); return 0;
        case CMD_CAPTURE_OFF: StopCapture(t); return 0;
        default: break;
        }
        if (KsControlCharCommand(t, LOWORD(wParam))) return 0;
        if (KsTimeStampCommand(t, LOWORD(wParam))) return 0;
        if (KsTargetMenuCommand(t, LOWORD(wParam))) return 0;
        break;
    case WM_MENUSELECT:
        MenuSelectHelp(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return 0;
    // Rendering and input.
    case WM_SYSCOLORCHANGE: InvalidateRect(hWnd, nullptr, true); break;
    case WM_CHAR:
    case WM_SYSKEYDOWN:
        if (KsKeyInput(t, static_cast<int>(wParam), uMsg)) return 0;
        break;
    case WM_KILLFOCUS: return MouseButtonUp(t);
    case WM_MOUSEMOVE: return MouseMove(t, PointOfParam(lParam), wParam);
    case WM_LBUTTONDOWN: return MouseButtonDown(t, PointOfParam(lParam));
    case WM_LBUTTONUP: return MouseButtonUp(t);
    case WM_LBUTTONDBLCLK: return MouseDoubleClick(t, PointOfParam(lParam));
    case WM_RBUTTONDOWN:
        if (MouseContextMenu(t, PointOfParam(lParam))) return 0;
        break;
    case WM_MBUTTONDOWN:
        if (!bKioskMode) PasteFromClipboard(t, true);
        return 0;
    case WM_MOUSEWHEEL: MouseWheel(t, static_cast<std::int16_t>(HIWORD(wParam))); return 0;
    default: break;
    }
    return DefMDIChildProc(hWnd, uMsg, wParam, lParam);
}
