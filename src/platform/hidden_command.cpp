#include "platform/hidden_command.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool SplitCommandLine(const char* szCommandLine, std::vector<std::string>* pArgs) {
    pArgs->clear();
    std::string sArg;
    bool bInArg = false;
    bool bQuoted = false;
    for (const char* p = szCommandLine; *p; ++p) {
        char c = *p;
        if (c == '"') {
            bQuoted = !bQuoted;
            bInArg = true; // "" is an empty argument
            continue;
        }
        if (!bQuoted && (c == ' ' || c == '\t')) {
            if (bInArg) pArgs->push_back(sArg);
            sArg.clear();
            bInArg = false;
            continue;
        }
        sArg += c;
        bInArg = true;
    }
    if (bQuoted) return false;
    if (bInArg) pArgs->push_back(sArg);
    return !pArgs->empty();
}

namespace {

// The child's start: /dev/null for input and both outputs, nothing else open, and every
// signal at its default (we ignore SIGPIPE, and an ignored signal survives exec).
int PrepareSpawn(posix_spawn_file_actions_t* pActions, posix_spawnattr_t* pAttr) {
    int rc = posix_spawn_file_actions_addopen(pActions, 0, "/dev/null", O_RDONLY, 0);
    if (!rc) rc = posix_spawn_file_actions_addopen(pActions, 1, "/dev/null", O_WRONLY, 0);
    if (!rc) rc = posix_spawn_file_actions_adddup2(pActions, 1, 2);
    if (!rc) rc = posix_spawn_file_actions_addclosefrom_np(pActions, 3);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    if (!rc) rc = posix_spawnattr_setsigdefault(pAttr, &all);
    if (!rc) rc = posix_spawnattr_setsigmask(pAttr, &none);
    if (!rc) rc = posix_spawnattr_setflags(pAttr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    return rc;
}

} // namespace

bool RunHiddenProcess(const char* szCommandLine, int* pnExitCode) {
    *pnExitCode = -1;
    std::vector<std::string> args;
    if (!SplitCommandLine(szCommandLine, &args)) {
        errno = EINVAL;
        return false;
    }
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc) {
        errno = rc;
        return false;
    }
    rc = posix_spawnattr_init(&attr);
    if (rc) {
        posix_spawn_file_actions_destroy(&actions);
        errno = rc;
        return false;
    }
    rc = PrepareSpawn(&actions, &attr);
    pid_t pid = -1;
    // glibc reports a failed exec (a missing program) here, not as exit status 127.
    if (!rc) rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc) {
        errno = rc;
        return false;
    }

    int nStatus = 0;
    pid_t r;
    do {
        r = waitpid(pid, &nStatus, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid && WIFEXITED(nStatus)) *pnExitCode = WEXITSTATUS(nStatus);
    return true;
}
