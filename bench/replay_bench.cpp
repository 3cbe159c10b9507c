// kestrel-replay as a process against the feed it performs: its start-up on an empty file
// beside a program that does nothing (/bin/true), and a replay of a screen stream file beside
// the same bytes fed in this process through the same replay terminal, already in memory.
// Every pass is reported as median, min and max; the passes of the two alternate.
//   bench_replay [MEGABYTES [PASSES]]   stream size (default 100), passes (default 5)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel-replay/replay.h"
#include "screen_stream.h"

// Children and in-process calls are timed with the same steady clock, and the samples are reduced
// to spreads at the end. main writes an empty file and a generated stream to a directory named
// after its pid, gathers samples in vectors, removes the directory and then prints. A child that
// cannot start or does not exit with 0 ends the whole benchmark, so the printed figures come from
// successful runs alone.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double MB = 1000.0 * 1000.0;

// Seconds from spawning the program to reaping it, its output to /dev/null.
double RunSeconds(const std::vector<std::string>& args) {
    // These pointers borrow the strings in args, which must stay alive and unchanged until the
    // spawn.
    std::vector<char*> argv;
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The clock starts once the arguments and redirections are ready, leaving their cost out.
    auto t0 = Clock::now();
    pid_t pid;
    // No PATH search is done, so args[0] must be a path; an error comes back as the return value.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status;
    waitpid(pid, &status, 0);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    // Death by a signal fails the first test, a non-zero exit code the second.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return s;
}

// Creating and freeing the terminal count too, since the replay process also pays for its set-up.
double FeedSeconds(const screen_stream::Bytes& data) {
    auto t0 = Clock::now();
    Terminal* t = NewReplayTerminal(EMUL_TELEVIDEO);
    ReplayBytes(t, reinterpret_cast<const char*>(data.data()), data.size(), RX_BUFFER_LEN);
    FreeTerminal(t);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct Spread {
    double dMedian, dMin, dMax;
};

// Sorts its own copy, so the caller's samples keep their pass order. v must not be empty; with an
// even count the upper middle is taken, v[2] of four.
Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void Report(const char* szWhat, const Spread& s, double dScale, const char* szUnit) {
    std::printf("  %-38s median %8.2f  min %8.2f  max %8.2f %s\n", szWhat, s.dMedian * dScale,
                s.dMin * dScale, s.dMax * dScale, szUnit);
}

} // namespace

int main(int argc, char** argv) {
    std::size_t nMegabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
    // strtoul gives 0 for text that is no number, which also ends up as 100.
    if (nMegabytes == 0) nMegabytes = 100;
    int nPasses = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kestrel-replay-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string sEmpty = (dir / "empty.bin").string();
    std::string sStream = (dir / "screens.bin").string();
    std::ofstream(sEmpty, std::ios::binary);
    std::size_t nOps;
    screen_stream::Bytes data = screen_stream::NeutralScreens(
        nMegabytes * 1000 * 1000, screen_stream::kTelevideo, 20261218, &nOps);
    // The temporary stream is flushed and closed at the end of this statement, before a child
    // opens the file.
    std::ofstream(sStream, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));

    std::vector<double> vStart, vTrue, vReplay, vFeed;
    // An untimed first run, so that loading the program from disk does not weigh on the first
    // sample.
    RunSeconds({KESTREL_REPLAY_PATH, sEmpty});
    for (int i = 0; i < 20 * nPasses; ++i) {
        vStart.push_back(RunSeconds({KESTREL_REPLAY_PATH, sEmpty}));
        vTrue.push_back(RunSeconds({"/bin/true"}));
    }
    FeedSeconds(data);
    for (int i = 0; i < nPasses; ++i) {
        vReplay.push_back(RunSeconds({KESTREL_REPLAY_PATH, sStream}));
        vFeed.push_back(FeedSeconds(data));
    }
    // Pairs neighbouring runs: 2.2 s against 2.0 s gives 1.10. The median reported is that of the
    // ratios, not the ratio of the medians.
    std::vector<double> vRatio;
    for (int i = 0; i < nPasses; ++i)
        vRatio.push_back(vReplay[i] / vFeed[i]);
    fs::remove_all(dir);

    std::printf("kestrel-replay start-up (empty file), %d runs alternating with /bin/true\n",
                20 * nPasses);
    Report("kestrel-replay", SpreadOf(vStart), 1000.0, "ms");
    Report("/bin/true", SpreadOf(vTrue), 1000.0, "ms");
    std::printf("%zu MB Televideo screen stream (short runs, addressing, attributes), %d passes\n",
                nMegabytes, nPasses);
    Report("kestrel-replay FILE (whole process)", SpreadOf(vReplay), 1.0, "s");
    Report("feed alone (in memory, same terminal)", SpreadOf(vFeed), 1.0, "s");
    Report("replay / feed, pass by pass", SpreadOf(vRatio), 1.0, "x");
    return 0;
}
