/*
 * Keeps each menu as a heap object whose address is its handle, with g_menus listing those alive,
 * so that public calls can test a handle before following it. A table or insertions fill the
 * items, and FindItem and FindOwner locate them for the state, text and delete calls. For display,
 * RealizeFrameMenu and TrackPopupMenu turn items into Qt actions through FillQMenu and MakeAction,
 * whose signals return to the owner window as messages. A change to an entry of the bar itself
 * shows only after DrawMenuBar or SetFrameMenu.
 */
#include "platform/menu.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/window_internal.h"

// The program's menus are plain data; Qt menus are made from them whenever they are shown,
// so the data is always the truth and state changes need no bookkeeping on the Qt side.
struct MenuItem {
    UINT uId = 0;
    std::string sText;
    UINT uState = 0; // MF_GRAYED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
    // Owned by this item, but a copied item shares it and no destructor frees it; DestroyMenu and
    // DeleteMenu do.
    HMENU hPopup = nullptr;
};

struct KsMenuTag {
    std::vector<MenuItem> items;
};

// Popups are listed here as well as root menus: NewMenu adds a handle and DestroyMenu takes it
// out.
static std::set<HMENU> g_menus;

static HMENU NewMenu() {
    auto* m = new KsMenuTag;
    g_menus.insert(m);
    return m;
}

