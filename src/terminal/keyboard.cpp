/*
 * Turns key messages into bytes for the target or into local actions. A message first passes
 * through a table chosen by message type and modifiers, which fills a KeyResult or switches
 * colours, the key state or a break directly. KsKeyInputWith then carries out the scroll, sends
 * the bytes and reports whether the key was consumed. Typed keys and the control character
 * commands share SendKeyBytes, so both are held back under the same conditions. The global Tarvik9
 * and Praxen flags are read at each key, so a mode change takes effect with the next one.
 */
#include "terminal/keyboard.h"

#include <cstring>

#include "app/app.h"
#include "app/timers.h"
#include "kiosk/key_switch.h"
#include "net/net_socket.h"
#include "platform/window.h"
#include "serial/transmit.h"
#include "target/error_codes.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal_services.h"

namespace {

// What one key does: bytes to send (at most 4), a scroll message, or nothing.
struct KeyResult {
    // True from the start, so a key that a table accepts without giving it an action is swallowed;
    // the branches that want default processing clear it.
    bool bConsumed = true;
    // Four bytes and a terminator. An empty string means nothing to send, so a zero byte cannot be
    // sent this way.
    char szSend[5] = {};
    UINT uScrollMsg = 0;
    int nScrollCode = 0;
};

void Send(KeyResult* r, const char* szBytes) {
    // Copies at most four bytes, which leaves the fifth at the zero it was initialised with.
    std::strncpy(r->szSend, szBytes, 4);
}
void Scroll(KeyResult* r, UINT uMsg, int nCode) {
    r->uScrollMsg = uMsg;
    r->nScrollCode = nCode;
}

bool IsMOnly() {
    return bTarvik9Mode && !bPraxenMode;
}

// To repaint is to invalidate the whole window with erasing.
void Repaint(Terminal* t) {
    if (t->hWnd) InvalidateRect(t->hWnd, nullptr, true);
}

// The scheme switches; each leaves at most one of green, grey and amber on.
void ToggleGreen(Terminal* t) {
    // Inverse is dropped only when coming from another scheme. Switching green on from no scheme,
    // or off again, keeps it.
    if (t->bSchemeAmber || t->bSchemeGrey) t->bSchemeInverse = false;
    t->bSchemeGreen = !t->bSchemeGreen;
    t->bSchemeAmber = t->bSchemeGrey = false;
    Repaint(t);
}
void ToggleGrey(Terminal* t) {
    if (t->bSchemeAmber || t->bSchemeGreen) t->bSchemeInverse = false;
    t->bSchemeGrey = !t->bSchemeGrey;
    t->bSchemeGreen = t->bSchemeAmber = false;
    Repaint(t);
}
void ToggleAmber(Terminal* t) {
    if (t->bSchemeGreen || t->bSchemeGrey) t->bSchemeInverse = false;
    t->bSchemeAmber = !t->bSchemeAmber;
    t->bSchemeGreen = t->bSchemeGrey = false;
    Repaint(t);
}
// Sets a scheme instead of toggling it: pressing the same key again leaves the scheme on and only
// clears inverse.
void SchemeAlone(Terminal* t, bool bGreen, bool bGrey, bool bAmber) {
    t->bSchemeGreen = bGreen;
    t->bSchemeGrey = bGrey;
    t->bSchemeAmber = bAmber;
    t->bSchemeInverse = false;
    Repaint(t);
}

// Ctrl+Break on a serial terminal (a remote serial port too): the break lasts until the
// second following tick.
void StartBreak(Terminal* t) {
    // A plain Telnet link has no serial line to break, and no break is started while hPortStateDlg
    // is set.
    if ((t->nKind == KIND_TELNET && !t->bRemoteSerial) || t->hPortStateDlg) return;
    if (terminalServices.pfnSetBreak) terminalServices.pfnSetBreak(t);
    t->bBreak = true;
    if (t->hWnd) SubscribeTicks(t->hWnd, TICK_BREAK, 1);
}

void ShiftKey(int nKey, KeyResult* r) {
    switch (nKey) {
    case VK_CANCEL: Send(r, "\x03"); break;
    case VK_PRIOR: Scroll(r, WM_VSCROLL, SB_PAGEUP); break;
    case VK_NEXT: Scroll(r, WM_VSCROLL, SB_PAGEDOWN); break;
    case VK_HOME:
        // Outside Tarvik9 mode Shift+Home does nothing but is still consumed.
        if (bTarvik9Mode) Scroll(r, WM_VSCROLL, SB_TOP);
        break;
    case VK_END: Scroll(r, WM_VSCROLL, SB_BOTTOM); break;
    case VK_UP: Scroll(r, WM_VSCROLL, SB_LINEUP); break;
    case VK_DOWN: Scroll(r, WM_VSCROLL, SB_LINEDOWN); break;
    case VK_LEFT: Scroll(r, WM_HSCROLL, SB_LINELEFT); break;
    case VK_RIGHT: Scroll(r, WM_HSCROLL, SB_LINERIGHT); break;
    case VK_INSERT:
    // Left to default processing, as are the Ctrl combinations below that clear bConsumed.
    case VK_DELETE: r->bConsumed = false; break;
    default: break;
    }
}

void CtrlKey(Terminal* t, int nKey, KeyResult* r) {
    switch (nKey) {
    case VK_CANCEL: StartBreak(t); break;
    case VK_PRIOR:
        if (IsMOnly())
            Send(r, "\xC1");
        else
            r->bConsumed = false;
        break;
    case VK_NEXT:
        if (IsMOnly())
            Send(r, "\xC0");
        else
            r->bConsumed = false;
        break;
    case VK_HOME: Send(r, "\x18R"); break;
    case VK_END:
        // The literal is split because C is a hexadecimal digit: written together, the escape
        // would run on as \x18C. The same holds for the E and D sequences below, but not for R, S,
        // Q or W.
        Send(r, "\x18"
                "C");
        break;
    case VK_LEFT: Send(r, "\x01"); break;
    case VK_RIGHT: Send(r, "\x06"); break;
    case VK_UP:
    case VK_DOWN: r->bConsumed = false; break;
    case VK_INSERT:
        Send(r, "\x1B"
                "E");
        break;
    case VK_DELETE: Send(r, "\x1BR"); break;
    case VK_F1: {
        if (!IsMOnly()) break;
        // Any result other than 1 counts as off, so leaving the dialog that way also switches off
        // a key that was on, and sends the off byte.
        bool bOn = RunKeySwitchDialog(t) == 1;
        t->bKeyOn = bOn;
        Send(r, bOn ? "\xB0" : "\xCF");
        Repaint(t);
        break;
    }
    case VK_F2:
        // Switches off without asking, with the same byte and repaint as the dialog's off result.
        if (!IsMOnly()) break;
        t->bKeyOn = false;
        Send(r, "\xCF");
        Repaint(t);
        break;
    case VK_F9:
        if (bTarvik9Mode) ToggleGreen(t);
        break;
    case VK_F11:
        if (bTarvik9Mode) ToggleGrey(t);
        break;
    default: break;
    }
}

void PlainKey(Terminal* t, int nKey, KeyResult* r) {
    // The arrows and End look at Tarvik9 without Praxen, whereas Page Up and Page Down below look
    // at Tarvik9 alone and so keep their bytes when Praxen is on too.
    bool bM = IsMOnly();
    switch (nKey) {
    case VK_UP: Send(r, bM ? "\x81" : "\x0B"); break;
    case VK_DOWN: Send(r, bM ? "\x82" : "\x16"); break;
    case VK_LEFT: Send(r, bM ? "\x83" : "\x08"); break;
    case VK_RIGHT: Send(r, bM ? "\x84" : "\x0C"); break;
    case VK_END:
        Send(r, bM ? "\x8D"
                   : "\x18"
                     "D");
        break;
    case VK_HOME: Send(r, "\x18S"); break;
    case VK_INSERT: Send(r, "\x1BQ"); break;
    case VK_DELETE: Send(r, "\x1BW"); break;
    case VK_PRIOR: Send(r, bTarvik9Mode ? "+\r" : "\x12"); break;
    case VK_NEXT: Send(r, bTarvik9Mode ? "-\r" : "\x03"); break;
    case VK_CANCEL: break;
    default:
        // Function keys reach this table only in Tarvik9 mode.
        if (bPraxenMode) {
            // With Praxen on, F9 and F11 only choose a colour scheme; the other function keys are
            // consumed without sending anything.
            if (nKey == VK_F9) SchemeAlone(t, true, false, false);
            if (nKey == VK_F11) SchemeAlone(t, false, true, false);
            break;
        }
        switch (nKey) {
        // The codes have gaps, for example between F2 (B2) and F3 (B4), so they cannot be
        // calculated from the key number.
        case VK_F1: Send(r, "\xB1"); break;
        case VK_F1 + 1: Send(r, "\xB2"); break;
        case VK_F1 + 2: Send(r, "\xB4"); break;
        case VK_F1 + 3: Send(r, "\xB5"); break;
        case VK_F1 + 4: Send(r, "\xB6"); break;
        case VK_F1 + 5: Send(r, "\xB7"); break;
        case VK_F1 + 6: Send(r, "\xB8"); break;
        case VK_F1 + 7: Send(r, "\xBA"); break;
        case VK_F9: Send(r, "\xBE"); break;
        case VK_F11: Send(r, "\xC2"); break;
        case VK_F12: Send(r, "\xC3"); break;
        default: break;
        }
        break;
    }
}

bool IsConsidered(int nKey, KeyModifiers m) {
    switch (nKey) {
    case VK_CANCEL:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_INSERT:
    // With both Shift and Ctrl held, these keys go to default processing.
    case VK_DELETE: return !(m.bShift && m.bCtrl);
    default: break;
    }
    // F10 is left out because Windows reports it as WM_SYSKEYDOWN, which SysKeyDown handles.
    bool bFunction = nKey >= VK_F1 && nKey <= VK_F12 && nKey != VK_F10;
    if (!bFunction || !bTarvik9Mode) return false;
    if (!m.bShift && !m.bCtrl) return true;
    // With Ctrl only the function keys that CtrlKey has an action for pass; F1 and F2 drop out
    // when Praxen is on.
    return m.bCtrl &&
           (nKey == VK_F9 || nKey == VK_F11 || (!bPraxenMode && (nKey == VK_F1 || nKey == VK_F2)));
}

void KeyDown(Terminal* t, int nKey, KeyModifiers m, KeyResult* r) {
    if (!IsConsidered(nKey, m)) {
        r->bConsumed = false;
        return;
    }
    if (m.bShift)
        ShiftKey(nKey, r);
    else if (m.bCtrl)
        CtrlKey(t, nKey, r);
    else
        PlainKey(t, nKey, r);
}

void Character(int nChar, KeyResult* r) {
    switch (nChar) {
    case 0x08: Send(r, bBackspaceIsBel ? "\x07" : "\x08"); break;
    // German umlauts become two ASCII letters, and sharp s (DF) becomes a tilde. Other characters
    // go out as their single Windows-1252 byte.
    case 0xC4: Send(r, "Ae"); break;
    case 0xD6: Send(r, "Oe"); break;
    case 0xDC: Send(r, "Ue"); break;
    case 0xDF: Send(r, "~"); break;
    case 0xE4: Send(r, "ae"); break;
    case 0xF6: Send(r, "oe"); break;
    case 0xFC: Send(r, "ue"); break;
    default: r->szSend[0] = static_cast<char>(nChar); break;
    }
}

// Praxen mode only; consumed only when it acts.
void SysKeyDown(Terminal* t, int nKey, KeyModifiers m, KeyResult* r) {
    r->bConsumed = false;
    if (!bPraxenMode) return;
    if (m.bCtrl && !m.bShift && nKey == VK_F10) {
        ToggleAmber(t);
    } else if (m.bAlt && !m.bShift && !m.bCtrl &&
               (nKey == VK_F9 || nKey == VK_F10 || nKey == VK_F11)) {
        t->bSchemeInverse = !t->bSchemeInverse;
        Repaint(t);
    } else if (!m.bAlt && !m.bShift && !m.bCtrl && nKey == VK_F10) {
        SchemeAlone(t, false, false, true);
    } else {
        // Leaves bConsumed false, so system keys such as Alt+F4 keep their usual effect.
        return;
    }
    r->bConsumed = true;
}

// Keystrokes go out only while the engine is idle and the link is up; otherwise they
// are dropped.
void SendKeyBytes(Terminal* t, const char* szBytes) {
    // ENGINE_DISPLAY is the one flag that may be set while typing; any other drops the keystroke
    // without a message.
    if (t->nEngineFlags & ~ENGINE_DISPLAY) return;
    if (t->nKind == KIND_TELNET && t->netTelnet.nState != NET_STATE_CONNECTED) return;
    if (!KsSendData(t, szBytes, 0)) PostTerminalError(t, 1, 2);
}

} // namespace

