/*
 * Waits for processes, splits and quotes command lines, starts detached programs and writes
 * program files. Waiting uses a pidfd where the kernel offers one and otherwise polls /proc.
 * Quoting is the inverse of splitting, so an argument survives the trip into StartDetachedProcess.
 * File copies pass through WriteProgramFile, which either creates the target exclusively or
 * replaces it by renaming a finished temporary file. Failures are mostly reported through errno,
 * which is therefore saved across cleanup calls.
 */
#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The process state letter from /proc/<pid>/stat, 0 when the process does not exist.
char ProcessState(int nPid) {
    char szPath[64];
    std::snprintf(szPath, sizeof szPath, "/proc/%d/stat", nPid);
    FILE* f = std::fopen(szPath, "r");
    if (!f) return 0;
    char szLine[512];
    std::size_t n = std::fread(szLine, 1, sizeof szLine - 1, f);
    std::fclose(f);
    szLine[n] = 0;
    // The command name in parentheses may itself hold ") ".
    const char* p = std::strrchr(szLine, ')');
    // For "12 (x) y) S 1" the last parenthesis is the one after y, giving 'S'. Testing p[1] first
    // keeps p[2] from being read past a cut-off line.
    return p && p[1] == ' ' ? p[2] : 0;
}

// Kernels without pidfd_open: look at /proc every 20 ms. A zombie has ended.
std::uint32_t PollProcess(int nPid, std::uint32_t dwMilliseconds) {
    char c = ProcessState(nPid);
    if (c == 0) return WAIT_NO_PROCESS;
    Clock::time_point tEnd = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    // A process that vanishes between two looks has ended too; WAIT_NO_PROCESS is for one missing
    // at the first look. With a timeout of 0 a running process gives WAIT_TIMEOUT without any
    // sleep.
    while (c != 0 && c != 'Z' && c != 'X') {
        if (Clock::now() >= tEnd) return WAIT_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c = ProcessState(nPid);
    }
    return WAIT_OBJECT_0;
}

// write may take fewer bytes than asked, so the loop advances by what was accepted and retries
// after a signal.
bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

bool CopyContent(int fdFrom, int fdTo) {
    char buf[65536];
    for (;;) {
        ssize_t n = read(fdFrom, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A read of 0 is the end of the file. Syncing here puts the data on disk before
        // WriteProgramFile renames the copy into place, and brings out late write errors.
        if (n == 0) return fsync(fdTo) == 0;
        if (!WriteAll(fdTo, buf, static_cast<std::size_t>(n))) return false;
    }
}

} // namespace

std::uint32_t WaitForProcess(int nPid, std::uint32_t dwMilliseconds) {
    if (nPid <= 0) return WAIT_NO_PROCESS;
    long fd = syscall(SYS_pidfd_open, nPid, 0);
    if (fd < 0) {
        if (errno == ESRCH) return WAIT_NO_PROCESS;
        // EPERM is treated like a missing call, since a system call filter may refuse pidfd_open
        // that way.
        if (errno == ENOSYS || errno == EPERM) return PollProcess(nPid, dwMilliseconds);
        return WAIT_FAILED;
    }
    // The deadline is fixed once, so signals do not lengthen the wait: a 500 ms wait interrupted
    // after 200 ms polls again for about 300.
    Clock::time_point tEnd = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    std::uint32_t dwResult = WAIT_FAILED;
    for (;;) {
        auto nLeft =
            std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - Clock::now()).count();
        pollfd pfd = {static_cast<int>(fd), POLLIN, 0};
        // A pidfd becomes readable when its process ends. The remaining time is held at 0 or above
        // because a negative timeout would make poll wait without limit.
        int n = poll(&pfd, 1, nLeft > 0 ? static_cast<int>(nLeft) : 0);
        if (n > 0) {
            dwResult = WAIT_OBJECT_0;
            break;
        }
        if (n == 0) {
            dwResult = WAIT_TIMEOUT;
            break;
        }
        if (errno != EINTR) break;
    }
    int nSaved = errno;
    close(static_cast<int>(fd));
    errno = nSaved;
    return dwResult;
}

// Blanks separate arguments outside quotes, and quotes may open or close in mid-word. An unclosed
// quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(const char* szCommandLine) {
    std::vector<std::string> args;
    const char* p = szCommandLine;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p) break;
        std::string sArg;
        bool bQuoted = false;
        for (; *p && (bQuoted || (*p != ' ' && *p != '\t')); ++p) {
            // A backslash escapes just a quote or another backslash, inside quotes or out; before
            // other characters it is kept, so a\b stays a\b.
            if (*p == '\\' && (p[1] == '"' || p[1] == '\\')) {
                sArg += *++p;
            } else if (*p == '"') {
                bQuoted = !bQuoted;
            } else {
                sArg += *p;
            }
        }
        // Pushed even when empty, so that "" yields an empty argument.
        args.push_back(std::move(sArg));
    }
    return args;
}