// Entry k of the stack is the menu that takes items of level k. For levels 0 (popup), 1, 1
// (popup), 2, 0 the stack grows to two menus, then three, and the last line cuts it back to the
// root.
HMENU CreateMenuFromTable(const MenuItemDef* pItems, int nCount) {
    HMENU hRoot = NewMenu();
    std::vector<HMENU> stack{hRoot};
    for (int i = 0; i < nCount; ++i) {
        const MenuItemDef& d = pItems[i];
        // A level is valid only directly below an open popup: after a plain level 0 item the stack
        // holds one menu, so level 1 fails. Each popup made so far already hangs in the tree, so
        // destroying the root frees them all.
        if (d.nLevel < 0 || d.nLevel >= static_cast<int>(stack.size())) {
            DestroyMenu(hRoot);
            return nullptr;
        }
        // Closes the popups deeper than this line, leaving its own menu on top.
        stack.resize(static_cast<std::size_t>(d.nLevel) + 1);
        MenuItem item;
        item.uId = d.uId;
        item.sText = d.szText ? d.szText : "";
        item.uState = d.uFlags & (MF_GRAYED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
        if (d.uFlags & MF_POPUP) item.hPopup = NewMenu();
        stack.back()->items.push_back(item);
        if (item.hPopup) stack.push_back(item.hPopup);
    }
    return hRoot;
}

// Frees the popups below before the menu itself. A handle that is not listed is ignored, null
// included.
void DestroyMenu(HMENU hMenu) {
    if (!g_menus.count(hMenu)) return;
    for (MenuItem& item : hMenu->items)
        if (item.hPopup) DestroyMenu(item.hPopup);
    g_menus.erase(hMenu);
    delete hMenu;
}

bool IsMenu(HMENU hMenu) {
    return g_menus.count(hMenu) != 0;
}

// A position counts in this menu alone; a command id is searched depth first and the first match
// wins. Popups and separators never match by id. The pointer leads into the items vector, so an
// insertion or deletion in that menu ends its use.
static MenuItem* FindItem(HMENU hMenu, UINT uItem, UINT uFlags) {
    if (!IsMenu(hMenu)) return nullptr;
    if (uFlags & MF_BYPOSITION) return uItem < hMenu->items.size() ? &hMenu->items[uItem] : nullptr;
    for (MenuItem& item : hMenu->items) {
        if (item.hPopup) {
            if (MenuItem* p = FindItem(item.hPopup, uItem, uFlags)) return p;
        } else if (!(item.uState & MF_SEPARATOR) && item.uId == uItem) {
            return &item;
        }
    }
    return nullptr;
}

// The menu that holds an item addressed by command, with the item's position in it.
static HMENU FindOwner(HMENU hMenu, UINT uItem, std::size_t* pnPos) {
    // Walks in the same order as FindItem, so both settle on the same item when an id occurs
    // twice. The caller must have checked the handle.
    for (std::size_t i = 0; i < hMenu->items.size(); ++i) {
        MenuItem& item = hMenu->items[i];
        if (item.hPopup) {
            if (HMENU h = FindOwner(item.hPopup, uItem, pnPos)) return h;
        } else if (!(item.uState & MF_SEPARATOR) && item.uId == uItem) {
            *pnPos = i;
            return hMenu;
        }
    }
    return nullptr;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
    if (!IsMenu(hMenu) || nPos < 0 || nPos >= static_cast<int>(hMenu->items.size())) return nullptr;
    // An item that is not a popup gives null too.
    return hMenu->items[static_cast<std::size_t>(nPos)].hPopup;
}

int GetMenuItemCount(HMENU hMenu) {
    return IsMenu(hMenu) ? static_cast<int>(hMenu->items.size()) : -1;
}

int GetMenuItemID(HMENU hMenu, int nPos) {
    if (!IsMenu(hMenu) || nPos < 0 || nPos >= static_cast<int>(hMenu->items.size())) return -1;
    const MenuItem& item = hMenu->items[static_cast<std::size_t>(nPos)];
    if (item.hPopup) return -1;
    return (item.uState & MF_SEPARATOR) ? 0 : static_cast<int>(item.uId);
}

// uFlags carries both the way of addressing and the new state. With state 0x0009 (checked, grayed)
// and MF_ENABLED, the result is 0x0001 and the state becomes 0x0008: the check mark is untouched.
int EnableMenuItem(HMENU hMenu, UINT uItem, UINT uFlags) {
    MenuItem* p = FindItem(hMenu, uItem, uFlags);
    if (!p) return -1;
    int nOld = static_cast<int>(p->uState & (MF_GRAYED | MF_DISABLED));
    p->uState = (p->uState & ~(MF_GRAYED | MF_DISABLED)) | (uFlags & (MF_GRAYED | MF_DISABLED));
    return nOld;
}

// Works like EnableMenuItem but replaces the check bit alone, so graying survives.
int CheckMenuItem(HMENU hMenu, UINT uItem, UINT uFlags) {
    MenuItem* p = FindItem(hMenu, uItem, uFlags);
    if (!p) return -1;
    int nOld = static_cast<int>(p->uState & MF_CHECKED);
    p->uState = (p->uState & ~MF_CHECKED) | (uFlags & MF_CHECKED);
    return nOld;
}

int GetMenuState(HMENU hMenu, UINT uItem, UINT uFlags) {
    MenuItem* p = FindItem(hMenu, uItem, uFlags);
    // An enabled, unchecked item has state 0, which is why a missing one needs -1.
    return p ? static_cast<int>(p->uState) : -1;
}

// By command only plain items can be deleted, since FindOwner steps into popups without matching
// them; a popup has to be addressed by position.
bool DeleteMenu(HMENU hMenu, UINT uItem, UINT uFlags) {
    if (!IsMenu(hMenu)) return false;
    HMENU hOwner = hMenu;
    std::size_t nPos = uItem;
    if (!(uFlags & MF_BYPOSITION)) {
        hOwner = FindOwner(hMenu, uItem, &nPos);
        if (!hOwner) return false;
    } else if (nPos >= hMenu->items.size()) {
        return false;
    }
    // The popup has to go first: erasing the item drops the handle that leads to it.
    if (HMENU hPopup = hOwner->items[nPos].hPopup) DestroyMenu(hPopup);
    hOwner->items.erase(hOwner->items.begin() + static_cast<std::ptrdiff_t>(nPos));
    return true;
}

// uPosition is a position or, without MF_BYPOSITION, the id of the item to insert before, which
// may lie in a popup further down.
bool InsertMenuItem(HMENU hMenu, UINT uPosition, UINT uFlags, UINT uId, const char* szText) {
    HMENU hOwner = hMenu;
    std::size_t nPos = uPosition;
    if (!IsMenu(hMenu)) return false;
    if (!(uFlags & MF_BYPOSITION)) {
        hOwner = FindOwner(hMenu, uPosition, &nPos);
        if (!hOwner) return false;
    }
    // A position past the end appends: with 3 items, 10 becomes 3.
    nPos = std::min(nPos, hOwner->items.size());
    MenuItem item;
    item.uId = uId;
    item.sText = szText ? szText : "";
    // MF_POPUP is left out because an item made here has no popup behind it.
    item.uState = uFlags & (MF_GRAYED | MF_CHECKED | MF_SEPARATOR);
    hOwner->items.insert(hOwner->items.begin() + static_cast<std::ptrdiff_t>(nPos), item);
    return true;
}

bool AppendMenuItem(HMENU hMenu, UINT uFlags, UINT uId, const char* szText) {
    if (!IsMenu(hMenu)) return false;
    // MF_BYPOSITION is forced, or the item count would be searched for as a command id.
    return InsertMenuItem(hMenu, static_cast<UINT>(hMenu->items.size()), uFlags | MF_BYPOSITION,
                          uId, szText);
}

// Lengths are in bytes without the ending zero. With "&File" and cchMax 4 the buffer gets "&Fi"
// and the result is 3; with cchMax 0 nothing is written and the result is the full length, 5.
int GetMenuString(HMENU hMenu, UINT uItem, char* szBuf, int cchMax, UINT uFlags) {
    MenuItem* p = FindItem(hMenu, uItem, uFlags);
    // Done before the item is checked, so a missing item still leaves an empty string.
    if (cchMax > 0) szBuf[0] = 0;
    if (!p) return -1;
    if (cchMax <= 0) return static_cast<int>(p->sText.size());
    int n = std::min(static_cast<int>(p->sText.size()), cchMax - 1);
    std::memcpy(szBuf, p->sText.data(), static_cast<std::size_t>(n));
    szBuf[n] = 0;
    return n;
}

bool SetMenuString(HMENU hMenu, UINT uItem, const char* szText, UINT uFlags) {
    MenuItem* p = FindItem(hMenu, uItem, uFlags);
    if (!p) return false;
    p->sText = szText ? szText : "";
    return true;
}

namespace {

// WM_MENUSELECT: wParam = item (or position of a popup) | flags << 16, lParam = menu.
void SendMenuSelect(HWND hOwner, UINT uItem, UINT uFlags, HMENU hMenu) {
    // Qt signals may arrive after the owner window has gone.
    if (!FindWindowRecord(hOwner)) return;
    // A popup at position 2 gives 2 | 0x0010 << 16 = 0x00100002.
    SendMessage(hOwner, WM_MENUSELECT, (uItem & 0xFFFF) | (static_cast<WPARAM>(uFlags) << 16),
                reinterpret_cast<LPARAM>(hMenu));
}

void FillQMenu(QMenu* pMenu, HMENU hMenu, HWND hOwner);

// The connected lambdas hold ids, handles and positions by value, never the item reference, which
// a later change of the vector could leave dangling.
QAction* MakeAction(QMenu* pParent, HMENU hMenu, std::size_t nPos, HWND hOwner) {
    const MenuItem& item = hMenu->items[nPos];
    if (item.uState & MF_SEPARATOR) return pParent->addSeparator();
    if (item.hPopup) {
        HMENU hPopup = item.hPopup;
        auto* pSub = pParent->addMenu(QString::fromUtf8(item.sText.c_str()));
        // A submenu starts empty and is filled each time it is about to open, so it shows the
        // states of that moment.
        QObject::connect(pSub, &QMenu::aboutToShow, pSub,
                         [pSub, hPopup, hOwner] { FillQMenu(pSub, hPopup, hOwner); });
        QAction* a = pSub->menuAction();
        QObject::connect(a, &QAction::hovered, a, [hOwner, nPos, hMenu] {
            // A popup reports its position in the menu that holds it, whereas a plain item reports
            // its command id.
            SendMenuSelect(hOwner, static_cast<UINT>(nPos), MF_POPUP, hMenu);
        });
        a->setEnabled(!(item.uState & MF_GRAYED));
        return a;
    }
    QAction* a = pParent->addAction(QString::fromUtf8(item.sText.c_str()));
    a->setEnabled(!(item.uState & (MF_GRAYED | MF_DISABLED)));
    a->setCheckable(item.uState & MF_CHECKED);
    a->setChecked(item.uState & MF_CHECKED);
    UINT uId = item.uId;
    QObject::connect(a, &QAction::triggered, a, [hOwner, uId] {
        // Posted rather than sent, so the command is not handled inside Qt's signal.
        if (FindWindowRecord(hOwner)) PostMessage(hOwner, WM_COMMAND, uId, 0);
    });
    QObject::connect(a, &QAction::hovered, a,
                     [hOwner, uId, hMenu] { SendMenuSelect(hOwner, uId, 0, hMenu); });
    return a;
}

// The window menu of an MDI frame ends with its children in creation order, the active one
// checked; choosing one activates it.
void AddWindowList(QMenu* pMenu, HMENU hMenu, HWND hOwner) {
    Window* pFrame = FindWindowRecord(hOwner);
    Window* pClient = pFrame ? FindWindowRecord(pFrame->hMdiClient) : nullptr;
    // Only the menu that the MDI client names as its window menu gets the list; others leave here
    // unchanged.
    if (!pClient || !pClient->mdi || pClient->hWindowMenu != hMenu) return;
    QMdiArea* pMdi = pClient->mdi;
    const QList<QMdiSubWindow*> children = pMdi->subWindowList();
    if (children.isEmpty()) return;
    pMenu->addSeparator();
    for (qsizetype i = 0; i < children.size(); ++i) {
        // The child may close before its entry is chosen, so the pointer has to turn null by
        // itself.
        QPointer<QMdiSubWindow> pChild = children[i];
        // Only single digits become access keys: the first child shows as "&1 ", the tenth as "10
        // ".
        QString sNumber =
            i < 9 ? QStringLiteral("&%1 ").arg(i + 1) : QStringLiteral("%1 ").arg(i + 1);
        QAction* a = pMenu->addAction(sNumber + pChild->windowTitle());
        a->setCheckable(true);
        a->setChecked(pChild == pMdi->activeSubWindow());
        QObject::connect(a, &QAction::triggered, a, [pChild, pMdi = QPointer<QMdiArea>(pMdi)] {
            if (!pChild || !pMdi) return;
            if (pChild->isMinimized()) pChild->showNormal();
            pMdi->setActiveSubWindow(pChild);
        });
    }
}

void FillQMenu(QMenu* pMenu, HMENU hMenu, HWND hOwner) {
    // Clearing comes before the check, so a destroyed menu shows up empty instead of with old
    // entries.
    pMenu->clear();
    if (!IsMenu(hMenu)) return;
    for (std::size_t i = 0; i < hMenu->items.size(); ++i)
        MakeAction(pMenu, hMenu, i, hOwner);
    AddWindowList(pMenu, hMenu, hOwner);
}

} // namespace

// Builds the bar anew from the window's menu. Titles and graying of the bar are fixed here until
// the next call, while the popups refresh themselves on opening.
void RealizeFrameMenu(HWND hFrame) {
    Window* w = FindWindowRecord(hFrame);
    if (!w || !w->main) return;
    QMenuBar* pBar = w->main->menuBar();
    pBar->clear();
    HMENU hMenu = w->hMenu;
    if (!IsMenu(hMenu)) return;
    for (std::size_t i = 0; i < hMenu->items.size(); ++i) {
        const MenuItem& item = hMenu->items[i];
        if (!item.hPopup) {
            QAction* a = pBar->addAction(QString::fromUtf8(item.sText.c_str()));
            UINT uId = item.uId;
            QObject::connect(a, &QAction::triggered, a, [hFrame, uId] {
                if (FindWindowRecord(hFrame)) PostMessage(hFrame, WM_COMMAND, uId, 0);
            });
            continue;
        }
        HMENU hPopup = item.hPopup;
        auto* pMenu = pBar->addMenu(QString::fromUtf8(item.sText.c_str()));
        pMenu->menuAction()->setEnabled(!(item.uState & MF_GRAYED));
        FillQMenu(pMenu, hPopup, hFrame);
        QObject::connect(pMenu, &QMenu::aboutToShow, pMenu, [pMenu, hPopup, hFrame, hMenu, i] {
            // The owner is told first, so item states it sets while handling the message are seen
            // by the refill that follows.
            SendMenuSelect(hFrame, static_cast<UINT>(i), MF_POPUP, hMenu);
            FillQMenu(pMenu, hPopup, hFrame);
        });
        // Flags of 0xFFFF with a null menu are the classic sign that the menu has closed.
        QObject::connect(pMenu, &QMenu::aboutToHide, pMenu,
                         [hFrame] { SendMenuSelect(hFrame, 0xFFFF, 0xFFFF, nullptr); });
    }
}

void SetFrameMenu(HWND hFrame, HMENU hMenu) {
    Window* w = FindWindowRecord(hFrame);
    if (!w) return;
    // The menu replaced here is not destroyed; whoever created it still has to do that.
    w->hMenu = hMenu;
    RealizeFrameMenu(hFrame);
}

HMENU GetFrameMenu(HWND hFrame) {
    Window* w = FindWindowRecord(hFrame);
    return w ? w->hMenu : nullptr;
}

void DrawMenuBar(HWND hFrame) {
    RealizeFrameMenu(hFrame);
}

void TrackPopupMenu(HMENU hPopup, HWND hOwner, POINT ptClient) {
    Window* w = FindWindowRecord(hOwner);
    if (!w || !w->client || !IsMenu(hPopup)) return;
    // The Qt menu lives on the stack, which works because exec returns only once it has closed; a
    // choice reaches the owner through the action's posted command.
    QMenu menu;
    FillQMenu(&menu, hPopup, hOwner);
    menu.exec(w->client->mapToGlobal(QPoint(ptClient.x, ptClient.y)));
}
