#include "terminal/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/errors.h"
#include "app/resources.h"
#include "app/statusbar.h"
#include "app/timers.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "target/file_dialogs.h"
#include "terminal/screen_ring.h"

namespace {

CaptureClock g_pfnClock = nullptr;

std::time_t Now() {
    return g_pfnClock ? g_pfnClock() : std::time(nullptr);
}

// Room for a header and one dump line; every line is written at once, so a hex entry never
// overruns the buffer whatever it held before.
constexpr int HEX_LINE_ROOM = 160;
// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr std::int64_t FILETIME_UNIX_EPOCH = 116444736000000000LL;

void ShowCaptureText(Terminal* t, UINT uId, const char* szName, int nStyle) {
    if (t->nStatusCapture < 0) return;
    char szFormat[256];
    char szText[STATUS_TEXT_LEN];
    LoadLocalizedString(uId, szFormat, sizeof szFormat);
    std::snprintf(szText, sizeof szText, szFormat, szName);
    SetStatusText(&t->statusBar, t->nStatusCapture, szText, nStyle);
    // The tooltip repeats the field, which is often too narrow for the whole path; it
    // covers the window's top left 500 by 500 pixels.
    static const RECT kToolArea{0, 0, 500, 500};
    if (t->hWnd) SetToolTip(t->hWnd, &kToolArea, szText);
}

void SetCaptureMenu(bool bOn) {
    if (!hMenuTerminal) return;
    EnableMenuItem(hMenuTerminal, CMD_CAPTURE, MF_BYCOMMAND | (bOn ? MF_GRAYED : MF_ENABLED));
    CheckMenuItem(hMenuTerminal, CMD_CAPTURE, MF_BYCOMMAND | (bOn ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(hMenuTerminal, CMD_CAPTURE_OFF, MF_BYCOMMAND | (bOn ? MF_ENABLED : MF_GRAYED));
}

// A failed write stops capture the way the menu does; a windowless terminal stops at once.
void RequestStop(Terminal* t) {
    if (t->hWnd)
        SendMessage(t->hWnd, WM_COMMAND, CMD_CAPTURE_OFF, 0);
    else
        StopCapture(t);
}

// Writes happen inside the receive step, which must go on reading while the box is up.
void PostCaptureBox(UINT uId) {
    char szText[1024];
    LoadLocalizedString(uId, szText, sizeof szText);
    PostMessageBox(nullptr, szText, nullptr, MB_ICONEXCLAMATION);
}

// "yymmdd_" of a local date.
void DayPrefix(const std::tm& tm, char* szPrefix) {
    std::strftime(szPrefix, 8, "%y%m%d_", &tm);
}

// Splits a path into its folder (with the final "/") and the file name.
std::size_t FileNameStart(const char* szPath) {
    const char* p = std::strrchr(szPath, '/');
    return p ? static_cast<std::size_t>(p - szPath + 1) : 0;
}

// Rebuilds szPath (capacity cbPath) with szPrefix before its file name, replacing the
// first nReplace characters of the name.
void PrefixFileName(char* szPath, std::size_t cbPath, const char* szPrefix, std::size_t nReplace) {
    std::size_t nStart = FileNameStart(szPath);
    std::string sPath(szPath, nStart);
    sPath += szPrefix;
    sPath += szPath + nStart + nReplace;
    std::snprintf(szPath, cbPath, "%s", sPath.c_str());
}

void AppendToBuffer(Terminal* t, const char* p, int n) {
    std::memcpy(t->captureBuf + t->nCaptureLen, p, static_cast<std::size_t>(n));
    t->nCaptureLen += n;
}

// One dump line of up to 16 bytes: two groups of eight slots, then the bytes as text.
int FormatHexLine(char* szLine, const BYTE* p, int n) {
    int nLen = 0;
    for (int nGroup = 0; nGroup < 2; ++nGroup) {
        for (int i = nGroup * 8; i < nGroup * 8 + 8; ++i) {
            if (i < n)
                nLen += std::sprintf(szLine + nLen, " %02x", p[i]);
            else
                nLen += std::sprintf(szLine + nLen, "   ");
        }
        szLine[nLen++] = ' ';
    }
    szLine[nLen++] = ' ';
    for (int i = 0; i < n; ++i) {
        if (i == 8) szLine[nLen++] = ' ';
        szLine[nLen++] = p[i] >= 0x20 && p[i] <= 0x7E ? static_cast<char>(p[i]) : '.';
    }
    szLine[nLen++] = '\r';
    szLine[nLen++] = '\n';
    return nLen;
}

void CaptureHexDump(Terminal* t, const BYTE* pData, char cDirection, int nCount) {
    if (CAPTURE_BUF_LEN - t->nCaptureLen <= HEX_LINE_ROOM) CaptureFlush(t, false);
    if (!t->bCaptureOn) return;
    std::int64_t nCounter = 0;
    QueryPerformanceCounter(&nCounter);
    char szHeader[64];
    int nHeader = FormatHexHeader(szHeader, sizeof szHeader, cDirection,
                                  PerfCounterToLocalTime(nCounter), nCount);
    AppendToBuffer(t, szHeader, nHeader);
    int nIndent = nHeader - 1;
    for (int nDone = 0; nDone < nCount;) {
        if (nDone > 0) {
            std::memset(t->captureBuf + t->nCaptureLen, ' ', static_cast<std::size_t>(nIndent));
            t->nCaptureLen += nIndent;
        }
        int n = std::min(16, nCount - nDone);
        char szLine[96];
        AppendToBuffer(t, szLine, FormatHexLine(szLine, pData + nDone, n));
        nDone += n;
        CaptureFlush(t, false);
        if (!t->bCaptureOn) return;
    }
}

// Writes a row (trailing blanks removed) and CR LF.
bool WriteScreenRow(Terminal* t, int nRow, bool bKeep) {
    char szRow[LINE_LEN + 2];
    int n = KsGetLine(t, nRow, szRow);
    szRow[n] = '\r';
    szRow[n + 1] = '\n';
    int r = fileAppendClosedFile(t, szRow, n + 2, t->szCaptureFile);
    if (!r && !bKeep) RequestStop(t);
    return t->bCaptureOn;
}

} // namespace

void SetCaptureClock(CaptureClock pfnClock) {
    g_pfnClock = pfnClock;
}

bool StartCapture(Terminal* t, const char* szFile) {
    char szName[MAX_FILE_PATH + 1];
    std::snprintf(szName, sizeof szName, "%s", szFile);
    const char* szMode = t->bCaptureAppend ? "a+" : "w";
    if (t->bCaptureDayfile) {
        std::time_t now = Now();
        std::tm tm = *std::localtime(&now);
        t->nCaptureDayYear = tm.tm_year;
        t->nCaptureDayOfYear = tm.tm_yday;
        DayPrefix(tm, t->szDayPrefix);
        // A name that already carries today's date keeps it.
        if (std::strncmp(szName + FileNameStart(szName), t->szDayPrefix, 6) != 0)
            PrefixFileName(szName, sizeof szName, t->szDayPrefix, 0);
    }
    std::FILE* f = std::fopen(szName, szMode);
    if (!f) {
        int nError = errno;
        if (!t->nAutoStart) {
            char szFormat[256];
            char szPrefix[1024];
            LoadLocalizedString(61874, szFormat, sizeof szFormat);
            std::snprintf(szPrefix, sizeof szPrefix, szFormat, szName);
            ErrorBox(t, nError, szPrefix);
        }
        return t->bCaptureOn;
    }
    std::fclose(f);
    t->nCaptureLen = 0;
    std::memcpy(t->szCaptureFile, szName, sizeof szName);
    t->bLastWasCR = false;
    t->bCaptureOn = true;
    t->bCaptureScreenMode = t->bCaptureEmul;
    SetCaptureMenu(true);
    ShowCaptureText(t, 61786, t->szCaptureFile, SBS_USED);
    return true;
}

void StopCapture(Terminal* t) {
    if (t->bCaptureOn) {
        if (t->bCaptureScreenMode)
            for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow)
                WriteScreenRow(t, nRow, true);
        else
            CaptureFlush(t, true);
    }
    t->bLastWasCR = false;
    t->nCaptureLen = 0;
    t->szCaptureFile[0] = 0;
    t->bCaptureOn = false;
    t->bCaptureScreenMode = false;
    SetCaptureMenu(false);
    ShowCaptureState(t);
}

void KsCaptureCommand(Terminal* t) {
    t->bCaptureDlgOpen = true;
    HWND hWnd = t->hWnd;
    int nChosen = KsFileSend(t, CMD_CAPTURE);
    // The window may have been closed while the dialog ran; its record is gone then.
    if (hWnd && TerminalOfWindow(hWnd) != t) return;
    if (nChosen) StartCapture(t, t->szFileNames);
    t->bCaptureDlgOpen = false;
}

void StartAutoCapture(Terminal* t) {
    if (!t->bCaptureAuto) return;
    char szPath[MAX_FILE_PATH];
    if (MruEntryPath(t->fileKinds[FILE_KIND_CAPTURE].szMru[0], szPath, sizeof szPath))
        StartCapture(t, szPath);
}

void CaptureWrite(Terminal* t, const BYTE* pData, char cDirection, int nCount) {
    if (!t->bCaptureOn || nCount <= 0) return;
    if (t->bCaptureHex) {
        CaptureHexDump(t, pData, cDirection, nCount);
        return;
    }
    for (int i = 0; i < nCount && t->bCaptureOn; ++i) {
        t->captureBuf[t->nCaptureLen++] = static_cast<char>(pData[i]);
        if (t->nCaptureLen >= CAPTURE_BUF_LEN) CaptureFlush(t, false);
    }
}

void CaptureFlush(Terminal* t, bool bKeep) {
    int r = fileAppendClosedFile(t, t->captureBuf, t->nCaptureLen, t->szCaptureFile);
    t->nCaptureLen = 0;
    if (!r && !bKeep) RequestStop(t);
}

void CapturePeriodicFlush(Terminal* t) {
    if (t->bCaptureOn && t->nCaptureLen > 0 && !t->bCaptureScreenMode) CaptureFlush(t, false);
}

bool CaptureFromMru(Terminal* t) {
    if (t->bCaptureDlgOpen) return true;
    char szPath[MAX_FILE_PATH];
    if (!MruEntryPath(t->fileKinds[FILE_KIND_CAPTURE].szMru[0], szPath, sizeof szPath))
        return false;
    StartCapture(t, szPath);
    return true;
}

bool CaptureScreenRow(Terminal* t, int nRow) {
    return WriteScreenRow(t, nRow, false);
}

void CaptureReceivedChunk(Terminal* t, const BYTE* pData, int nLen) {
    if (t->bCaptureOn && t->bCaptureRaw) CaptureWrite(t, pData, 'R', nLen);
}

void CaptureSentBlock(Terminal* t, const BYTE* pData, int nLen) {
    if (t->bCaptureOn && t->bCaptureRaw) CaptureWrite(t, pData, 'T', nLen);
}

// The ASCII stream turns every CR into CR LF; an LF that follows a CR is already written.
void CaptureReceivedText(Terminal* t, BYTE b) {
    if (!t->bCaptureOn || !t->bCaptureAscii) return;
    static const BYTE kCrLf[2] = {'\r', '\n'};
    if (b == '\r') {
        CaptureWrite(t, &kCrLf[0], 'R', 1);
        CaptureWrite(t, &kCrLf[1], 'R', 1);
        t->bLastWasCR = true;
        return;
    }
    bool bAfterCr = t->bLastWasCR;
    t->bLastWasCR = false;
    if (b == '\n' && bAfterCr) return;
    CaptureWrite(t, &b, 'R', 1);
}

int fileAppendClosedFile(Terminal* t, const char* pData, int nCount, char* szFile) {
    if (nCount == 0) return 1;
    if (t->bCaptureDayfile) {
        std::time_t now = Now();
        std::tm tm = *std::localtime(&now);
        if (tm.tm_year != t->nCaptureDayYear || tm.tm_yday != t->nCaptureDayOfYear) {
            char szPrefix[8];
            DayPrefix(tm, szPrefix);
            t->nCaptureDayYear = tm.tm_year;
            t->nCaptureDayOfYear = tm.tm_yday;
            bool bPrefixed = std::strncmp(szFile + FileNameStart(szFile), t->szDayPrefix, 7) == 0;
            std::memcpy(t->szDayPrefix, szPrefix, sizeof szPrefix);
            PrefixFileName(szFile, sizeof t->szCaptureFile, szPrefix, bPrefixed ? 7 : 0);
            ShowCaptureText(t, 61786, szFile, SBS_USED);
        }
    }
    std::FILE* f = std::fopen(szFile, "ab");
    if (!f) {
        PostCaptureBox(40024);
        return 0;
    }
    // The bytes count as written only once they reached the file: a full disk shows at
    // the flush or the close, not at fwrite.
    bool bWritten = std::fwrite(pData, 1, static_cast<std::size_t>(nCount), f) ==
                    static_cast<std::size_t>(nCount);
    bWritten = std::fflush(f) == 0 && bWritten;
    bWritten = std::fclose(f) == 0 && bWritten;
    if (!bWritten) {
        PostCaptureBox(40025);
        return 0;
    }
    return 1;
}

void ShowCaptureState(Terminal* t) {
    char szPath[MAX_FILE_PATH];
    if (!MruEntryPath(t->fileKinds[FILE_KIND_CAPTURE].szMru[0], szPath, sizeof szPath))
        std::strcpy(szPath, "---");
    ShowCaptureText(t, 61787, szPath, SBS_USED | SBS_RAISED);
}

CaptureTime PerfCounterToLocalTime(std::int64_t nCounter) {
    CaptureTime r{};
    double dElapsed = qpcFrequency > 0 ? static_cast<double>(nCounter - qpcBase) * 10000000.0 /
                                                 static_cast<double>(qpcFrequency) +
                                             0.5
                                       : 0.0;
    std::int64_t nUnix = static_cast<std::int64_t>(FileTimeValue(ftBase)) - FILETIME_UNIX_EPOCH +
                         static_cast<std::int64_t>(dElapsed);
    std::int64_t nSeconds = nUnix / 10000000;
    std::int64_t nFraction = nUnix % 10000000;
    if (nFraction < 0) {
        nFraction += 10000000;
        --nSeconds;
    }
    // Every received chunk asks for its time; within one second the calendar fields stay.
    // localtime_r, unlike localtime, does not look at the zone file again on every call.
    thread_local bool bCached = false;
    thread_local std::time_t tCached = 0;
    thread_local std::tm tmCached{};
    std::time_t tSeconds = static_cast<std::time_t>(nSeconds);
    if (!bCached || tSeconds != tCached) {
        bCached = localtime_r(&tSeconds, &tmCached) != nullptr;
        if (!bCached) return r;
        tCached = tSeconds;
    }
    const std::tm* pTm = &tmCached;
    r.nYear = pTm->tm_year + 1900;
    r.nMonth = pTm->tm_mon + 1;
    r.nDay = pTm->tm_mday;
    r.nHour = pTm->tm_hour;
    r.nMinute = pTm->tm_min;
    r.nSecond = pTm->tm_sec;
    r.nMilliseconds = static_cast<int>(nFraction / 10000);
    r.nRemainder = static_cast<int>(nFraction % 10000);
    return r;
}

int FormatHexHeader(char* szBuf, std::size_t cbBuf, char cDirection, const CaptureTime& tm,
                    int nCount) {
    return std::snprintf(szBuf, cbBuf, "%c %04d%02d%02d %02d:%02d:%02d.%03d.%04d %4d ", cDirection,
                         tm.nYear, tm.nMonth, tm.nDay, tm.nHour, tm.nMinute, tm.nSecond,
                         tm.nMilliseconds, tm.nRemainder, nCount);
}
