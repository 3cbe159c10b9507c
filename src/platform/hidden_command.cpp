/*
 * Runs a program without a shell or visible output and waits for it to end. The command line is
 * split into arguments, the child's descriptors and signals are prepared, and posix_spawnp starts
 * it. Given a string for errors, it also pipes standard error back and runs the child in the C
 * locale. During setup rc holds the first error, and later steps are skipped once it is set, so
 * that cleanup happens in one place.
 */
#include "platform/hidden_command.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Double quotes group blanks and may open or close in the middle of an argument; a backslash is an
// ordinary character. For example, a "b c"d "" gives three arguments: a, b cd and an empty one. An
// unclosed quote or a line without arguments returns false.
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

constexpr std::size_t ERRORS_KEPT = 4096;

// The child's start: /dev/null for input and both outputs (standard error to fdErrors when
// that is not -1), nothing else open, and every signal at its default (we ignore SIGPIPE,
// and an ignored signal survives exec).
int PrepareSpawn(posix_spawn_file_actions_t* pActions, posix_spawnattr_t* pAttr, int fdErrors) {
    int rc = posix_spawn_file_actions_addopen(pActions, 0, "/dev/null", O_RDONLY, 0);
    if (!rc) rc = posix_spawn_file_actions_addopen(pActions, 1, "/dev/null", O_WRONLY, 0);
    // File actions run in the order added, so descriptor 1 is already /dev/null when it is copied
    // to 2. The closing from 3 up must come last, as fdErrors is needed here.
    if (!rc) rc = posix_spawn_file_actions_adddup2(pActions, fdErrors >= 0 ? fdErrors : 1, 2);
    if (!rc) rc = posix_spawn_file_actions_addclosefrom_np(pActions, 3);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    if (!rc) rc = posix_spawnattr_setsigdefault(pAttr, &all);
    // A blocked signal stays blocked across exec just as an ignored one stays ignored, so the mask
    // is emptied too.
    if (!rc) rc = posix_spawnattr_setsigmask(pAttr, &none);
    // Without these flags the two settings above would have no effect.
    if (!rc) rc = posix_spawnattr_setflags(pAttr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    return rc;
}

// Our environment with LC_ALL=C in place of any LC_ALL of ours.
std::vector<std::string> CLocaleEnvironment() {
    std::vector<std::string> env;
    for (char** p = environ; *p; ++p)
        if (std::strncmp(*p, "LC_ALL=", 7) != 0) env.emplace_back(*p);
    env.emplace_back("LC_ALL=C");
    return env;
}

} // namespace

bool RunHiddenProcess(const char* szCommandLine, int* pnExitCode) {
    return RunHiddenProcess(szCommandLine, pnExitCode, nullptr);
}

// True means that the program was started, not that it succeeded. *pnExitCode stays -1 when it was
// ended by a signal; false comes with errno set.
bool RunHiddenProcess(const char* szCommandLine, int* pnExitCode, std::string* pErrors) {
    *pnExitCode = -1;
    if (pErrors) pErrors->clear();
    std::vector<std::string> args;
    if (!SplitCommandLine(szCommandLine, &args)) {
        errno = EINVAL;
        return false;
    }
    // argv points into the strings of args, which must stay unchanged until the spawn; envp
    // depends on env likewise.
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int rc = posix_spawn_file_actions_init(&actions);
    // The posix_spawn functions return the error number rather than setting errno, so it is copied
    // over.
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
    int fdPipe[2] = {-1, -1};
    if (pErrors && pipe2(fdPipe, O_CLOEXEC) != 0) rc = errno;
    std::vector<std::string> env;
    std::vector<char*> envp;
    if (pErrors) {
        env = CLocaleEnvironment();
        for (std::string& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
    }
    if (!rc) rc = PrepareSpawn(&actions, &attr, fdPipe[1]);
    pid_t pid = -1;
    // glibc reports a failed exec (a missing program) here, not as exit status 127.
    if (!rc)
        rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(),
                          pErrors ? envp.data() : environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must go before reading, or the read below would never reach the
    // end of the pipe.
    if (fdPipe[1] >= 0) close(fdPipe[1]);
    if (rc) {
        if (fdPipe[0] >= 0) close(fdPipe[0]);
        errno = rc;
        return false;
    }
    if (fdPipe[0] >= 0) {
        // Read to the end, so that a talkative program never blocks on a full pipe.
        char buf[1024];
        for (;;) {
            ssize_t n = read(fdPipe[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // Only the first 4096 bytes are kept: with 4000 stored, a read of 1024 adds 96, and
            // later reads add nothing but still drain the pipe.
            std::size_t nKeep =
                std::min(static_cast<std::size_t>(n), ERRORS_KEPT - pErrors->size());
            pErrors->append(buf, nKeep);
        }
        close(fdPipe[0]);
    }

    int nStatus = 0;
    pid_t r;
    do {
        r = waitpid(pid, &nStatus, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid && WIFEXITED(nStatus)) *pnExitCode = WEXITSTATUS(nStatus);
    return true;
}
