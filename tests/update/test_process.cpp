/*
 * Tests the process and file helpers against the real system, with actual child processes, files
 * and mode bits. The TempFolder tests each work in a private directory that is made before the
 * body and removed with its contents after it, so counting its entries shows whether a helper left
 * anything extra behind. The wait test owns the child it starts and has to signal and reap it
 * itself.
 */
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "update_fixture.h"

extern char** environ;

namespace {

// Returns -1 if the start fails. The 30 seconds outlast the longest wait in the test, 20 seconds,
// so a wait that ends in time was ended by the signal.
pid_t StartSleeper() {
    char szSleep[] = "sleep";
    char szTime[] = "30";
    char* argv[] = {szSleep, szTime, nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

class TempFolder : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so it needs a writable string, and dir can be set
        // only afterwards.
        std::string s = (fs::temp_directory_path() / "ks-process-XXXXXX").string();
        ASSERT_NE(mkdtemp(s.data()), nullptr);
        dir = s;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

TEST(CommandLine, SplitReadsBackWhatQuoteWrote) {
    // Covers a blank, an empty argument, a quote, an inner backslash and a trailing one, which
    // must not swallow a closing quote.
    const std::vector<std::string> kArgs = {"/opt/k s/kestrel", "M", "", "a\"b", "c\\d", "x\\"};
    std::string sLine;
    for (const std::string& s : kArgs)
        sLine += (sLine.empty() ? "" : " ") + QuoteCommandArgument(s.c_str());
    EXPECT_EQ(SplitCommandLine(sLine.c_str()), kArgs) << sLine;
    // Runs of blanks and tabs yield no empty arguments, and text touching a quoted part joins it:
    // "b c"d reads as b cd.
    EXPECT_EQ(SplitCommandLine("  a\t\"b c\"d  "), (std::vector<std::string>{"a", "b cd"}));
    EXPECT_EQ(QuoteCommandArgument("plain"), "plain");
}

TEST(Process, WaitEndsWithTheProcessOrTheTimeLimit) {
    pid_t pid = StartSleeper();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForProcess(pid, 100), WAIT_TIMEOUT);
    std::thread killer([pid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, SIGTERM);
    });
    // Ended but not yet reaped counts as ended.
    EXPECT_EQ(WaitForProcess(pid, 20000), WAIT_OBJECT_0);
    killer.join();
    // Reaping removes the process entry, so the same id now gives WAIT_NO_PROCESS instead of
    // WAIT_OBJECT_0.
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
    EXPECT_EQ(WaitForProcess(pid, 100), WAIT_NO_PROCESS);
    EXPECT_EQ(WaitForProcess(0, 100), WAIT_NO_PROCESS);
}

TEST_F(TempFolder, StartDetachedRunsTheProgramWithItsArguments) {
    fs::path marker = dir / "made by touch";
    std::string sLine = "/usr/bin/touch " + QuoteCommandArgument(marker.c_str());
    ASSERT_TRUE(StartDetachedProcess(sLine.c_str()));
    // The program runs on its own time, so the marker is polled for up to 1000 x 10 ms, about 10
    // seconds.
    for (int i = 0; i < 1000 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(marker));
    // No search path and no shell: a bare name or shell syntax starts nothing.
    EXPECT_FALSE(StartDetachedProcess("touch x"));
    EXPECT_FALSE(StartDetachedProcess(""));
    EXPECT_FALSE(StartDetachedProcess((dir / "missing").c_str()));
}

TEST_F(TempFolder, CopyKeepsModeAndRefusesOrReplacesAnExistingTarget) {
    WriteText(dir / "a", "first");
    WriteText(dir / "b", "second");
    ASSERT_EQ(chmod((dir / "a").c_str(), 0750), 0);
    // With true as last argument an existing target is refused and left untouched; with false it
    // is replaced.
    EXPECT_FALSE(CopyProgramFile((dir / "a").c_str(), (dir / "b").c_str(), true));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(dir / "b"), "second");
    ASSERT_TRUE(CopyProgramFile((dir / "a").c_str(), (dir / "b").c_str(), false));
    EXPECT_EQ(ReadText(dir / "b"), "first");
    ASSERT_TRUE(CopyProgramFile((dir / "a").c_str(), (dir / "c").c_str(), true));
    struct stat st;
    ASSERT_EQ(stat((dir / "c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    // Nothing but the three files: no half-written copies are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
    EXPECT_FALSE(CopyProgramFile((dir / "none").c_str(), (dir / "d").c_str(), false));
    EXPECT_FALSE(fs::exists(dir / "d"));

    // Execute is added where read is set: 0640 becomes 0750, and others, who cannot read, gain
    // nothing.
    ASSERT_EQ(chmod((dir / "b").c_str(), 0640), 0);
    ASSERT_TRUE(MakeFileExecutable((dir / "b").c_str()));
    ASSERT_EQ(stat((dir / "b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
}

TEST_F(TempFolder, UniqueFilesAreNewAndFitTheirBuffer) {
    char szA[512], szB[512];
    std::string sDir = dir.string() + "/";
    ASSERT_TRUE(CreateUniqueFile(sDir.c_str(), "ksx", ".tmp", szA, sizeof szA));
    ASSERT_TRUE(CreateUniqueFile(sDir.c_str(), "ksx", ".tmp", szB, sizeof szB));
    EXPECT_STRNE(szA, szB);
    EXPECT_TRUE(fs::path(szA).filename().string().starts_with("ksx"));
    EXPECT_EQ(fs::path(szA).extension(), ".tmp");
    // Eight bytes cannot hold the path. The count of 2 below shows that the failed call left no
    // file.
    char szSmall[8];
    EXPECT_FALSE(CreateUniqueFile(sDir.c_str(), "ksx", ".tmp", szSmall, sizeof szSmall));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}
