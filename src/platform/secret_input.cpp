/*
 * Reads one line from standard input, hiding it when typed at a terminal. ReadSecretLine switches
 * the terminal to quiet mode, lets ReadLine collect the bytes, then restores the saved settings on
 * success and failure alike. A failed read leaves the buffer wiped and the length zero.
 */
#include "platform/secret_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "platform/password_hash.h"

bool InputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

namespace {

// Reads bytes up to the line end; false on error, cancel, overflow, or end before text.
bool ReadLine(bool bTerminal, char* szBuf, std::size_t cbBuf, std::size_t* pnLen) {
    std::size_t n = 0;
    bool bOverflow = false;
    bool bAny = false;
    for (;;) {
        char c;
        // Single-byte reads leave whatever follows the line end in a pipe for the next reader.
        ssize_t r = read(STDIN_FILENO, &c, 1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        bAny = true;
        if (c == '\n') break;
        // With ISIG off, Ctrl+C arrives as a byte.
        if (bTerminal && c == '\x03') {
            errno = ECANCELED;
            return false;
        }
        // One byte stays reserved for the terminator: a buffer of 8 takes 7 characters. Further
        // bytes are dropped but still read, so they cannot pass for the next line.
        if (n + 1 < cbBuf)
            szBuf[n++] = c;
        else
            bOverflow = true;
    }
    if (n > 0 && szBuf[n - 1] == '\r') --n;
    szBuf[n] = 0;
    *pnLen = n;
    if (bOverflow) {
        errno = EMSGSIZE;
        return false;
    }
    // An empty line still counts as input and succeeds with length 0.
    if (!bAny) {
        errno = ENODATA;
        return false;
    }
    return true;
}

} // namespace

bool ReadSecretLine(const char* szPrompt, char* szBuf, std::size_t cbBuf, std::size_t* pnLen) {
    *pnLen = 0;
    if (cbBuf == 0) {
        errno = EMSGSIZE;
        return false;
    }
    bool bTerminal = InputIsTerminal();
    termios saved;
    if (bTerminal) {
        if (tcgetattr(STDIN_FILENO, &saved) != 0) return false;
        termios quiet = saved;
        // With ISIG on, Ctrl+C could end the process while echo is still off.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
        quiet.c_lflag |= ECHONL;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return false;
        std::fputs(szPrompt, stderr);
        std::fflush(stderr);
    }
    bool bOk = ReadLine(bTerminal, szBuf, cbBuf, pnLen);
    // The terminal calls and the wipe below may change errno.
    int nError = errno;
    if (bTerminal) {
        // ECHONL shows the line end; a cancel needs one of its own.
        if (!bOk) std::fputc('\n', stderr);
        // A failed restore turns a good read into a failure, so the secret is wiped too.
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved) != 0 && bOk) {
            nError = errno;
            bOk = false;
        }
    }
    if (!bOk) {
        WipeSecret(szBuf, cbBuf);
        *pnLen = 0;
    }
    errno = nError;
    return bOk;
}
