// Windowless terminals for the rendering, input, marking and clipboard tests.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"

struct TerminalDeleter {
    void operator()(Terminal* t) const { FreeTerminal(t); }
};
using TerminalPtr = std::unique_ptr<Terminal, TerminalDeleter>;

// A windowless terminal with its real font, laid out for nRows visible rows and the full
// width (plus nExtraWidth pixels beside the text area).
inline TerminalPtr MakeLaidOutTerminal(int nRows = 25, int nExtraWidth = 0) {
    TerminalPtr t(AllocTerminal(nullptr));
    t->rcClient = {0, 0, t->nTextWidth + nExtraWidth, t->nCharHeight * nRows + 5};
    AdjustWindowSize(t.get());
    return t;
}

// Writes text into a row of the ring, as a test fixture rather than an emulation.
inline void PutText(Terminal* t, int nRow, int nCol, const char* szText) {
    char* pChars;
    KsLinePointers(t, nRow, &pChars, nullptr);
    std::memcpy(pChars + nCol, szText, std::strlen(szText));
}

// A point inside a cell, away from its edges.
inline POINT PointInCell(const Terminal* t, int nRow, int nCol) {
    POINT p = KsCellToPoint(t, nRow, nCol);
    return {p.x + t->nCharWidth / 2, p.y + t->nCharHeight / 2};
}

// Collects what a windowless terminal sends.
struct SentBytes {
    static std::string& Buffer() {
        static std::string s;
        return s;
    }
    static void Sink(Terminal*, const char* p, int n) {
        Buffer().append(p, static_cast<std::size_t>(n));
    }
};

struct BoxRecorder {
    BoxRecorder() {
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            texts.push_back(c.text);
            return IDOK;
        });
    }
    ~BoxRecorder() { SetMessageBoxHook({}); }
    std::vector<std::string> texts;
};
