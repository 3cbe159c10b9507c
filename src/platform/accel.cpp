/*
 * Turns accelerator entries into Qt shortcuts on a frame's main window that send WM_COMMAND when
 * pressed. A table is converted completely when it is created and registered in g_tables, which
 * lets the later calls recognise handles that are unknown or already destroyed. Installing copies
 * the keys into shortcuts owned by the main window, so these keep working after the table is
 * destroyed.
 */
#include "platform/accel.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QShortcut>

#include <cerrno>
#include <set>
#include <vector>

#include "platform/menu.h"
#include "platform/system.h"
#include "platform/window_internal.h"

struct KsAccelTag {
    std::vector<std::pair<QKeySequence, WORD>> keys;
};

namespace {

std::set<HACCEL> g_tables;
const char* const kShortcutName = "ks_accelerator";

// The Qt key combination of one entry, or an empty sequence when it has none.
QKeySequence SequenceOf(const ACCEL& a) {
    int nKey = 0;
    Qt::KeyboardModifiers mods;
    if (a.fVirt & FVIRTKEY) {
        if (a.key >= 'A' && a.key <= 'Z')
            nKey = Qt::Key_A + (a.key - 'A');
        else if (a.key >= '0' && a.key <= '9')
            nKey = Qt::Key_0 + (a.key - '0');
        else if (a.key >= VK_F1 && a.key < VK_F1 + 24)
            nKey = Qt::Key_F1 + (a.key - VK_F1);
        // Modifiers alone make no key: nKey stays 0 for an unmapped code and the result is empty.
        if (a.fVirt & FSHIFT) mods |= Qt::ShiftModifier;
        if (a.fVirt & FCONTROL) mods |= Qt::ControlModifier;
        if (a.fVirt & FALT) mods |= Qt::AltModifier;
    } else if (a.key >= 1 && a.key <= 26) {
        // Code 3 becomes Key_A + 2, which is Ctrl+C; the shift and alt flags are not looked at
        // here.
        nKey = Qt::Key_A + (a.key - 1);
        mods = Qt::ControlModifier;
    }
    if (!nKey) return {};
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(nKey)));
}

void DeliverCommand(HWND hFrame, WORD wCmd) {
    if (!FindWindowRecord(hFrame)) return;
    HMENU hMenu = GetFrameMenu(hFrame);
    int nState = hMenu ? GetMenuState(hMenu, wCmd, MF_BYCOMMAND) : -1;
    // A negative state, from a frame without a menu or a command not found in it, must be excluded
    // before the bit test, since -1 has every bit set. Such commands are delivered.
    if (nState >= 0 && (nState & (MF_GRAYED | MF_DISABLED))) return;
    // Command 210 is sent as 65536 + 210 = 65746.
    SendMessage(hFrame, WM_COMMAND, wCmd | (static_cast<WPARAM>(1) << 16), 0);
}

} // namespace

HACCEL CreateAcceleratorTable(const ACCEL* pEntries, int nCount) {
    auto* p = new KsAccelTag;
    for (int i = 0; i < nCount; ++i) {
        QKeySequence seq = SequenceOf(pEntries[i]);
        if (seq.isEmpty()) {
            // One unmappable entry discards the whole table, which has not been registered yet.
            delete p;
            SetLastError(EINVAL);
            return nullptr;
        }
        p->keys.emplace_back(seq, pEntries[i].cmd);
    }
    g_tables.insert(p);
    return p;
}

void DestroyAcceleratorTable(HACCEL hAccel) {
    if (g_tables.erase(hAccel)) delete hAccel;
}

bool InstallAccelerators(HWND hFrame, HACCEL hAccel) {
    Window* w = FindWindowRecord(hFrame);
    if (!w || !w->main || !g_tables.count(hAccel)) return false;
    // The object name limits the removal to shortcuts made here; others on the window stay.
    for (QShortcut* s :
         w->main->findChildren<QShortcut*>(kShortcutName, Qt::FindDirectChildrenOnly))
        delete s;
    for (const auto& [seq, wCmd] : hAccel->keys) {
        auto* s = new QShortcut(seq, w->main, nullptr, nullptr, Qt::WindowShortcut);
        s->setObjectName(kShortcutName);
        WORD wId = wCmd;
        QObject::connect(s, &QShortcut::activated, s,
                         [hFrame, wId] { DeliverCommand(hFrame, wId); });
    }
    return true;
}
