/*
 * Keeps the shared menus in step with the focused terminal and turns the highlighted item into a
 * line of help. UpdateTerminalMenus works from the terminal's flags and ends in
 * UpdateMarkingMenus; both do nothing without the focus, so a terminal in the background cannot
 * change menus that show another one's state. MenuSelectHelp reduces a highlighted item or popup
 * to a number in nHelpContext, and ShowMenuHelp finds the text for it and passes it to
 * SetFrameHelpText.
 */
#include "app/menu_state.h"

#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/frame.h"
#include "app/resources.h"
#include "platform/clipboard.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "serial/port_menu.h"
#include "terminal/terminal.h"

char szSelectedPort[517];
int nPortMenuGuard = 0;
char szFrameHelpText[256];

namespace {

constexpr const char* DEFAULT_HELP_TEXT = "Orvex Terminal";

void Enable(HMENU hMenu, UINT uId, UINT uState) {
    // Menus may be missing, for instance the popups that kiosk mode removes, so a null handle is
    // skipped.
    if (hMenu) EnableMenuItem(hMenu, uId, MF_BYCOMMAND | uState);
}

void Check(HMENU hMenu, UINT uId, UINT uState) {
    if (hMenu) CheckMenuItem(hMenu, uId, MF_BYCOMMAND | uState);
}

UINT GrayedUnless(bool bEnabled) {
    return bEnabled ? MF_ENABLED : MF_GRAYED;
}

bool HasFocus(const Terminal* t) {
    return t && t->hWnd && GetFocus() == t->hWnd;
}

// The request a failed item read reports in its diagnostic line: the record size and
// version of the classic menu-item request, and what was asked for.
struct MenuItemRequest {
    int cb = 48;
    unsigned fType = MF_STRING;
    unsigned fState = 0;
    unsigned wID = 0;
    int cch = 0;
    unsigned nVersion = 0x0500;
};

} // namespace

void SetFrameHelpText(const char* szText) {
    // Null empties the text. It is kept in szFrameHelpText even while the frame has no help field.
    std::snprintf(szFrameHelpText, sizeof szFrameHelpText, "%s", szText ? szText : "");
    if (nFrameHelpField >= 0) SetStatusText(&frameBar, nFrameHelpField, szFrameHelpText, SBS_USED);
}

void UpdateTerminalMenus(Terminal* t, UINT uState) {
    if (!HasFocus(t)) return;
    bool bTelnet = t->nKind == KIND_TELNET;
    bool bTelnetLost = bTelnet && !t->bTelnetOpen;
    if (!t->bServerClient) {
        // A closed Telnet connection overrides the caller's state. That makes uState look like a
        // busy terminal, which is why the abort item below tests bTelnetLost separately.
        if (bTelnetLost) uState = MF_GRAYED;
        for (UINT uId : {140u, 141u, 142u})
            Enable(hMenuTerminal, uId, uState);
        for (UINT uId : {140u, 141u})
            Enable(hMenuContext, uId, uState);
        // Abort needs a running operation on a live connection.
        Enable(hMenuTerminal, 40011, GrayedUnless(uState != MF_ENABLED && !bTelnetLost));
    } else {
        // While a client is connected to the terminal's server, uState is ignored and the file
        // commands and abort are all grayed.
        for (UINT uId : {140u, 141u, 142u, 40011u})
            Enable(hMenuTerminal, uId, MF_GRAYED);
        for (UINT uId : {140u, 141u})
            Enable(hMenuContext, uId, MF_GRAYED);
    }

    Enable(hMenuTerminal, 143, GrayedUnless(!t->bCaptureOn));
    Check(hMenuTerminal, 143, t->bCaptureOn ? MF_CHECKED : MF_UNCHECKED);
    Enable(hMenuTerminal, 144, GrayedUnless(t->bCaptureOn));

    // Port commands make sense for a serial terminal, or for a Telnet one that controls a remote
    // serial port.
    UINT uPort = GrayedUnless(!bTelnet || t->bRemoteSerial);
    for (UINT uId : {130u, 40008u, 131u})
        Enable(hMenuTerminal, uId, uPort);
    for (UINT uId : {130u, 131u})
        Enable(hMenuContext, uId, uPort);
    if (bTelnet) {
        Enable(hMenuTerminal, 40002, MF_GRAYED);
        Enable(hMenuTerminal, 40003, MF_GRAYED);
        Enable(hMenuTerminal, 210, GrayedUnless(t->bTelnetOpen));
        Enable(hMenuTerminal, 211, GrayedUnless(!t->bTelnetOpen));
    } else {
        // Listening or already connected both count as serving, so exactly one of 40002 and 40003
        // is enabled.
        bool bServing = t->bServerListening || t->bServerClient;
        Enable(hMenuTerminal, 210, MF_GRAYED);
        Enable(hMenuTerminal, 211, MF_GRAYED);
        Enable(hMenuTerminal, 40002, GrayedUnless(!bServing));
        Enable(hMenuTerminal, 40003, GrayedUnless(bServing));
    }
    UpdateMarkingMenus(t);
}

