// The real orvex-sim program over a pty and over Telnet on 127.0.0.1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim_fixture.h"
#include "telnet_codec.h"

extern char** environ;

namespace {

using orvex_test::BinarySample;
using orvex_test::ReadFile;

// Only a guard against a hanging test; nothing here depends on how fast the program is.
constexpr int GUARD_MS = 20000;
const std::string EOF_BYTES("\r\x04\r", 3);

class SimProcess {
  public:
    ~SimProcess() { Stop(); }

    bool Start(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::vector<std::string> all = {ORVEX_SIM_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid, ORVEX_SIM_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
        if (rc != 0) pid = -1;
        return rc == 0;
    }

    // The first line the program prints: the pty path or the Telnet port.
    std::string FirstLine() {
        std::string line;
        char c = 0;
        pollfd p{out, POLLIN, 0};
        while (poll(&p, 1, GUARD_MS) == 1 && read(out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // SIGTERM by pid; returns the exit status, -1 when it did not exit normally.
    int Stop() {
        if (pid < 0) return -1;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        if (out >= 0) close(out);
        out = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid = -1;
    int out = -1;
};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Reads until the received bytes contain expected; returns everything read.
std::string ReadUntil(int fd, const std::string& expected) {
    std::string got;
    char buf[65536];
    pollfd p{fd, POLLIN, 0};
    while (got.find(expected) == std::string::npos && poll(&p, 1, GUARD_MS) == 1) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

int OpenPty(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

class TransportTest : public orvex_test::ShellFixture {};

TEST_F(TransportTest, PtyServesTheShellAndCopiesFilesByteExact) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--root", root.string()}));
    std::string path = sim.FirstLine();
    ASSERT_TRUE(path.starts_with("/dev/pts/")) << path;
    int fd = OpenPty(path);
    ASSERT_GE(fd, 0);

    ASSERT_TRUE(WriteAll(fd, "\x11\r\x01"));
    EXPECT_TRUE(ReadUntil(fd, "/>").ends_with("/>"));
    const std::string send = "SD /TY/ 0B --COPY.Cp3702a3 /TYB/>/H0/up.bin";
    ASSERT_TRUE(WriteAll(fd, send));
    EXPECT_EQ(ReadUntil(fd, send), send);
    ASSERT_TRUE(WriteAll(fd, "\r"));
    EXPECT_EQ(ReadUntil(fd, "\r\n"), "\r\n");
    std::string data = BinarySample(400);
    ASSERT_TRUE(WriteAll(fd, data + EOF_BYTES));
    EXPECT_TRUE(ReadUntil(fd, "/>").ends_with("Cp3702a3: (TERMINATED)\r\n/>"));
    EXPECT_EQ(ReadFile(root / "H0/up.bin"), data);

    const std::string receive = "SD /TY/ 0B --Copy.Cp3702a3 /H0/up.bin>/TYB/TypKestrel\r";
    ASSERT_TRUE(WriteAll(fd, receive));
    std::string back = ReadUntil(fd, "Cp3702a3: (TERMINATED)\r\n/>");
    EXPECT_EQ(back, receive + "\n" + data + "Cp3702a3: (TERMINATED)\r\n/>");

    // Closing and at once reopening the line is a port reset: a fresh shell answers.
    ASSERT_TRUE(WriteAll(fd, "cd /H0\r"));
    EXPECT_TRUE(ReadUntil(fd, "/H0>").ends_with("/H0>"));
    close(fd);
    fd = OpenPty(path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteAll(fd, "\x01"));
    EXPECT_EQ(ReadUntil(fd, ">"), "\r\n/>");
    close(fd);
    EXPECT_EQ(sim.Stop(), 0);
}

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Answers the negotiation as the terminal program does, in two steps: up to the server's
// question for the terminal type, then the answer, which returns the banner chunk.
void AnswerGreeting(int fd) {
    EXPECT_EQ(ReadUntil(fd, B({255, 251, 3})), orvex::TelnetCodec::Greeting());
    EXPECT_TRUE(WriteAll(fd, B({255, 251, 24, 255, 253, 1, 255, 253, 3})));
    EXPECT_EQ(ReadUntil(fd, B({255, 240})), B({255, 250, 24, 1, 255, 240}));
}
std::string TellTerminalType(int fd) {
    EXPECT_TRUE(WriteAll(fd, B({255, 250, 24, 0}) + "tvi925" + B({255, 240})));
    return ReadUntil(fd, orvex::TelnetCodec::Banner());
}
std::string Negotiate(int fd) {
    AnswerGreeting(fd);
    return TellTerminalType(fd);
}

// A client slow to tell its terminal type still reads the banner alone, after its answer.
TEST_F(TransportTest, TelnetBannerWaitsForALateTerminalType) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--telnet", "0", "--root", root.string()}));
    int port = std::atoi(sim.FirstLine().c_str());
    ASSERT_GT(port, 0);
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    // A busy client that answers the greeting only seconds later.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    AnswerGreeting(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0) << "the banner came before the terminal type";
    EXPECT_EQ(TellTerminalType(fd), orvex::TelnetCodec::Banner());
    close(fd);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST_F(TransportTest, TelnetNegotiatesAnnouncesItselfAndCopiesBinaryData) {
    SimProcess sim;
    ASSERT_TRUE(sim.Start({"--telnet", "0", "--root", root.string()}));
    int port = std::atoi(sim.FirstLine().c_str());
    ASSERT_GT(port, 0);
    int fd = Connect(port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Negotiate(fd), orvex::TelnetCodec::Banner());

    ASSERT_TRUE(WriteAll(fd, "\x01"));
    EXPECT_EQ(ReadUntil(fd, "/>"), "\r\n/>");
    const std::string send = "SD /TY/ 0B --COPY.Cp3702a3 /TYB/>/net.bin";
    ASSERT_TRUE(WriteAll(fd, send + "\r"));
    EXPECT_EQ(ReadUntil(fd, "\r\n"), send + "\r\n");
    std::string data = BinarySample(400);
    // The copy task takes the file's bytes raw.
    ASSERT_NE(data.find('\xFF'), std::string::npos);
    ASSERT_TRUE(WriteAll(fd, data + EOF_BYTES));
    EXPECT_TRUE(ReadUntil(fd, "/>").ends_with("Cp3702a3: (TERMINATED)\r\n/>"));
    EXPECT_EQ(ReadFile(root / "net.bin"), data);

    const std::string receive = "SD /TY/ 0B --Copy.Cp3702a3 net.bin>/TYB/TypKestrel\r";
    ASSERT_TRUE(WriteAll(fd, receive));
    std::string wire = ReadUntil(fd, "Cp3702a3: (TERMINATED)\r\n/>");
    orvex::TelnetCodec decoder;
    std::string reply;
    EXPECT_EQ(decoder.Decode(wire, reply), receive + "\n" + data + "Cp3702a3: (TERMINATED)\r\n/>");
    close(fd);

    // The server outlives its clients: a reconnect is greeted again.
    fd = Connect(port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Negotiate(fd), orvex::TelnetCodec::Banner());
    close(fd);
    EXPECT_EQ(sim.Stop(), 0);
}

} // namespace
