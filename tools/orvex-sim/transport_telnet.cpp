// The target's Telnet server on 127.0.0.1. Every connection gets a shell of its own; the
// banner follows once the client has told its terminal type, or after ten seconds from a
// client that never does.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "telnet_codec.h"
#include "transport.h"

namespace orvex {

namespace {

constexpr int BANNER_WAIT_MS = 10000; // a client that never tells its terminal type
constexpr int READS_PER_TURN = 16;    // so that one fast client cannot starve the others

struct Session {
    int fd = -1;
    std::unique_ptr<Shell> shell;
    TelnetCodec codec;
    std::string pending; // encoded bytes not yet taken by the socket
    bool bBannerSent = false;
    int64_t nStartMs = 0;
    bool bClosed = false;
    std::string peer;
};

bool SetNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int Listen(int port, int& boundPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::perror("orvex-sim: socket");
        return -1;
    }
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        std::perror("orvex-sim: SO_REUSEADDR");
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || !SetNonBlocking(fd)) {
        std::perror("orvex-sim: listen");
        close(fd);
        return -1;
    }
    boundPort = ntohs(addr.sin_port);
    return fd;
}

void Accept(int listener, std::vector<std::unique_ptr<Session>>& sessions,
            const RunOptions& options) {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EINTR) std::perror("orvex-sim: accept");
            return;
        }
        int on = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
            std::perror("orvex-sim: TCP_NODELAY");
        }
        auto s = std::make_unique<Session>();
        s->fd = fd;
        s->shell = std::make_unique<Shell>(options.shell);
        s->pending = TelnetCodec::Greeting();
        s->nStartMs = NowMs();
        char text[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        s->peer = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
        Log(options, "connection from %s", s->peer.c_str());
        sessions.push_back(std::move(s));
    }
}

void Receive(Session& s) {
    char buf[65536];
    for (int turn = 0; turn < READS_PER_TURN; ++turn) {
        ssize_t n = recv(s.fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            s.bClosed = true;
            return;
        }
        if (n < 0) return;
        std::string_view in(buf, static_cast<size_t>(n));
        // The target's copy and load tasks take the file's bytes raw, 255 included.
        std::string reply;
        std::string data = s.shell->ReadingTaskInput() && s.codec.BetweenSequences()
                               ? std::string(in)
                               : s.codec.Decode(in, reply);
        s.pending += reply;
        if (!data.empty()) s.shell->Input(data, NowMs());
        if (s.shell->ReadingPaused()) return;
    }
}

void Send(Session& s) {
    while (!s.pending.empty()) {
        ssize_t n = send(s.fd, s.pending.data(), s.pending.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) s.bClosed = true;
            return;
        }
        s.pending.erase(0, static_cast<size_t>(n));
    }
}

// A client gets the banner only once it has told its terminal type, however late, even
// before it has answered the greeting at all: a busy client would otherwise read the banner
// run together with the negotiation, and not know it.
int64_t BannerDueMs(const Session& s) {
    return s.nStartMs + BANNER_WAIT_MS;
}

// The banner goes out alone, so that the client reads it as one chunk of its own.
void Pump(Session& s, int64_t now) {
    if (!s.bBannerSent && s.pending.empty() &&
        (s.codec.NegotiationDone() || now >= BannerDueMs(s))) {
        s.pending = TelnetCodec::Banner();
        s.bBannerSent = true;
        Send(s);
        return;
    }
    if (s.pending.empty()) s.pending = TelnetCodec::Encode(s.shell->Output(now));
    Send(s);
    if (s.shell->Dropped()) s.bClosed = true;
}

} // namespace

int RunTelnet(const RunOptions& options, int port) {
    int boundPort = 0;
    int listener = Listen(port, boundPort);
    if (listener < 0) return 1;
    std::printf("%d\n", boundPort);
    std::fflush(stdout);
    std::vector<std::unique_ptr<Session>> sessions;
    int rc = 0;
    while (!StopRequested()) {
        std::vector<pollfd> fds;
        fds.push_back({listener, POLLIN, 0});
        int64_t wake = -1;
        auto consider = [&wake](int64_t t) {
            if (t >= 0 && (wake < 0 || t < wake)) wake = t;
        };
        for (const auto& s : sessions) {
            short events = s->shell->ReadingPaused() ? 0 : POLLIN;
            if (!s->pending.empty()) events |= POLLOUT;
            fds.push_back({s->fd, events, 0});
            if (!s->bBannerSent) consider(BannerDueMs(*s));
            if (s->pending.empty()) consider(s->shell->NextWakeMs());
        }
        if (!WaitEvents(fds.data(), fds.size(), wake)) {
            rc = 1;
            break;
        }
        for (size_t i = 0; i < sessions.size(); ++i) {
            Session& s = *sessions[i];
            short revents = fds[i + 1].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR)) Receive(s);
            if (!s.bClosed) Pump(s, NowMs());
            LogShell(options, *s.shell, s.peer.c_str());
        }
        for (auto it = sessions.begin(); it != sessions.end();) {
            if ((*it)->bClosed) {
                Log(options, "%s closed", (*it)->peer.c_str());
                close((*it)->fd);
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
        if (fds[0].revents & POLLIN) Accept(listener, sessions, options);
    }
    for (const auto& s : sessions)
        close(s->fd);
    close(listener);
    return rc;
}

} // namespace orvex