void UpdateMarkingMenus(Terminal* t) {
    if (!HasFocus(t)) return;
    // The last copied text is enough to keep these commands enabled after the marking is gone.
    UINT uMarked = GrayedUnless(t->bMarking || t->lastCopy.pText);
    for (HMENU hMenu : {hMenuTerminal, hMenuContext, hMenuMarked})
        Enable(hMenu, 160, uMarked);
    for (UINT uId : {262u, 250u, 253u, 251u, 256u, 252u, 254u, 263u})
        Enable(hTerminalPopups[3], uId, uMarked);
    // Pasting is held back during a file operation even if the clipboard has text.
    UINT uPaste = GrayedUnless(ClipboardHasText() && !(t->nEngineFlags & ENGINE_FILE_OPERATION));
    for (HMENU hMenu : {hMenuTerminal, hMenuContext, hMenuMarked})
        Enable(hMenu, 161, uPaste);
}

void MenuSelectHelp(UINT uFlags, UINT uItem, HMENU hMenu) {
    // For a popup uItem is a position in hMenu and not a command id, so the popup is identified by
    // its handle.
    HMENU hPopup = (uFlags & MF_POPUP) ? GetSubMenu(hMenu, static_cast<int>(uItem)) : nullptr;
    // By Win32 convention a null menu with flags 0xFFFF means that the menu was closed.
    if (!hMenu && uFlags == 0xFFFF) {
        nPortMenuGuard = 0;
        nHelpContext = 0;
        ShowMenuHelp(0);
        return;
    }
    if (!(uFlags & MF_SYSMENU)) {
        if (!hPopup) {
            nHelpContext = static_cast<int>(uItem);
        } else if (hPopup == hTerminalPopups[0] || hPopup == hFramePopups[0]) {
            // The guard limits the refresh to once per menu session, however often the highlight
            // returns to this popup. In kiosk mode the COM items are grayed instead of refreshed.
            if (nPortMenuGuard == 0) {
                nPortMenuGuard = 1;
                if (bKioskMode) {
                    for (UINT uId = 101; uId <= 109; ++uId) {
                        Enable(hTerminalPopups[0], uId, MF_GRAYED);
                        Enable(hFramePopups[0], uId, MF_GRAYED);
                    }
                } else {
                    UpdatePortMenu(hFramePopups[0], hTerminalPopups[0]);
                }
            }
            nHelpContext = 99;
        } else {
            struct {
                HMENU hPopup;
                int nContext;
            } const popups[] = {{hTerminalPopups[1], 139}, {hTerminalPopups[2], 129},
                                {hTerminalPopups[3], 162}, {hTerminalPopups[4], 299},
                                {hTerminalPopups[5], 309}, {hFramePopups[1], 309}};
            // A popup not in the table leaves both the guard and the help number as they were.
            for (const auto& p : popups) {
                if (p.hPopup && p.hPopup == hPopup) {
                    nPortMenuGuard = 0;
                    nHelpContext = p.nContext;
                    break;
                }
            }
        }
    } else {
        nPortMenuGuard = 0;
        nHelpContext = hPopup ? 1 : static_cast<int>(uItem);
    }
    // An id of 0 leaves the previous text standing.
    if (nHelpContext != 0) ShowMenuHelp(nHelpContext);
}

void ShowMenuHelp(int nId) {
    if (nId == -1) return;
    char szText[256];
    // With a dynamic port menu these ids have no fixed meaning, so the help is string 40019 with
    // the item's current port name appended, cut to fit the buffer.
    if (bDynamicPortMenu && nId >= 101 && nId <= 109) {
        char szName[80];
        if (PortNameOfMenuItem(nId, szName, sizeof szName)) {
            LoadLocalizedString(40019, szText, sizeof szText);
            std::strncat(szText, szName, sizeof szText - std::strlen(szText) - 1);
        } else {
            std::strcpy(szText, DEFAULT_HELP_TEXT);
        }
    } else if (nId < 0 || LoadLocalizedString(static_cast<UINT>(nId), szText, 255) == 0) {
        std::strcpy(szText, DEFAULT_HELP_TEXT);
    }
    SetFrameHelpText(szText);
}

int PortNameOfMenuItem(int nId, char* szBuf, std::size_t cbBuf) {
    if (cbBuf == 0) return 0;
    szBuf[0] = 0;
    const char* szSource = nullptr;
    char szItem[256];
    if (nId == 40016) {
        szSource = szDefaultModemPort;
    } else if (nId == 40017) {
        szSource = szSelectedPort;
    } else {
        MenuItemRequest req;
        req.wID = static_cast<unsigned>(nId);
        req.cch = static_cast<int>(sizeof szItem);
        if (GetMenuString(hTerminalPopups[0], static_cast<UINT>(nId), szItem, req.cch,
                          MF_BYCOMMAND) < 0) {
            // The menu layer keeps no system error for a missing item, so the request
            // itself is what the box can tell.
            char szText[512];
            std::snprintf(szText, sizeof szText,
                          "cb=%d, fType=0x%08x, fState=0x%08x\nwID=%x, cch=%d\nWINVER=%x, "
                          "data='%s'",
                          req.cb, req.fType, req.fState, req.wID, req.cch, req.nVersion, szItem);
            MessageBox(nullptr, szText, nullptr, MB_ICONEXCLAMATION);
            return 0;
        }
        // The length counted from '&' covers the rest and its terminating null: for "&COM1" five
        // bytes move, giving "COM1".
        if (char* p = std::strchr(szItem, '&')) std::memmove(p, p + 1, std::strlen(p));
        szSource = szItem;
    }
    std::snprintf(szBuf, cbBuf, "%s", szSource);
    return szBuf[0] != 0;
}
