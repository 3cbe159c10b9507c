/*
 * Creates, resizes and frees the Terminal record and ties it to its window through window word 0.
 * Creation and resizing share one ring allocator, which sets the line counts only once its three
 * buffers exist. A resize sets the old buffers aside, copies the rows that fit into the new ring,
 * and puts the old ones back if allocation fails.
 */
#include "terminal/terminal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/app.h"
#include "platform/window.h"
#include "terminal/font.h"
#include "terminal/marking.h"
#include "terminal/screen_ring.h"

Terminal* TerminalOfWindow(HWND hWnd) {
    return reinterpret_cast<Terminal*>(GetWindowWord0(hWnd));
}

// Allocation that reports failure instead of throwing; buffers start zero-filled.
template <typename T>
static bool AllocZeroed(std::unique_ptr<T[]>& p, std::size_t n) {
    p.reset(new (std::nothrow) T[n]());
    return p != nullptr;
}

// The ring's buffers for nLines lines: every line 80 spaces and the terminating 0.
static bool AllocRing(Terminal* t, int nLines) {
    // For the default 805 lines this is 805 * 81 + 162 = 65367 bytes each for characters and
    // attributes; the stamps need one entry per line and no slack.
    std::size_t nCells = static_cast<std::size_t>(nLines) * LINE_LEN + RING_SLACK;
    if (!AllocZeroed(t->pScreenChars, nCells) || !AllocZeroed(t->pScreenAttrs, nCells) ||
        !AllocZeroed(t->pLineStamps, static_cast<std::size_t>(nLines)))
        return false;
    for (int i = 0; i < nLines; ++i) {
        char* pLine = &t->pScreenChars[static_cast<std::size_t>(i) * LINE_LEN];
        std::memset(pLine, ' ', SCREEN_COLUMNS);
        pLine[SCREEN_COLUMNS] = 0;
    }
    t->nRingLines = nLines;
    t->nScrollbackRows = nLines - SCREEN_ROWS;
    return true;
}

Terminal* AllocTerminal(HWND hWnd) {
    auto* t = new (std::nothrow) Terminal;
    if (!t) return nullptr;
    if (!AllocRing(t, RING_LINES) || !AllocZeroed(t->pTxSlot1, TX_SLOT1_LEN + 1) ||
        !AllocZeroed(t->pTxSlot2, TX_BUFFER_LEN + 1) ||
        !AllocZeroed(t->pRxBuffer, RX_BUFFER_LEN + 1)) {
        // The buffers are unique_ptrs, so this also releases those already allocated; window word
        // 0 has not been set yet.
        delete t;
        return nullptr;
    }
    t->hWnd = hWnd;
    t->nColumns = nScreenColumns;
    t->nRows = nScreenRows;
    t->hCursor = hArrowCursor;
    if (hWnd) SetWindowWord0(hWnd, reinterpret_cast<std::intptr_t>(t));
    InitTerminalFont(t);
    return t;
}

bool ResizeScrollback(Terminal* t, int nRows) {
    nRows = std::clamp(nRows, SCROLLBACK_ROWS_MIN, SCROLLBACK_ROWS_MAX);
    if (nRows == t->nScrollbackRows) return true;
    // The marking's rows may not all exist in the new ring.
    if (t->bMarking) ClearMarking(t);
    // Moved out first because AllocRing resets these pointers, which would free the lines still to
    // be copied.
    std::unique_ptr<char[]> pOldChars = std::move(t->pScreenChars);
    std::unique_ptr<BYTE[]> pOldAttrs = std::move(t->pScreenAttrs);
    std::unique_ptr<std::uint32_t[]> pOldStamps = std::move(t->pLineStamps);
    int nOldLines = t->nRingLines;
    if (!AllocRing(t, SCREEN_ROWS + nRows)) {
        t->pScreenChars = std::move(pOldChars);
        t->pScreenAttrs = std::move(pOldAttrs);
        t->pLineStamps = std::move(pOldStamps);
        t->nRingLines = nOldLines;
        t->nScrollbackRows = nOldLines - SCREEN_ROWS;
        return false;
    }
    // Row r is old line (r + nTopLine) mod nOldLines and, with nTopLine 0, new line r mod
    // nRingLines.
    for (int r = -std::min(nOldLines - SCREEN_ROWS, nRows); r < SCREEN_ROWS; ++r) {
        auto nFrom = static_cast<std::size_t>((r + t->nTopLine + nOldLines) % nOldLines);
        auto nTo = static_cast<std::size_t>((r + t->nRingLines) % t->nRingLines);
        std::memcpy(&t->pScreenChars[nTo * LINE_LEN], &pOldChars[nFrom * LINE_LEN], LINE_LEN);
        std::memcpy(&t->pScreenAttrs[nTo * LINE_LEN], &pOldAttrs[nFrom * LINE_LEN], LINE_LEN);
        t->pLineStamps[nTo] = pOldStamps[nFrom];
    }
    // Reset only after the loop, which still needs the old top line.
    t->nTopLine = 0;
    t->bPressPending = false;
    t->nFindTo = 0;
    t->bViewHeld = false;
    MeasureFont(t);
    t->nViewRow = 0;
    AdjustWindowSize(t);
    KsSetViewRow(t, t->nViewRowMax);
    return true;
}

void FreeTerminal(Terminal* t) {
    if (!t) return;
    // Cleared first, so TerminalOfWindow no longer returns a record that is being torn down.
    if (t->hWnd) SetWindowWord0(t->hWnd, 0);
    DeleteTerminalFont(t);
    DestroyTextPattern(t->hFindPattern);
    delete t;
}
