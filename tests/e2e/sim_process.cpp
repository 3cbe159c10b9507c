/*
 * Runs the simulator as a child process and provides the file and byte helpers that go with it.
 * Start forks the program with its standard output on a pipe and its error output in the log file,
 * then waits for the first line. Log and Lines read that file afresh on each call, so they show
 * what has been written so far.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// Only a guard against a program that never answers.
constexpr int FIRST_LINE_GUARD_MS = 30000;

} // namespace

bool SimProcess::Start(const std::vector<std::string>& args, const std::string& sLogPath) {
    Stop();
    sLog = sLogPath;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<std::string> all = {ORVEX_SIM_PATH, "--verbose"};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of all, which must not change until execv has used them.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
        // A test that dies must not leave its simulator behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int log = open(sLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log < 0 || dup2(fds[1], STDOUT_FILENO) < 0 || dup2(log, STDERR_FILENO) < 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent gives up its write end, so that a child that dies early ends the read below
    // instead of leaving it to the time limit.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    sFirstLine.clear();
    char c = 0;
    pollfd p{fds[0], POLLIN, 0};
    // Reads byte by byte up to the line end; the time limit applies to each byte, not to the whole
    // line.
    while (poll(&p, 1, FIRST_LINE_GUARD_MS) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
        sFirstLine += c;
    close(fds[0]);
    // When execv fails the child exits without output, so the line is empty. The pid is kept even
    // then, and Stop still collects the child.
    return !sFirstLine.empty();
}

void SimProcess::Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string SimProcess::Log() const {
    return ReadWholeFile(sLog);
}

std::vector<std::string> SimProcess::Lines() const {
    // Log lines are "orvex-sim: <where>: <command line>"; connection notes have no ": ".
    std::vector<std::string> lines;
    std::istringstream in(Log());
    const std::string sPrefix = "orvex-sim: ";
    for (std::string s; std::getline(in, s);) {
        if (s.rfind(sPrefix, 0) != 0) continue;
        // For "orvex-sim: pty: lu" the search starts behind the prefix, finds the second ": " and
        // keeps "lu".
        std::size_t n = s.find(": ", sPrefix.size());
        if (n != std::string::npos) lines.push_back(s.substr(n + 2));
    }
    return lines;
}

std::string BinaryPattern(std::size_t nLen, unsigned nSeed) {
    std::string s(nLen, '\0');
    for (std::size_t i = 0; i < nLen; ++i) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on every run.
        nSeed = nSeed * 1103515245u + 12345u;
        s[i] = static_cast<char>(nSeed >> 16);
    }
    if (nLen > 0) s[0] = 'K';
    return s;
}

std::string ReadWholeFile(const std::string& sPath) {
    std::ifstream in(sPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& sPath, const std::string& sData) {
    std::ofstream(sPath, std::ios::binary | std::ios::trunc)
        .write(sData.data(), static_cast<std::streamsize>(sData.size()));
}

std::size_t FirstDifference(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return i;
    // With no difference in the common part, the shorter length is the answer: "ab" and "abc"
    // differ at 2.
    return a.size() == b.size() ? std::string::npos : n;
}
