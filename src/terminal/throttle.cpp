#include "terminal/throttle.h"

#include "app/app.h"
#include "platform/window.h"

int DeferIoMessage(Terminal* t, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    t->nMsgBudget -= 2;
    if (t->nMsgBudget >= 1 && !bIoDeferred) return 0;
    // A window paints its changes on a steady beat however fast data arrives: while its
    // paints keep up, painting has its turn and the budget is full again. A window that
    // cannot paint refills it alike, else only the 100 ms tick would.
    if (!bIoDeferred && t->hWnd && IsPaintCurrent(t->hWnd)) {
        t->nMsgBudget = 100;
        return 0;
    }
    t->uDeferMsg = uMsg;
    t->wDeferParam = wParam;
    t->lDeferParam = lParam;
    t->nMsgBudget = 0;
    t->nDeferTicks = 2;
    bIoDeferred = 1;
    return 1;
}

void ThrottleTick(Terminal* t) {
    --t->nDeferTicks;
    if (t->nDeferTicks == 0) {
        PostMessage(t->hWnd, t->uDeferMsg, t->wDeferParam, t->lDeferParam);
        t->nMsgBudget = 100;
        bIoDeferred = 0;
    } else if (t->nDeferTicks < 0) {
        t->nDeferTicks = 0;
    }
}
