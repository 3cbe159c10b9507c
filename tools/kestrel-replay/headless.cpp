// What the screen core asks of a window, a font, a capture or a marking, for a terminal that
// has none of them: the replay terminal has no window, so nothing is drawn, scrolled or
// marked, and its answers go to its data sink.
#include <cstdio>
#include <cstring>

#include "app/resources.h"
#include "platform/system.h"
#include "platform/text_pattern.h"
#include "platform/window.h"
#include "serial/transmit.h"
#include "target/command_executor.h"
#include "terminal/capture.h"
#include "terminal/find.h"
#include "terminal/font.h"
#include "terminal/marking.h"
#include "terminal/mouse.h"
#include "terminal/time_stamps.h"

void InvalidateRect(HWND, const RECT*, bool) {}
void PaintNow(HWND, const RECT*) {}
bool GetClientRect(HWND, RECT* prc) {
    *prc = RECT{};
    return false;
}
POINT GetCursorClientPos(HWND) {
    return POINT{};
}
void ShowScrollBar(HWND, int, bool) {}
void SetScrollRange(HWND, int, int, int, bool) {}
void SetScrollPos(HWND, int, int, bool) {}
std::intptr_t GetWindowWord0(HWND) {
    return 0;
}
void SetWindowWord0(HWND, std::intptr_t) {}
void Beep() {}

// A screen operation given a cell outside the screen: the program's box names the message.
int StringBox(HWND, UINT uId, const char*, UINT, ...) {
    std::fprintf(stderr, "kestrel-replay: screen error %u\n", uId);
    return 0;
}

void InitTerminalFont(Terminal*) {}
void DeleteTerminalFont(Terminal*) {}
void MeasureFont(Terminal*) {}

// No find bar, no marking and no gutter: the replay prints text, not arrival times.
void DestroyTextPattern(HPATTERN) {}
void KsFindLineScrolled(Terminal*) {}
void ClearMarking(Terminal*) {}
void KsTimeStampsBegin(Terminal*) {}
void KsTimeStampsEnd(Terminal*) {}

bool CaptureScreenRow(Terminal*, int) {
    return false;
}
void CaptureReceivedChunk(Terminal*, const BYTE*, int) {}
void CaptureReceivedText(Terminal*, BYTE) {}
void TrackTextMarking(Terminal*, POINT) {}
void KsSaveLeavingMarking(Terminal*) {}
void StartMouseMarking(Terminal*) {}

void CommandFileRunDeleter::operator()(CommandFileRun*) const {}

int KsSendData(Terminal* t, const char* pData, int nLen) {
    if (nLen == 0) nLen = static_cast<int>(std::strlen(pData));
    if (nLen == 0 || !t->pfnDataSink) return 0;
    t->pfnDataSink(t, pData, nLen);
    return 1;
}
