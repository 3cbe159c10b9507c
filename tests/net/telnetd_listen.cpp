// Test helper: Debian's telnetd (inetd style, one connection on its standard streams)
// behind a listener on 127.0.0.1. Prints the port; every connection gets a telnetd with
// /bin/sh. SIGTERM ends the listener and every session it started, so that the client
// sees the server go away.
#include <arpa/inet.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void EndAll(int) {
    signal(SIGTERM, SIG_IGN);
    kill(0, SIGTERM);
    _exit(0);
}

} // namespace

int main(int argc, char** argv) {
    int nPort = argc > 1 ? std::atoi(argv[1]) : 0;
    setpgid(0, 0);
    signal(SIGTERM, EndAll);
    signal(SIGCHLD, SIG_IGN);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int nOn = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<std::uint16_t>(nPort));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof sin;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &nLen) != 0) {
        std::perror("telnetd_listen");
        return 1;
    }
    std::printf("%d\n", ntohs(sin.sin_port));
    std::fflush(stdout);
    for (;;) {
        int c = accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        if (fork() == 0) {
            close(fd);
            dup2(c, 0);
            dup2(c, 1);
            dup2(c, 2);
            if (c > 2) close(c);
            execl("/usr/sbin/telnetd", "telnetd", "-h", "-E", "/bin/sh",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(c);
    }
}
