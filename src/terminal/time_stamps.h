// Time stamps of received lines: each ring line keeps the local time its first received byte
// arrived (that of the chunk that brought it); the gutter left of the text area shows them
// (hh:mm:ss.mmm) while the option "Time stamps" is on, and Copy all gives them with the
// option "Copy with time stamps". The 80 columns, the emulations and capture files do not
// see them.
#pragma once

#include <cstdint>

#include "terminal/terminal.h"

constexpr int CMD_TIME_STAMPS = 41606;
constexpr int CMD_COPY_TIME_STAMPS = 41607;
// Cells of the gutter: "hh:mm:ss.mmm" and a blank.
constexpr int TIME_STAMP_CELLS = 13;

// Around the emulation of a received chunk: its arrival time, then the lines it has written
// or scrolled in take it unless they have one.
void KsTimeStampsBegin(Terminal* t);
void KsTimeStampsEnd(Terminal* t);
// The stamp of a row as "hh:mm:ss.mmm" (empty for none); szBuf holds at least 13 bytes.
void KsFormatTimeStamp(const Terminal* t, int nRow, char* szBuf);
// Copy all's text of the rows from nFirstRow on, one per line, each line given its row's
// stamp and a blank in front.
void KsAddTimeStamps(const Terminal* t, int nFirstRow, TextBuffer* pBuf);
// The two menu commands; false for other commands.
bool KsTimeStampCommand(Terminal* t, int nId);
// Keys "TimeStamps" and "CopyTimeStamps" of the font section; the menu checks show the
// options of the terminal that has the focus.
void LoadTimeStampOptions(Terminal* t);
void ShowTimeStampOptions(const Terminal* t);