std::string QuoteCommandArgument(const char* szArgument) {
    // An empty argument must be quoted, or SplitCommandLine would lose it. Text such as a"b comes
    // out as "a\"b".
    if (*szArgument && !std::strpbrk(szArgument, " \t\"\\")) return szArgument;
    std::string s = "\"";
    for (const char* p = szArgument; *p; ++p) {
        if (*p == '"' || *p == '\\') s += '\\';
        s += *p;
    }
    return s + "\"";
}

bool StartDetachedProcess(const char* szCommandLine) {
    std::vector<std::string> args = SplitCommandLine(szCommandLine);
    // posix_spawn does not search PATH, so the program has to be an absolute path. An empty first
    // argument fails this test as well.
    if (args.empty() || args[0][0] != '/') {
        errno = ENOENT;
        return false;
    }
    // Holds pointers into the strings of args, which must stay unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    // The posix_spawn family returns its error code instead of setting errno, so each failure is
    // copied there for the caller.
    int nError = posix_spawnattr_init(&attr);
    if (nError) {
        errno = nError;
        return false;
    }
    nError = posix_spawn_file_actions_init(&actions);
    if (nError) {
        posix_spawnattr_destroy(&attr);
        errno = nError;
        return false;
    }
    // The new instance inherits no descriptors beyond the standard three, an empty signal
    // mask and default dispositions, and leaves our session.
    sigset_t sigEmpty, sigAll;
    sigemptyset(&sigEmpty);
    sigfillset(&sigAll);
    // The flags make the attributes count: without them the mask and default set below would be
    // ignored.
    nError = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                 POSIX_SPAWN_SETSIGDEF);
    if (!nError) nError = posix_spawnattr_setsigmask(&attr, &sigEmpty);
    if (!nError) nError = posix_spawnattr_setsigdefault(&attr, &sigAll);
    if (!nError) nError = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid;
    if (!nError) nError = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (nError) {
        errno = nError;
        return false;
    }
    return true;
}

bool MakeFileExecutable(const char* szPath) {
    struct stat st;
    if (stat(szPath, &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    // Gives execute permission to whoever may read: 0644 becomes 0755, and 0640 becomes 0750.
    return chmod(szPath, mode | ((mode & 0444) >> 2)) == 0;
}

bool WriteProgramFile(const char* szTo, unsigned nMode, bool bFailIfExists,
                      const std::function<bool(int)>& fnWrite) {
    std::string sWrite = szTo;
    int fdTo;
    if (bFailIfExists) {
        fdTo = open(szTo, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } else {
        // The temporary name extends the target's own path, so both lie in one directory and
        // rename can replace the target in a single step.
        sWrite += ".XXXXXX";
        fdTo = mkostemp(sWrite.data(), O_CLOEXEC);
    }
    // Returning here, before the cleanup, leaves a file that already existed untouched.
    if (fdTo < 0) return false;
    // fchmod sets the mode exactly, whereas a mode given to open would be reduced by the umask.
    bool bOk = fchmod(fdTo, static_cast<mode_t>(nMode)) == 0 && fnWrite(fdTo);
    int nSaved = errno;
    // A close error counts only if nothing failed earlier, so errno keeps the first cause.
    if (close(fdTo) != 0 && bOk) {
        bOk = false;
        nSaved = errno;
    }
    if (bOk && !bFailIfExists && rename(sWrite.c_str(), szTo) != 0) {
        bOk = false;
        nSaved = errno;
    }
    // Removes the incomplete file, which this call created itself, whether under the target or the
    // temporary name.
    if (!bOk) {
        unlink(sWrite.c_str());
        errno = nSaved;
    }
    return bOk;
}

bool CopyProgramFile(const char* szFrom, const char* szTo, bool bFailIfExists) {
    int fdFrom = open(szFrom, O_RDONLY | O_CLOEXEC);
    if (fdFrom < 0) return false;
    struct stat st;
    // The copy takes the source's permission bits; the mask 0777 leaves out set-user-ID,
    // set-group-ID and sticky.
    bool bOk = fstat(fdFrom, &st) == 0 &&
               WriteProgramFile(szTo, st.st_mode & 0777, bFailIfExists,
                                [fdFrom](int fdTo) { return CopyContent(fdFrom, fdTo); });
    int nSaved = errno;
    close(fdFrom);
    errno = nSaved;
    return bOk;
}

bool CreateUniqueFile(const char* szDir, const char* szPrefix, const char* szSuffix, char* szOut,
                      std::size_t cbOut) {
    // The parts are joined without a separator, so szDir has to bring its own trailing slash.
    std::string sName = std::string(szDir) + szPrefix + "XXXXXX" + szSuffix;
    // Checked before anything is created, so a short buffer leaves no file behind; >= reserves the
    // terminator's byte.
    if (sName.size() >= cbOut) {
        errno = ENAMETOOLONG;
        return false;
    }
    // Replaces the six X's before the suffix and creates the file, which stays on disk, empty, to
    // hold the name for the caller.
    int fd = mkostemps(sName.data(), static_cast<int>(std::strlen(szSuffix)), O_CLOEXEC);
    if (fd < 0) return false;
    if (close(fd) != 0) {
        int nSaved = errno;
        unlink(sName.c_str());
        errno = nSaved;
        return false;
    }
    std::memcpy(szOut, sName.c_str(), sName.size() + 1);
    return true;
}
