/*
 * Exercises the path from a command line to a finished child process. A table drives the splitter
 * alone, then real programs are run to check exit status, errno on a failed start, literal passing
 * of shell characters, and detached standard streams. The file tests look for side effects in the
 * temporary root, which is also where a child's relative paths end up.
 */
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/temp_home.h"
#include "platform/hidden_command.h"

namespace {

// One row of the splitter table; args is compared only when bOk is true, so failing rows leave it
// empty.
struct SplitCase {
    const char* szName;
    const char* szLine;
    bool bOk;
    std::vector<std::string> args;
};

// Quotes group text without ending a word: a"b c"d opens a quote after a, keeps the blank, and
// closes before d, giving the single argument ab cd. An empty pair of quotes still yields an
// argument, whereas blanks alone yield none and count as failure.
const SplitCase kSplitCases[] = {
    {"Blanks", "pkill  -x\texplorer ", true, {"pkill", "-x", "explorer"}},
    {"QuotedBlankAndSemicolon", "touch \"a b; rm -rf x\" c", true, {"touch", "a b; rm -rf x", "c"}},
    {"QuotesInsideAWord", "a\"b c\"d", true, {"ab cd"}},
    {"EmptyQuotes", "prog \"\" x", true, {"prog", "", "x"}},
    {"ShellCharactersStayText", "a|b >c $(id) `id` &", true, {"a|b", ">c", "$(id)", "`id`", "&"}},
    {"BackslashIsNoEscape",
     "c:\\Program\" \"files\\pskill.exe x",
     true,
     {"c:\\Program files\\pskill.exe", "x"}},
    {"UnclosedQuote", "prog \"a b", false, {}},
    {"OnlyBlanks", "  \t ", false, {}},
    {"Empty", "", false, {}},
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, ArgumentsAsWritten) {
    const SplitCase& c = GetParam();
    std::vector<std::string> args;
    EXPECT_EQ(SplitCommandLine(c.szLine, &args), c.bOk);
    if (c.bOk) {
        EXPECT_EQ(args, c.args);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Split, testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST(HiddenProcess, ExitStatusAndStartFailure) {
    // Starts at -2, a value none of the checks expect, so that 0, 7 and -1 each prove the call
    // stored a result.
    int nExit = -2;
    EXPECT_TRUE(RunHiddenProcess("true", &nExit));
    EXPECT_EQ(nExit, 0);
    EXPECT_TRUE(RunHiddenProcess("sh -c \"exit 7\"", &nExit));
    EXPECT_EQ(nExit, 7);
    // Killed by a signal: it ran, but has no exit status.
    EXPECT_TRUE(RunHiddenProcess("sh -c \"kill -TERM $$\"", &nExit));
    EXPECT_EQ(nExit, -1);

    // Cleared first so that ENOENT must come from the call below and not from an earlier failure.
    errno = 0;
    EXPECT_FALSE(RunHiddenProcess("/nonexistent/pskill.exe explorer.exe", &nExit));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(RunHiddenProcess("prog \"unclosed", &nExit));
    EXPECT_EQ(errno, EINVAL);
}

class HiddenProcessFiles : public TempHome {};

// No shell sees the line: a quoted argument with a blank, a ";" and a "$(...)" reaches the
// program as one argument, and nothing after the ";" runs.
TEST_F(HiddenProcessFiles, ArgumentsAreNotInterpreted) {
    std::string sName = "a b; touch pwned $(touch pwned2)";
    std::string sLine = "touch \"" + (root / sName).string() + "\"";
    int nExit = -2;
    ASSERT_TRUE(RunHiddenProcess(sLine.c_str(), &nExit));
    EXPECT_EQ(nExit, 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before comparison. The
    // entries etc and home belong to the temporary root; a stray pwned or pwned2 would make the
    // list longer.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{sName, "etc", "home"}));
}

// Standard input is /dev/null, so a program that reads it ends instead of waiting for a
// terminal, and its output does not reach ours.
TEST_F(HiddenProcessFiles, NoTerminalInOrOut) {
    int nExit = -2;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The result is kept and asserted only after both captures have ended, because a failing
    // ASSERT returns at once and would leave the streams redirected.
    bool bRan = RunHiddenProcess("sh -c \"cat > copied; echo out; echo err >&2; exit 3\"", &nExit);
    std::string sOut = testing::internal::GetCapturedStdout();
    std::string sErr = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bRan);
    EXPECT_EQ(nExit, 3);
    EXPECT_EQ(ReadFile(root / "copied"), "");
    EXPECT_EQ(sOut, "");
    EXPECT_EQ(sErr, "");
}

} // namespace
