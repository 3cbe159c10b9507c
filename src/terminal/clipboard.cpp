/*
 * Carries text between the terminal's screen and the desktop. A copy takes a range of screen rows
 * into a TextBuffer, turns its code page 437 bytes into UTF-8 and hands the result to the
 * clipboard, the PRIMARY selection or both. A paste runs the other way: UTF-8 is decoded into code
 * points, reduced to one byte each and sent at once, or written to a temporary file for the Send
 * command. The file's name and the flag that it exists live in the Terminal record, where
 * DeletePasteFile finds them.
 */
#include "terminal/clipboard.h"

#include <cstring>
#include <new>

#include "app/app.h"
#include "app/errors.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "platform/clipboard.h"
#include "platform/paint.h"
#include "platform/temp_file.h"
#include "serial/transmit.h"
#include "terminal/marking.h"
#include "terminal/terminal_services.h"
#include "terminal/time_stamps.h"

namespace {

// Three bytes are the longest form written here, so u must lie below 0x10000; callers rely on that
// when they reserve three bytes for each input byte. U+2502 gives E2 94 82.
int PutUtf8(char32_t u, char* pOut) {
    if (u < 0x80) {
        pOut[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        pOut[0] = static_cast<char>(0xC0 | (u >> 6));
        pOut[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    pOut[0] = static_cast<char>(0xE0 | (u >> 12));
    pOut[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    pOut[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

// The next code point of UTF-8 text; a malformed sequence gives U+FFFD for its first byte.
char32_t NextCodePoint(const std::string& s, std::size_t* pi) {
    std::size_t i = *pi;
    unsigned char c = static_cast<unsigned char>(s[i]);
    *pi = i + 1;
    if (c < 0x80) return c;
    std::size_t nMore = (c & 0xE0) == 0xC0   ? 1
                        : (c & 0xF0) == 0xE0 ? 2
                        : (c & 0xF8) == 0xF0 ? 3
                                             : 0;
    // A continuation byte on its own has nMore 0. The last byte needed is at i + nMore, so a
    // sequence cut off by the end of the text is refused before anything past it is read.
    if (nMore == 0 || i + nMore >= s.size()) return 0xFFFD;
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes.
    char32_t u = c & (0x3F >> nMore);
    for (std::size_t k = 1; k <= nMore; ++k) {
        unsigned char b = static_cast<unsigned char>(s[i + k]);
        // The index still stands just after the lead byte, so the offending byte is decoded again
        // on its own and an ASCII character there is not lost.
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        u = (u << 6) | (b & 0x3F);
    }
    *pi = i + 1 + nMore;
    return u;
}

// Entry i of the table is the character of byte 0x80 + i, and 0 marks a byte without one. U+2019
// is entry 18 and becomes 0x92, while U+0081 is not in the table and becomes '?'.
char Cp1252Of(char32_t u) {
    static const char16_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == u) return static_cast<char>(0x80 + i);
    return '?';
}

// The long paste: a temporary file that the Send command transfers.
void PasteThroughFile(Terminal* t, const char* pText, int n) {
    // A name of MAX_PATH_LEN characters or more is refused like a failed creation.
    int fd = CreateUniqueTempFile(nullptr, "ksx", t->szPasteFile, MAX_PATH_LEN);
    if (fd < 0) {
        StringBox(t->hWnd, 61745, nullptr, MB_ICONEXCLAMATION);
        return;
    }
    bool bWritten = WriteAllToFile(fd, pText, static_cast<std::size_t>(n));
    if (!bWritten) SystemErrorBox(t->hWnd, 61746);
    // The file is closed even after a failed write, and a failed close counts as a failed write,
    // so a file that may be incomplete is deleted and never sent.
    if (!CloseFile(fd)) {
        SystemErrorBox(t->hWnd, 61747);
        bWritten = false;
    }
    if (!bWritten) {
        DeleteFileByName(t->szPasteFile);
        t->szPasteFile[0] = 0;
        return;
    }
    const char* szTitle = std::strrchr(t->szPasteFile, '/');
    szTitle = szTitle ? szTitle + 1 : t->szPasteFile;
    StringBox(t->hWnd, 61748, nullptr, MB_ICONEXCLAMATION, szTitle, t->szPasteFile, n);
    // Set before the transfer starts, because DeletePasteFile does nothing without it. When no
    // start function is installed, nothing would fetch the file and it is deleted right here.
    t->bPasteFile = true;
    t->nCommand = CMD_SEND;
    if (terminalServices.pfnStartOperating) {
        terminalServices.pfnStartOperating(t);
        return;
    }
    DeletePasteFile(t);
}

} // namespace

int ScreenTextToUtf8(const char* pText, int nLen, char* pOut) {
    int n = 0;
    for (int i = 0; i < nLen; ++i) {
        unsigned char c = static_cast<unsigned char>(pText[i]);
        // Only a CR directly before an LF is dropped; a lone CR is converted like other screen
        // bytes. A zero byte becomes a blank.
        if (c == '\r' && i + 1 < nLen && pText[i + 1] == '\n') continue;
        if (c == '\n')
            pOut[n++] = '\n';
        else
            n += PutUtf8(c == 0 ? U' ' : Cp437ToUnicode(c), pOut + n);
    }
    return n;
}

// Each code point takes at least one byte of input and gives at most one of output, which is why
// sUtf8.size() bytes are enough. "a\r\nb\nc" becomes "a\rb\rc"; a NUL ends the text.
int PasteBytesOf(const std::string& sUtf8, char* pOut) {
    int n = 0;
    bool bAfterCr = false;
    for (std::size_t i = 0; i < sUtf8.size();) {
        char32_t u = NextCodePoint(sUtf8, &i);
        if (u == 0) break;
        if (u == '\n') {
            if (!bAfterCr) pOut[n++] = '\r';
            // Cleared so that only the first LF after a CR is swallowed: "\r\n\n" gives two CRs.
            bAfterCr = false;
            continue;
        }
        bAfterCr = u == '\r';
        pOut[n++] = Cp1252Of(u);
    }
    return n;
}

void CopyToClipboard(Terminal* t, const TextBuffer* pBuf) {
    if (!pBuf->pText || pBuf->nLength == 0) return;
    // nLength counts one byte more than the text has.
    int nLen = pBuf->nLength - 1;
    std::unique_ptr<char[]> pUtf8(new (std::nothrow) char[static_cast<std::size_t>(nLen) * 3 + 1]);
    if (!pUtf8) {
        StringBox(t->hWnd, 40028, nullptr, MB_ICONEXCLAMATION);
        return;
    }
    int n = ScreenTextToUtf8(pBuf->pText.get(), nLen, pUtf8.get());
    std::string sText(pUtf8.get(), static_cast<std::size_t>(n));
    if (!SetClipboardText(sText)) return;
    SetPrimarySelectionText(sText);
    UpdateMarkingMenus(t);
}

void CopyMarkedText(Terminal* t) {
    if (!t->bMarking) {
        if (t->lastCopy.pText) CopyToClipboard(t, &t->lastCopy);
        return;
    }
    TextBuffer buf;
    if (KsCopyRange(t, &buf, t->nMarkStartCol, t->nMarkStartRow, t->nMarkEndCol, t->nMarkEndRow))
        CopyToClipboard(t, &buf);
}

void CopyAllText(Terminal* t) {
    // Negative rows are scrollback, so the range begins at its oldest row. KsTrimRange narrows r
    // in place, and the time stamps must be given the trimmed start row to match the copied text.
    MarkRange r{0, -t->nScrollbackRows, SCREEN_COLUMNS, SCREEN_ROWS - 1};
    KsTrimRange(t, &r);
    TextBuffer buf;
    if (KsCopyRange(t, &buf, r.nStartCol, r.nStartRow, r.nEndCol, r.nEndRow)) {
        if (t->bCopyTimeStamps) KsAddTimeStamps(t, r.nStartRow, &buf);
        CopyToClipboard(t, &buf);
    }
}

static std::string ScreenTextOf(const TextBuffer& buf) {
    std::string s(static_cast<std::size_t>(buf.nLength) * 3, 0);
    s.resize(
        static_cast<std::size_t>(ScreenTextToUtf8(buf.pText.get(), buf.nLength - 1, s.data())));
    return s;
}

void SetPrimaryFromMarking(Terminal* t) {
    if (!t->bMarking) return;
    TextBuffer buf;
    if (KsCopyRange(t, &buf, t->nMarkStartCol, t->nMarkStartRow, t->nMarkEndCol, t->nMarkEndRow))
        SetPrimarySelectionText(ScreenTextOf(buf));
}

void PasteFromClipboard(Terminal* t, bool bPrimary) {
    // Pasted text is typed text: while the engine drives the target's shell it would break
    // into the dialogue (the menu item is grayed, the middle button and the key are not).
    if (t->nEngineFlags & ~ENGINE_DISPLAY) return;
    std::string sText;
    bool bText = bPrimary ? GetPrimarySelectionText(&sText) : GetClipboardText(&sText);
    if (!bText || sText.empty()) {
        UpdateMarkingMenus(t);
        StringBox(t->hWnd, 61750, nullptr, MB_ICONEXCLAMATION);
        return;
    }
    std::unique_ptr<char[]> pBytes(new (std::nothrow) char[sText.size() + 1]());
    if (!pBytes) {
        StringBox(t->hWnd, 61749, nullptr, MB_ICONEXCLAMATION);
        return;
    }
    int n = PasteBytesOf(sText, pBytes.get());
    pBytes[static_cast<std::size_t>(n)] = 0;
    if (n == 0) return;
    // A short paste that KsSendData refuses also falls through to the file.
    if (n <= PASTE_DIRECT_MAX && KsSendData(t, pBytes.get(), n)) return;
    PasteThroughFile(t, pBytes.get(), n);
}

void DeletePasteFile(Terminal* t) {
    if (!t->bPasteFile) return;
    DeleteFileByName(t->szPasteFile);
    t->bPasteFile = false;
}
