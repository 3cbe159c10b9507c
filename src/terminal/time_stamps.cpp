/*
 * Keeps a time of day for the lines of a terminal's text. KsTimeStampsBegin and KsTimeStampsEnd
 * bracket a chunk of output: the first notes the time and the cursor row, the second gives that
 * time to the rows passed through that have none yet. Stamps are 32-bit numbers in t->pLineStamps,
 * 0 meaning none; KsFormatTimeStamp turns one into text, also for KsAddTimeStamps, which puts it
 * before each line of a text buffer. The two menu options are stored under t->szFontSection.
 */
#include "terminal/time_stamps.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/settings.h"
#include "platform/clock.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "terminal/capture.h"
#include "terminal/font.h"
#include "terminal/screen_ring.h"

namespace {

std::uint32_t& StampOf(const Terminal* t, int nRow) {
    return t->pLineStamps[static_cast<std::size_t>(KsLineIndex(t, nRow))];
}

// Without a section name the option holds only in memory.
void StoreOption(Terminal* t, const char* szKey, bool bOn) {
    if (t->szFontSection[0]) WriteProfileInt(t->szFontSection, szKey, bOn ? 1 : 0, szIniFile);
}

// The gutter comes and goes with the option: the cells move, the window is laid out anew.
void Relayout(Terminal* t) {
    MeasureFont(t);
    if (!t->hWnd) {
        AdjustWindowSize(t);
        return;
    }
    // KestrelProc answers this with AdjustTerminalLayout, which lays out the status bar along with
    // the view.
    SendMessage(t->hWnd, WM_SETFONT, 0, 0);
    InvalidateRect(t->hWnd, nullptr, true);
}

} // namespace

void KsTimeStampsBegin(Terminal* t) {
    std::int64_t nCounter = 0;
    QueryPerformanceCounter(&nCounter);
    CaptureTime tm = PerfCounterToLocalTime(nCounter);
    // Milliseconds since local midnight plus 1, so that midnight itself differs from 0, no stamp:
    // 01:00:00.000 is stored as 3600001.
    t->dwChunkStamp = static_cast<std::uint32_t>(
        ((tm.nHour * 60 + tm.nMinute) * 60 + tm.nSecond) * 1000 + tm.nMilliseconds + 1);
    t->nChunkScrolls = 0;
    t->nChunkStartRow = t->nCursorRow;
}

void KsTimeStampsEnd(Terminal* t) {
    // The rows the cursor has gone through have had their bytes (or at least their line end);
    // the row it stays on has had bytes when it holds any.
    int nFrom = std::max(t->nChunkStartRow - t->nChunkScrolls, -t->nScrollbackRows);
    // A chunk begun on row 20 that scrolled 3 lines now starts at row 17; the cursor may also have
    // moved up, hence the ordering.
    int nLo = std::min(nFrom, t->nCursorRow), nHi = std::max(nFrom, t->nCursorRow);
    for (int nRow = nLo; nRow <= nHi; ++nRow) {
        if (nRow == t->nCursorRow) continue;
        std::uint32_t& s = StampOf(t, nRow);
        if (!s) s = t->dwChunkStamp;
    }
    std::uint32_t& s = StampOf(t, t->nCursorRow);
    char szLine[LINE_LEN];
    if (!s && (t->nCursorCol > 0 || KsGetLine(t, t->nCursorRow, szLine) > 0)) {
        s = t->dwChunkStamp;
        if (t->bTimeStamps && t->hWnd) {
            RECT rc = KsCellRect(t, t->nCursorRow, 0);
            rc.left = t->rcText.left;
            InvalidateRect(t->hWnd, &rc, false);
        }
    }
}

void KsFormatTimeStamp(const Terminal* t, int nRow, char* szBuf) {
    std::uint32_t s = StampOf(t, nRow);
    szBuf[0] = 0;
    // Takes the added 1 off again: 3600001 prints as 01:00:00.000, while 0 leaves the text empty.
    if (!s--) return;
    std::snprintf(szBuf, TIME_STAMP_CELLS, "%02u:%02u:%02u.%03u", s / 3600000 % 24, s / 60000 % 60,
                  s / 1000 % 60, s % 1000);
}

void KsAddTimeStamps(const Terminal* t, int nFirstRow, TextBuffer* pBuf) {
    std::string sOut;
    const char* p = pBuf->pText.get();
    // nLength counts the closing zero, which pEnd points at.
    const char* pEnd = p + pBuf->nLength - 1;
    for (int nRow = nFirstRow; p < pEnd; ++nRow) {
        const char* pLineEnd = std::strstr(p, "\r\n");
        if (!pLineEnd) pLineEnd = pEnd;
        char szStamp[TIME_STAMP_CELLS];
        KsFormatTimeStamp(t, nRow, szStamp);
        // Twelve blanks, as wide as hh:mm:ss.mmm, keep unstamped rows aligned.
        sOut += szStamp[0] ? szStamp : "            ";
        sOut += ' ';
        sOut.append(p, pLineEnd);
        if (pLineEnd < pEnd) sOut += "\r\n";
        p = pLineEnd < pEnd ? pLineEnd + 2 : pEnd;
    }
    std::unique_ptr<char[]> pNew(new (std::nothrow) char[sOut.size() + 1]);
    // When memory runs out the buffer keeps its unstamped text.
    if (!pNew) return;
    std::memcpy(pNew.get(), sOut.c_str(), sOut.size() + 1);
    pBuf->pText = std::move(pNew);
    pBuf->nCapacity = pBuf->nLength = static_cast<int>(sOut.size()) + 1;
}

bool KsTimeStampCommand(Terminal* t, int nId) {
    if (nId == CMD_TIME_STAMPS) {
        t->bTimeStamps = !t->bTimeStamps;
        StoreOption(t, "TimeStamps", t->bTimeStamps);
        Relayout(t);
    } else if (nId == CMD_COPY_TIME_STAMPS) {
        t->bCopyTimeStamps = !t->bCopyTimeStamps;
        StoreOption(t, "CopyTimeStamps", t->bCopyTimeStamps);
    } else {
        // KestrelProc then offers the id to its next handler.
        return false;
    }
    ShowTimeStampOptions(t);
    return true;
}

void LoadTimeStampOptions(Terminal* t) {
    bool bOn = GetPrivateProfileInt(t->szFontSection, "TimeStamps", 0, szIniFile) != 0;
    t->bCopyTimeStamps =
        GetPrivateProfileInt(t->szFontSection, "CopyTimeStamps", 0, szIniFile) != 0;
    if (bOn != t->bTimeStamps) {
        t->bTimeStamps = bOn;
        Relayout(t);
    }
    ShowTimeStampOptions(t);
}

void ShowTimeStampOptions(const Terminal* t) {
    // The terminals share this menu, so KestrelProc calls here again on WM_SETFOCUS.
    if (!hMenuTerminal || !t->hWnd) return;
    CheckMenuItem(hMenuTerminal, CMD_TIME_STAMPS,
                  MF_BYCOMMAND | (t->bTimeStamps ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(hMenuTerminal, CMD_COPY_TIME_STAMPS,
                  MF_BYCOMMAND | (t->bCopyTimeStamps ? MF_CHECKED : MF_UNCHECKED));
}
