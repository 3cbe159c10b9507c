// Copy and paste. The clipboard gets the Unicode of what the screen shows (the ring holds
// code page 437 bytes); pasted text goes to the target as Windows-1252 bytes with each
// line end as one CR, directly when it is short, else as a temporary file that the Send
// command transfers.
#pragma once

#include <string>

#include "target/operating_command.h"
#include "terminal/terminal.h"

// Longest paste sent directly.
constexpr int PASTE_DIRECT_MAX = 8192;
constexpr int CMD_COPY = 160;
constexpr int CMD_PASTE = 161;
constexpr int CMD_COPY_ALL = 40013;

// Puts the buffer's text on the clipboard and, for the middle button, in the PRIMARY
// selection.
void CopyToClipboard(Terminal* t, const TextBuffer* pBuf);
// Command 160 "&Copy": the marked text, or without a marking the text saved when the
// marking left the scrollback.
void CopyMarkedText(Terminal* t);
// Command 40013 "C&opy all": screen and scrollback without empty rows at either end.
void CopyAllText(Terminal* t);
// A marking made with the mouse becomes the PRIMARY selection.
void SetPrimaryFromMarking(Terminal* t);
// Command 161 "&Paste" (bPrimary false) and the middle click (true).
void PasteFromClipboard(Terminal* t, bool bPrimary);

// Deletes the temporary file of a long paste, when there is one.
void DeletePasteFile(Terminal* t);

// UTF-8 of screen text (code page 437 bytes, rows joined by CR LF) with the line ends the
// desktop's text uses (LF); pOut must hold 3 × nLen bytes. Returns the bytes written.
int ScreenTextToUtf8(const char* pText, int nLen, char* pOut);
// Clipboard text as the bytes the target gets: Windows-1252 ('?' for characters outside
// it), CR LF and a lone LF each become one CR. Returns the number of bytes written to
// pOut, which must hold sUtf8.size() bytes.
int PasteBytesOf(const std::string& sUtf8, char* pOut);
