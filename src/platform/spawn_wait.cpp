/*
 * Starts a child with posix_spawnp and blocks the calling thread until that child ends. Stream
 * redirections and signal settings are prepared first in one cleanup object, so an early return
 * releases just what was initialised. The posix_spawn family returns its error number instead of
 * setting errno, so each failure is copied there before -1 goes back.
 */
#include "platform/spawn_wait.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Releases what posix_spawn's setup holds however the start ends.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    // True only after the matching init succeeded; destroying an uninitialised object is
    // undefined.
    bool bActions = false;
    bool bAttr = false;
    ~SpawnSetup() {
        if (bActions) posix_spawn_file_actions_destroy(&actions);
        if (bAttr) posix_spawnattr_destroy(&attr);
    }
};

} // namespace

int SpawnHiddenAndWait(const std::vector<std::string>& args, int* pnExitCode) {
    *pnExitCode = -1;
    if (args.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    // The exec convention needs a closing null; the other pointers borrow from args, which
    // outlives the call.
    argv.push_back(nullptr);

    SpawnSetup setup;
    int rc = posix_spawn_file_actions_init(&setup.actions);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    setup.bActions = true;
    for (int fd : {0, 1, 2}) {
        rc = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null",
                                              fd == 0 ? O_RDONLY : O_WRONLY, 0);
        if (rc != 0) {
            errno = rc;
            return -1;
        }
    }
    rc = posix_spawnattr_init(&setup.attr);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    setup.bAttr = true;
    // The child gets default signal handling and an empty mask whatever ours are.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    // The two signal sets take effect only through the flags set last.
    if ((rc = posix_spawnattr_setsigdefault(&setup.attr, &all)) != 0 ||
        (rc = posix_spawnattr_setsigmask(&setup.attr, &none)) != 0 ||
        (rc = posix_spawnattr_setflags(&setup.attr,
                                       POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK)) != 0) {
        errno = rc;
        return -1;
    }
    pid_t pid;
    rc = posix_spawnp(&pid, argv[0], &setup.actions, &setup.attr, argv.data(), environ);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    int nStatus = 0;
    pid_t r;
    // A handled signal can interrupt the wait; giving up then would leave the child unreaped.
    do {
        r = waitpid(pid, &nStatus, 0);
    } while (r == -1 && errno == EINTR);
    // Exit status 3 stores 3; death by a signal keeps the initial -1.
    if (r == pid && WIFEXITED(nStatus)) *pnExitCode = WEXITSTATUS(nStatus);
    return 0;
}
