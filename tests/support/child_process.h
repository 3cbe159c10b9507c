// Real peers for tests: programs started and stopped by pid, and free loopback ports.
#pragma once

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// Starts a program with its standard output on nStdout; -1 when it could not start.
inline pid_t Spawn(const std::vector<std::string>& args, int nStdout) {
    std::vector<char*> argv;
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, nStdout, 1);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Starts a program and reads the first line it prints (a server's port, a pty's path).
inline pid_t SpawnReadingFirstLine(const std::vector<std::string>& args, std::string* psLine) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = Spawn(args, fds[1]);
    close(fds[1]);
    psLine->clear();
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        *psLine += c;
    close(fds[0]);
    return pid;
}

inline pid_t SpawnWithPort(const std::vector<std::string>& args, int* pnPort) {
    std::string sLine;
    pid_t pid = SpawnReadingFirstLine(args, &sLine);
    *pnPort = std::atoi(sLine.c_str());
    return pid;
}

inline void Stop(pid_t* pPid) {
    if (*pPid <= 0) return;
    kill(*pPid, SIGTERM);
    waitpid(*pPid, nullptr, 0);
    *pPid = -1;
}

// A socket listening on a free loopback port, which goes to *pnPort; -1 when that fails.
inline int ListenLoopback(int* pnPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof sin;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &n) != 0) {
        close(fd);
        return -1;
    }
    *pnPort = ntohs(sin.sin_port);
    return fd;
}

// A loopback port nobody listens on at the moment.
inline int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    socklen_t n = sizeof sin;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &n);
    close(fd);
    return ntohs(sin.sin_port);
}
