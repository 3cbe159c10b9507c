#include "terminal/terminal.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "app/app.h"
#include "platform/window.h"
#include "terminal/font.h"

Terminal* TerminalOfWindow(HWND hWnd) {
    return reinterpret_cast<Terminal*>(GetWindowWord0(hWnd));
}

// Allocation that reports failure instead of throwing; buffers start zero-filled.
template <typename T>
static bool AllocZeroed(std::unique_ptr<T[]>& p, std::size_t n) {
    p.reset(new (std::nothrow) T[n]());
    return p != nullptr;
}

Terminal* AllocTerminal(HWND hWnd) {
    auto* t = new (std::nothrow) Terminal;
    if (!t) return nullptr;
    constexpr std::size_t nRing = static_cast<std::size_t>(RING_LINES) * LINE_LEN;
    if (!AllocZeroed(t->pScreenChars, nRing) || !AllocZeroed(t->pScreenAttrs, nRing) ||
        !AllocZeroed(t->pLineFlags, RING_LINES) || !AllocZeroed(t->pTxSlot1, TX_SLOT1_LEN + 1) ||
        !AllocZeroed(t->pTxSlot2, TX_BUFFER_LEN + 1) ||
        !AllocZeroed(t->pRxBuffer, RX_BUFFER_LEN + 1)) {
        delete t;
        return nullptr;
    }
    // Every ring line is 80 spaces and the terminating 0.
    for (int i = 0; i < RING_LINES; ++i) {
        char* pLine = &t->pScreenChars[static_cast<std::size_t>(i) * LINE_LEN];
        std::memset(pLine, ' ', SCREEN_COLUMNS);
        pLine[SCREEN_COLUMNS] = 0;
    }
    t->hWnd = hWnd;
    t->nColumns = nScreenColumns;
    t->nRows = nScreenRows;
    t->hCursor = hArrowCursor;
    if (hWnd) SetWindowWord0(hWnd, reinterpret_cast<std::intptr_t>(t));
    InitTerminalFont(t);
    return t;
}

void FreeTerminal(Terminal* t) {
    if (!t) return;
    if (t->hWnd) SetWindowWord0(t->hWnd, 0);
    DeleteTerminalFont(t);
    DestroyTextPattern(t->hFindPattern);
    delete t;
}
