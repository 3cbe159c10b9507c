/*
 * Asks the X server for a lock indicator by its name and gives up with -1 at the first step that
 * fails.
 */
#include "platform/keyboard_state.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace {

// Bit of a named keyboard indicator in the core keyboard's indicator state, or -1.
int IndicatorState(const char* szName) {
    auto* pX11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* pDisplay = pX11 ? pX11->display() : nullptr;
    if (!pDisplay) return -1;
    unsigned nState = 0;
    // Only the success of this call counts; the state it delivers is not read.
    if (XkbGetIndicatorState(pDisplay, XkbUseCoreKbd, &nState) != Success) return -1;
    // True looks up an existing atom only, so an unknown name gives None and creates nothing on
    // the server.
    Atom atom = XInternAtom(pDisplay, szName, True);
    int nIndex = -1;
    Bool bOn = False;
    if (atom == None || !XkbGetNamedIndicator(pDisplay, atom, &nIndex, &bOn, nullptr, nullptr))
        return -1;
    return bOn ? 1 : 0;
}

} // namespace

int GetCapsLockState() {
    return IndicatorState("Caps Lock");
}
int GetNumLockState() {
    return IndicatorState("Num Lock");
}
