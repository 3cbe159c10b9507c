// The serial line: a pty whose slave side the terminal program opens like a port. A session
// lives from an open of the slave to its close; reopening it (a port reset) starts a fresh
// shell, as a target would after its line was cut.
#include <fcntl.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "transport.h"

namespace orvex {

namespace {

constexpr int HUP_RECHECK_MS = 50;

int OpenMaster(std::string& slavePath) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        std::perror("orvex-sim: posix_openpt");
        return -1;
    }
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        std::perror("orvex-sim: pty");
        close(master);
        return -1;
    }
    slavePath = name;
    // Raw from the start, so that the slave's line discipline neither echoes nor edits what
    // the shell receives before the terminal program sets its own line settings.
    int slave = open(name, O_RDWR | O_NOCTTY);
    termios tio{};
    if (slave < 0 || tcgetattr(slave, &tio) != 0) {
        std::perror("orvex-sim: pty slave");
        if (slave >= 0) close(slave);
        close(master);
        return -1;
    }
    cfmakeraw(&tio);
    if (tcsetattr(slave, TCSANOW, &tio) != 0) std::perror("orvex-sim: tcsetattr");
    close(slave);
    int flags = fcntl(master, F_GETFL);
    if (flags < 0 || fcntl(master, F_SETFL, flags | O_NONBLOCK) != 0) {
        std::perror("orvex-sim: fcntl");
        close(master);
        return -1;
    }
    return master;
}

// Writes as much of pending as the pty takes; false when the line is gone.
bool Flush(int fd, std::string& pending) {
    while (!pending.empty()) {
        ssize_t n = write(fd, pending.data(), pending.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return true;
            return false;
        }
        pending.erase(0, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

int RunPty(const RunOptions& options) {
    std::string slavePath;
    int master = OpenMaster(slavePath);
    if (master < 0) return 1;
    // An open of the slave that nobody else holds starts a new session, also when the
    // terminal program closes and reopens the port faster than the hang-up shows on the
    // master. Opens by others while the line is held (a probe of the device, a second
    // program refused by its lock) leave the session alone.
    int opens = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (opens >= 0 && inotify_add_watch(opens, slavePath.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        close(opens);
        opens = -1;
    }
    if (opens < 0) std::perror("orvex-sim: inotify (reopening is noticed only after a pause)");
    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);
    std::unique_ptr<Shell> shell;
    std::string pending;
    char buf[65536];
    int rc = 0;
    int openers = 0;
    while (!StopRequested()) {
        pollfd p[2] = {{master, POLLIN, 0}, {opens, POLLIN, 0}};
        if (shell && shell->ReadingPaused()) p[0].events = 0;
        if (!pending.empty()) p[0].events |= POLLOUT;
        int64_t wake = shell && pending.empty() ? shell->NextWakeMs() : -1;
        if (!WaitEvents(p, 2, wake)) {
            rc = 1;
            break;
        }
        bool reopened = false;
        if (p[1].revents & POLLIN) {
            alignas(inotify_event) char events[4096];
            ssize_t n = read(opens, events, sizeof events);
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + i);
                if ((e->mask & IN_OPEN) && openers++ == 0) reopened = true;
                if ((e->mask & IN_CLOSE) && openers > 0) --openers;
                i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        if ((p[0].revents & POLLHUP) || reopened) {
            if (shell) {
                Log(options, "line closed");
                shell.reset();
                pending.clear();
            }
            if (!reopened) {
                // Nobody has the line open: wait for the next open instead of spinning.
                pollfd wait{opens, POLLIN, 0};
                if (!WaitEvents(&wait, 1, opens < 0 ? NowMs() + HUP_RECHECK_MS : -1)) {
                    rc = 1;
                    break;
                }
                continue;
            }
        }
        if (!shell) {
            Log(options, "line opened");
            shell = std::make_unique<Shell>(options.shell);
        }
        if (p[0].revents & POLLIN) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) shell->Input(std::string_view(buf, static_cast<size_t>(n)), NowMs());
        }
        if (pending.empty()) pending = shell->Output(NowMs());
        if (!Flush(master, pending)) pending.clear();
        LogShell(options, *shell, "pty");
    }
    if (opens >= 0) close(opens);
    close(master);
    return rc;
}

} // namespace orvex
