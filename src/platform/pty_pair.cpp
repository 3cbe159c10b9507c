/*
 * Opens the master end of a pseudo-terminal and gives tests byte transfer, waiting and a view of
 * the line settings through it. OpenPtyPair must succeed first, since the other calls use the
 * descriptor it stores. The master is non-blocking, so a caller pairs PtyWaitReadable with
 * PtyRead.
 */
#include "platform/pty_pair.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool OpenPtyPair(PtyPair* pPty) {
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char szName[64];
    if (grantpt(fd) < 0 || unlockpt(fd) < 0 || ptsname_r(fd, szName, sizeof szName) != 0) {
        // close may change errno, so the first failure is kept across it.
        int nError = errno;
        close(fd);
        errno = nError;
        return false;
    }
    pPty->fdMaster = fd;
    std::snprintf(pPty->szSlavePath, sizeof pPty->szSlavePath, "%s", szName);
    return true;
}

void ClosePtyMaster(PtyPair* pPty) {
    if (pPty->fdMaster >= 0) close(pPty->fdMaster);
    // With -1 stored, a second close does nothing.
    pPty->fdMaster = -1;
}

long PtyWrite(PtyPair* pPty, const void* pData, std::size_t cbData) {
    ssize_t n = write(pPty->fdMaster, pData, cbData);
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return n;
}

long PtyRead(PtyPair* pPty, void* pBuf, std::size_t cbBuf) {
    ssize_t n = read(pPty->fdMaster, pBuf, cbBuf);
    // A full or empty pty counts as 0 bytes moved; with the slave closed, Linux fails the read
    // with EIO, giving -1.
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return n;
}

bool PtyWaitReadable(PtyPair* pPty, int nMilliseconds) {
    pollfd p{pPty->fdMaster, POLLIN, 0};
    int rc;
    do {
        rc = poll(&p, 1, nMilliseconds);
    } while (rc < 0 && errno == EINTR);
    // poll reports a hang-up even though only POLLIN was asked for, so a closed slave also ends
    // the wait with true.
    return rc > 0;
}

bool GetPtyLineSettings(const PtyPair* pPty, PtyLineSettings* pSettings) {
    // On the master the mode calls reach the slave's settings.
    termios2 t{};
    if (ioctl(pPty->fdMaster, TCGETS2, &t) < 0) return false;
    PtyLineSettings& s = *pSettings;
    // termios2 holds the speed as a plain number, so rates without a Bxxx constant read back too.
    s.nBaud = t.c_ospeed;
    s.bOddParity = t.c_cflag & PARODD;
    s.bStickParity = t.c_cflag & CMSPAR;
    s.bTwoStopBits = t.c_cflag & CSTOPB;
    s.bRtsCts = t.c_cflag & CRTSCTS;
    s.bXonOutput = t.c_iflag & IXON;
    s.bXonInput = t.c_iflag & IXOFF;
    s.bParityCheck = t.c_iflag & INPCK;
    s.bRaw = !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_oflag & OPOST) &&
             !(t.c_iflag & (ICRNL | INLCR | IGNCR));
    return true;
}
