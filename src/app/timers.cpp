#include "app/timers.h"

#include <cstdio>
#include <memory>
#include <new>

#include "app/resources.h"
#include "platform/msgbox.h"
#include "platform/window.h"

constexpr int TICK_SLOT_STEP = 10;
constexpr UINT TICK_MILLISECONDS = 100;

int nTimerId = 1;
HWND hTimerOwner = nullptr;
int nTickSlotCount = 0;
int nTickSlotCapacity = 0;
FILETIME ftBase;
std::int64_t qpcBase = 0;
std::int64_t qpcFrequency = 0;

namespace {

// Used slots first; the table always keeps at least one free slot at its end.
std::unique_ptr<TickSlot[]> pTickSlots;
char szNoTimerText[512];
unsigned nTickPass = 0;

TickSlot* AllocSlots(int nCount) {
    return new (std::nothrow) TickSlot[nCount]();
}

int SlotOf(HWND hWnd) {
    for (int i = 0; i < nTickSlotCount; ++i)
        if (pTickSlots[i].hWnd == hWnd) return i;
    return -1;
}

void RemoveSlot(int nIndex) {
    for (int i = nIndex; i + 1 < nTickSlotCount; ++i)
        pTickSlots[i] = pTickSlots[i + 1];
    --nTickSlotCount;
    pTickSlots[nTickSlotCount] = TickSlot{};
}

// Grows the table by one step, keeping its content.
bool GrowSlots() {
    TickSlot* pNew = AllocSlots(nTickSlotCapacity + TICK_SLOT_STEP);
    if (!pNew) return false;
    for (int i = 0; i < nTickSlotCapacity; ++i)
        pNew[i] = pTickSlots[i];
    pTickSlots.reset(pNew);
    nTickSlotCapacity += TICK_SLOT_STEP;
    return true;
}

} // namespace

int StartTimerService(HWND hFrame) {
    char szTitle[100];
    GetWindowText(hFrame, szTitle, sizeof szTitle);
    char szSuffix[256];
    LoadLocalizedString(62037, szSuffix, sizeof szSuffix);
    std::snprintf(szNoTimerText, sizeof szNoTimerText, "%s%s", szTitle, szSuffix);
    while (!SetTimer(hFrame, static_cast<UINT>(nTimerId), TICK_MILLISECONDS)) {
        if (MessageBox(hFrame, szNoTimerText, nullptr, MB_RETRYCANCEL | MB_ICONEXCLAMATION) ==
            IDCANCEL)
            return 0;
    }
    hTimerOwner = hFrame;
    pTickSlots.reset(AllocSlots(TICK_SLOT_STEP));
    if (!pTickSlots) {
        StopTimerService();
        return 0;
    }
    nTickSlotCapacity = TICK_SLOT_STEP;
    nTickSlotCount = 0;
    return 1;
}

void StopTimerService() {
    if (hTimerOwner) KillTimer(hTimerOwner, static_cast<UINT>(nTimerId));
    hTimerOwner = nullptr;
    pTickSlots.reset();
    nTickSlotCount = 0;
    nTickSlotCapacity = 0;
}

int SubscribeTicks(HWND hWnd, std::uint32_t nBits, int nReload) {
    if (!pTickSlots) return 0;
    int i = SlotOf(hWnd);
    if (i >= 0) {
        pTickSlots[i].nBits |= nBits;
        pTickSlots[i].nReload = nReload;
        pTickSlots[i].nCountdown = nReload;
        return 1;
    }
    // The new slot must not take the last free one: the table ends at a free slot.
    if (nTickSlotCount + 1 >= nTickSlotCapacity && !GrowSlots()) {
        StopTimerService();
        return 0;
    }
    // Marked as served by the current pass: a window subscribing during a pass waits for
    // the next one.
    pTickSlots[nTickSlotCount] = {hWnd, nBits, nReload, nReload, nTickPass};
    ++nTickSlotCount;
    return 1;
}

int UnsubscribeTicks(HWND hWnd, std::uint32_t nBits) {
    int i = SlotOf(hWnd);
    if (i < 0) return 0;
    pTickSlots[i].nBits &= ~nBits;
    if (pTickSlots[i].nBits != 0) return 0;
    RemoveSlot(i);
    return 1;
}

int RemoveTickWindow(HWND hWnd) {
    int nRemoved = 0;
    for (int i; (i = SlotOf(hWnd)) >= 0;) {
        RemoveSlot(i);
        nRemoved = 1;
    }
    return nRemoved;
}

void RunTickSlots() {
    // A subscriber's tick work may subscribe, unsubscribe or destroy windows, which moves
    // or reallocates the slots; so each step looks for the first slot this pass has not
    // served yet.
    ++nTickPass;
    for (;;) {
        int i = 0;
        while (i < nTickSlotCount && pTickSlots[i].nPass == nTickPass)
            ++i;
        if (i >= nTickSlotCount) break;
        TickSlot& slot = pTickSlots[i];
        slot.nPass = nTickPass;
        if (--slot.nCountdown >= 0) continue;
        slot.nCountdown = slot.nReload;
        SendMessage(slot.hWnd, WM_TIMER_TICK, slot.nBits, 0);
    }
}

bool TakeTimeBase() {
    FILETIME ftStart, ftNow;
    if (!GetSystemTimeAsFileTime(&ftStart)) return false;
    // The first change ends the tick the start fell into; the counter is read at the
    // second so that it sits at the very beginning of a system-time step.
    do {
        if (!GetSystemTimeAsFileTime(&ftNow)) return false;
    } while (FileTimeValue(ftNow) == FileTimeValue(ftStart));
    FILETIME ftFirst = ftNow;
    std::int64_t nCounter = 0;
    do {
        if (!GetSystemTimeAsFileTime(&ftNow) || !QueryPerformanceCounter(&nCounter)) return false;
    } while (FileTimeValue(ftNow) == FileTimeValue(ftFirst));
    std::int64_t nFrequency = 0;
    if (!QueryPerformanceFrequency(&nFrequency) || nFrequency <= 0) return false;
    ftBase = ftNow;
    qpcBase = nCounter;
    qpcFrequency = nFrequency;
    return true;
}

std::uint64_t CounterToFileTime(std::int64_t nCounter) {
    if (qpcFrequency <= 0) return FileTimeValue(ftBase);
    // Whole seconds and the rest apart, so that the 100 ns scaling cannot overflow.
    std::int64_t nDelta = nCounter - qpcBase;
    std::int64_t nSeconds = nDelta / qpcFrequency;
    std::int64_t nRest = nDelta % qpcFrequency;
    std::int64_t nTicks = nSeconds * 10000000LL + nRest * 10000000LL / qpcFrequency;
    return FileTimeValue(ftBase) + static_cast<std::uint64_t>(nTicks);
}