int KsKeyInputWith(Terminal* t, int nKey, UINT uMsg, KeyModifiers mods) {
    KeyResult r;
    switch (uMsg) {
    case WM_KEYDOWN: KeyDown(t, nKey, mods, &r); break;
    // Only the low byte is looked at, which keeps the character within Windows-1252.
    case WM_CHAR: Character(nKey & 0xFF, &r); break;
    case WM_SYSKEYDOWN: SysKeyDown(t, nKey, mods, &r); break;
    default: return 0;
    }
    // What the window procedure does with the scroll message, also for a windowless terminal.
    if (r.uScrollMsg) KsHandleScroll(t, r.uScrollMsg, static_cast<WPARAM>(r.nScrollCode));
    if (r.szSend[0]) SendKeyBytes(t, r.szSend);
    return r.bConsumed ? 1 : 0;
}

int KsKeyInput(Terminal* t, int nKey, UINT uMsg) {
    KeyModifiers m{IsKeyDown(VK_SHIFT), IsKeyDown(VK_CONTROL), IsKeyDown(VK_MENU)};
    return KsKeyInputWith(t, nKey, uMsg, m);
}

// The result tells whether the id belongs to this menu, not whether anything was sent: a dropped
// character still returns true.
bool KsControlCharCommand(Terminal* t, int nId) {
    switch (nId) {
    case CMD_SEND_CTRL_C: SendKeyBytes(t, "\x03"); return true;
    case CMD_SEND_CTRL_Z: SendKeyBytes(t, "\x1A"); return true;
    case CMD_SEND_CTRL_X: SendKeyBytes(t, "\x18"); return true;
    case CMD_SEND_ESC: SendKeyBytes(t, "\x1B"); return true;
    case CMD_SEND_BREAK:
        if (t->nKind != KIND_TELNET || t->bRemoteSerial) {
            // Tested here as well as in StartBreak, because plain Telnet has its own form of break
            // in the next branch.
            StartBreak(t);
        } else if (!(t->nEngineFlags & ~ENGINE_DISPLAY) &&
                   t->netTelnet.nState == NET_STATE_CONNECTED) {
            // An array without terminator, hence the explicit length 2. This path bypasses
            // SendKeyBytes, so the idle and connected conditions are repeated above.
            static const char kIacBrk[] = {'\xFF', '\xF3'};
            if (!KsSendTelnetCommand(t, kIacBrk, 2)) PostTerminalError(t, 1, 2);
        }
        return true;
    default: return false;
    }
}
