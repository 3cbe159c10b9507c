/*
 * Turns mouse events over a terminal into text markings, view scrolling and context menus. A press
 * just stores its cell in rcPress and sets bPressPending; the next move, or a line scrolled by the
 * screen ring, turns it into a marking and sets bMouseCaptured. From then on moves inside the text
 * and timer ticks outside it drag the end of the marking, until MouseButtonUp clears both flags,
 * releases the capture and updates the PRIMARY selection.
 */
#include "terminal/mouse.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/errors.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "app/timers.h"
#include "platform/menu.h"
#include "platform/system.h"
#include "platform/window.h"
#include "terminal/clipboard.h"
#include "terminal/marking.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal_services.h"

namespace {

bool InStatusBar(const Terminal* t, POINT pt) {
    return t->nStatusBarHeight > 0 && pt.y >= t->rcClient.bottom - t->nStatusBarHeight;
}

bool InCaptureField(const Terminal* t, POINT pt) {
    // A negative nStatusCapture means there is no capture field, so it has to be tested before it
    // indexes the fields.
    if (t->nStatusCapture < 0 || !InStatusBar(t, pt)) return false;
    const RECT& rc = t->statusBar.fields[t->nStatusCapture].rcOuter;
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

// The capture field toggles capture: off, the last capture file is taken again, or the
// capture file dialog opens when there is none.
void ClickCaptureField(Terminal* t) {
    if (!t->hWnd) return;
    if (t->bCaptureOn)
        PostMessage(t->hWnd, WM_COMMAND, CMD_PROTOCOL_OFF, 0);
    else if (!(terminalServices.pfnCaptureFromMru && terminalServices.pfnCaptureFromMru(t)))
        PostMessage(t->hWnd, WM_COMMAND, CMD_PROTOCOL, 0);
}

} // namespace

LRESULT MouseButtonDown(Terminal* t, POINT pt) {
    if (t->bMarking) {
        ClearMarking(t);
        UpdateMarkingMenus(t);
    }
    if (!InStatusBar(t, pt)) {
        int nRow, nCol;
        KsPointToCell(t, pt, &nRow, &nCol);
        // rcPress holds cells, not pixels: left and right are columns, top and bottom are rows.
        t->rcPress = {nCol, nRow, nCol, nRow};
        t->bPressPending = true;
    }
    if (InCaptureField(t, pt)) ClickCaptureField(t);
    return 0;
}

void StartMouseMarking(Terminal* t) {
    // Called on each move and on each scroll while a press is pending, so it must do nothing when
    // no press waits or the drag already runs.
    if (!t->bPressPending || t->bMouseCaptured) return;
    BeginMarking(t, t->rcPress.left, t->rcPress.top, t->rcPress.right, t->rcPress.bottom);
    if (t->hWnd) {
        SetCapture(t->hWnd);
        SubscribeTicks(t->hWnd, TICK_MOUSE, 0);
    }
    t->bMouseCaptured = true;
}

LRESULT MouseButtonUp(Terminal* t) {
    EndMarkingDrag(t);
    t->bPressPending = false;
    // A click without a drag never sets bMouseCaptured, so it leaves the PRIMARY selection and the
    // menus alone.
    if (t->bMouseCaptured) {
        if (t->hWnd) {
            ReleaseCapture();
            UnsubscribeTicks(t->hWnd, TICK_MOUSE);
        }
        t->bMouseCaptured = false;
        SetPrimaryFromMarking(t);
        UpdateMarkingMenus(t);
    }
    return 0;
}

LRESULT MouseMove(Terminal* t, POINT pt, WPARAM wKeys) {
    if (t->hWnd) SetWindowCursor(t->hWnd, t->hCursor);
    if (InStatusBar(t, pt)) return 0;
    bool bLeft = wKeys & MK_LBUTTON;
    // A press on the status bar leaves bPressPending false; when the button is still down as the
    // mouse reaches the text, the marking starts at the cell reached.
    if (bLeft && !t->bPressPending) MouseButtonDown(t, pt);
    StartMouseMarking(t);
    if (!t->bMouseCaptured) return 0;
    if (bLeft) {
        // Outside these limits MarkingAutoScroll extends the marking, after it has scrolled the
        // view.
        if (pt.y >= t->rcText.top && pt.y <= t->rcText.bottom) TrackTextMarking(t, pt);
    } else {
        // The release happened where this window did not see it.
        MouseButtonUp(t);
        StringBox(t->hWnd, 61893, nullptr, MB_ICONEXCLAMATION);
    }
    return 0;
}

LRESULT MouseDoubleClick(Terminal* t, POINT pt) {
    SelectWord(t, pt);
    SetPrimaryFromMarking(t);
    UpdateMarkingMenus(t);
    return 0;
}

bool MarkedNumberLabel(Terminal* t, char* szLabel, int cbLabel) {
    szLabel[0] = 0;
    if (!t->bMarking || t->nMarkStartRow != t->nMarkEndRow ||
        (t->nEngineFlags & ENGINE_FILE_OPERATION))
        return false;
    char szLine[LINE_LEN];
    KsGetLine(t, t->nMarkStartRow, szLine);
    int nFrom = t->nMarkStartCol, nTo = std::min(t->nMarkEndCol, SCREEN_COLUMNS - 1);
    // Trailing blanks do not count, so "42  " still gives 42. A blank in front or between digits
    // fails the test below and leaves the label empty.
    while (nTo >= nFrom && szLine[nTo] == ' ')
        --nTo;
    if (nTo < nFrom) return true;
    for (int i = nFrom; i <= nTo; ++i)
        if (szLine[i] < '0' || szLine[i] > '9') return true;
    // Up to 80 digits: the value saturates instead of overflowing.
    std::string sDigits(szLine + nFrom, static_cast<std::size_t>(nTo - nFrom + 1));
    std::snprintf(szLabel, static_cast<std::size_t>(cbLabel), "%lld",
                  std::strtoll(sDigits.c_str(), nullptr, 10));
    return true;
}

bool MouseContextMenu(Terminal* t, POINT pt) {
    if (t->bMouseCaptured) return false;
    UpdateMarkingMenus(t);
    if (t->hWnd && GetFocus() != t->hWnd) SetFocus(t->hWnd);
    HMENU hMenu = t->bMarking ? hMenuMarked : hMenuContext;
    HMENU hPopup = hMenu ? GetSubMenu(hMenu, 0) : nullptr;
    if (!hPopup) return true;
    char szLabel[32];
    // A true result with an empty label is written as well, so the number of an earlier marking
    // does not stay in the menu.
    if (t->bMarking && MarkedNumberLabel(t, szLabel, sizeof szLabel)) {
        char szOld[64];
        if (GetMenuString(hPopup, IDM_MARKED_NUMBER, szOld, sizeof szOld, MF_BYCOMMAND) < 0)
            ErrorBox(t, GetLastError(), "Can't get muenu info ");
        else if (!SetMenuString(hPopup, IDM_MARKED_NUMBER, szLabel, MF_BYCOMMAND))
            ErrorBox(t, GetLastError(), "Can't set muenu info ");
    }
    // The chosen command goes to this terminal, as the frame would pass it on.
    if (t->hWnd) TrackPopupMenu(hPopup, t->hWnd, pt);
    return true;
}

void MouseWheel(Terminal* t, int nDelta) {
    if (bTarvik9Mode || bPraxenMode) return;
    int nLines = GetWheelScrollLines();
    int nPos = t->nViewRow;
    t->nWheelAccumulator += nDelta;
    while (t->nWheelAccumulator > 0) {
        // A positive delta moves the view towards the scrollback: with 3 lines per notch, a delta
        // of 240 takes view row 0 to -6. KsSetViewRow clamps the sum.
        nPos -= nLines;
        t->nWheelAccumulator -= 120;
    }
    while (t->nWheelAccumulator < 0) {
        nPos += nLines;
        t->nWheelAccumulator += 120;
    }
    t->nWheelAccumulator = 0;
    if (nPos != t->nViewRow) KsSetViewRow(t, nPos);
}

void MarkingAutoScroll(Terminal* t) {
    // A tick that arrives after the drag has ended cancels its own subscription and reports it.
    if (!t->bMouseCaptured) {
        if (t->hWnd) UnsubscribeTicks(t->hWnd, TICK_MOUSE);
        StringBox(t->hWnd, 61884, nullptr, MB_ICONEXCLAMATION);
        return;
    }
    if (!t->hWnd) return;
    POINT pt = GetCursorClientPos(t->hWnd);
    if (pt.y < t->rcText.top) {
        // Up to one character height above the text the view moves by a line per tick, further
        // away by a page.
        int nCode = pt.y < t->rcText.top - t->nCharHeight ? SB_PAGEUP : SB_LINEUP;
        SendMessage(t->hWnd, WM_VSCROLL, static_cast<WPARAM>(nCode), 0);
        // Tracking comes after the scroll because the cell under the point depends on the new view
        // row.
        TrackTextMarking(t, pt);
    } else if (!InStatusBar(t, pt) && pt.y > t->rcText.bottom) {
        int nCode = pt.y > t->rcClient.bottom + t->nCharHeight ? SB_PAGEDOWN : SB_LINEDOWN;
        SendMessage(t->hWnd, WM_VSCROLL, static_cast<WPARAM>(nCode), 0);
        TrackTextMarking(t, pt);
    }
}
