// Capture ("protocol") files: the screen as rows leave it, the ASCII stream of displayed
// text, or the raw bytes exchanged with the target, optionally as a time-stamped hex dump.
// The file is never kept open: every write opens it for appending and closes it again, so
// other programs can read it at any time.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/wintypes.h"
#include "terminal/terminal.h"

// Command ids of the terminal menu.
constexpr int CMD_CAPTURE = 143;
constexpr int CMD_CAPTURE_OFF = 144;

// Starts capture into the file (at most 517 characters). A file that cannot be opened
// shows the system error box (unless the terminal is quiet) and leaves capture as it was.
// Returns whether capture now runs.
bool StartCapture(Terminal* t, const char* szFile);
// Command 144: writes what is still pending (in screen mode the 25 screen rows), then
// capture is off.
void StopCapture(Terminal* t);
// Command 143: the capture file dialog, then capture into the chosen file.
void KsCaptureCommand(Terminal* t);
// "CaptureAuto" when the connection has opened: capture into the newest capture MRU entry.
void StartAutoCapture(Terminal* t);

// Puts bytes into the capture buffer, raw or as hex dump; cDirection is 'R' or 'T'.
void CaptureWrite(Terminal* t, const BYTE* pData, char cDirection, int nCount);
// Writes the buffer out and empties it; a failed write stops capture unless bKeep.
void CaptureFlush(Terminal* t, bool bKeep);
// The terminal's 500 ms beat: the buffer goes out unless the mode is screen appearance.
void CapturePeriodicFlush(Terminal* t);
// A click on the capture field while capture is off: capture into the newest capture MRU
// entry. False when there is none; true without doing anything while the dialog is open.
bool CaptureFromMru(Terminal* t);
// Appends a screen row to the capture file in "Screen appearance" mode; a failed write
// stops capture. Returns whether capture is still on.
bool CaptureScreenRow(Terminal* t, int nRow);

// The seams of the receive and transmit paths. Each does nothing unless capture is on in
// the mode it serves.
void CaptureReceivedChunk(Terminal* t, const BYTE* pData, int nLen); // raw, before emulation
void CaptureReceivedText(Terminal* t, BYTE b); // the emulations' text-capture step
void CaptureSentBlock(Terminal* t, const BYTE* pData, int nLen); // every block transmitted

// Appends to the file named by szFile, which is renamed in place first in day-file mode
// when the local date has changed. 1 on success, 0 after a message box.
int fileAppendClosedFile(Terminal* t, const char* pData, int nCount, char* szFile);
// The capture field's text for capture off, with the newest capture MRU entry.
void ShowCaptureState(Terminal* t);

// Local time of a performance-counter reading with the 100 ns units below its millisecond.
struct CaptureTime {
    int nYear, nMonth, nDay, nHour, nMinute, nSecond, nMilliseconds;
    int nRemainder; // 0..9999
};
CaptureTime PerfCounterToLocalTime(std::int64_t nCounter);
// The header of a hex-dump entry; returns its length.
int FormatHexHeader(char* szBuf, std::size_t cbBuf, char cDirection, const CaptureTime& tm,
                    int nCount);

// The wall clock the day files follow; tests set a fixed one. Null restores the system's.
using CaptureClock = std::time_t (*)();
void SetCaptureClock(CaptureClock pfnClock);
