/*
 * Runs ParseCommandLine, ExpandEnvVars and the whole start-up on made-up arguments and checks the
 * results. The parser answers through its return value, global variables and message boxes; the
 * fixture resets the globals and a hook records the boxes, so a test sees only its own. Tables of
 * cases drive the flag, dial file, expansion and unusable-file tests. The tests that call
 * KestrelMain skip themselves once the frame's window class is registered, and call PlatformInit
 * afterwards to bring the application back.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/app.h"
#include "app/cmdline.h"
#include "app/startup.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "platform/window.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

class CommandLine : public TempHome {
  protected:
    // The base goes first so that files and variables are in place. The globals are set here
    // because ParseCommandLine writes them and they outlive a test when several run in one
    // process.
    void SetUp() override {
        TempHome::SetUp();
        SetDefaultOptionFlags();
        wLanguage = LANG_ENGLISH_ID;
        std::strcpy(szVersion, "1.2.3");
        szIniFile[0] = 0;
        bIniFromCommandLine = false;
        bDialMode = false;
        szDialNumber[0] = 0;
        szDialId[0] = 0;
        // The hook answers OK at once, so no box waits for a user. It holds this fixture's address
        // and is therefore taken away in TearDown.
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        TempHome::TearDown();
    }
    // Builds argv with the program name at index 0, where the parser expects it. The name is
    // inserted before any pointer is taken, since insert can move the strings; args is a copy, so
    // the parser gets writable text.
    int Parse(std::vector<std::string> args) {
        args.insert(args.begin(), "kestrel");
        std::vector<char*> argv;
        for (std::string& s : args)
            argv.push_back(s.data());
        return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    }
    std::vector<MessageBoxCall> boxes;
};

// CurrentFlags and the tables fill this by position, so a new or moved field must be changed in
// all of them together.
struct Flags {
    bool bBatch, bFlash, bKiosk, bTarvik9, bPortScreen, bPraxen, bPortMenu, bLiveUpdate;
    bool operator==(const Flags&) const = default;
};

Flags CurrentFlags() {
    return {bBatchEnabled,      bFlashEnabled, bKioskMode,       bTarvik9Mode,
            bDynamicPortScreen, bPraxenMode,   bDynamicPortMenu, bLiveUpdateEnabled};
}

constexpr Flags kDefaults = {false, false, false, false, true, false, true, true};

struct FlagCase {
    const char* szName;
    std::vector<std::string> args;
    // 1 lets the start-up go on, 0 ends it.
    int nResult;
    bool bUsage;
    Flags flags;
    friend void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.szName; }
};

// An upper-case letter switches on, the lower-case one off, and arguments work from left to right.
// In the last row -Kx sets the kiosk flag, then x stops the parser with 0 and a usage box; -M is
// never reached, so the fourth flag stays false while the third stays true.
const FlagCase kFlagCases[] = {
    {"AllOn", {"-BFKMPRTU"}, 1, false, {true, true, true, true, true, true, true, true}},
    {"AllOff", {"-bfkmprtu"}, 1, false, {false, false, false, false, false, false, false, false}},
    {"TwoLettersOneArgument",
     {"-KM"},
     1,
     false,
     {false, false, true, true, true, false, true, true}},
    {"LowerOffUpperOn",
     {"-B", "-bK"},
     1,
     false,
     {false, false, true, false, true, false, true, true}},
    {"LaterArgumentWins", {"-p", "-P"}, 1, false, kDefaults},
    {"DashAloneIsNothing", {"-"}, 1, false, kDefaults},
    {"QuestionMark", {"-?"}, 0, true, kDefaults},
    {"HelpAndVersionLetters", {"-h"}, 0, true, kDefaults},
    {"UpperVersion", {"-V"}, 0, true, kDefaults},
    {"PidOptionIsNotKnown", {"-w=1234"}, 0, true, kDefaults},
    {"FlagsBeforeStopKeepTheirValues",
     {"-Kx", "-M"},
     0,
     true,
     {false, false, true, false, true, false, true, true}},
};

class ParseFlags : public CommandLine, public testing::WithParamInterface<FlagCase> {};

TEST_P(ParseFlags, SwitchesAndStops) {
    const FlagCase& c = GetParam();
    EXPECT_EQ(Parse(c.args), c.nResult);
    EXPECT_TRUE(CurrentFlags() == c.flags);
    ASSERT_EQ(boxes.size(), c.bUsage ? 1u : 0u);
    if (c.bUsage) {
        EXPECT_EQ(boxes[0].caption, "Kestrel");
        EXPECT_EQ(boxes[0].uType, static_cast<UINT>(MB_OK));
        EXPECT_EQ(boxes[0].hOwner, nullptr);
    }
}

// The test names come from szName, so these must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(CommandLine, ParseFlags, testing::ValuesIn(kFlagCases),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST_F(CommandLine, UsageBoxInEnglishAndGerman) {
    ShowUsage(nullptr);
    wLanguage = LANG_GERMAN_ID;
    ShowUsage("\nextra\n");
    ASSERT_EQ(boxes.size(), 2u);
    const std::string& en = boxes[0].text;
    EXPECT_EQ(en.substr(0, en.find('\n')).substr(en.find('\n') - 5), "1.2.3");
    EXPECT_NE(en.find("\nCommand line parameters:\n   - ?hH vV bB fF tT sS I=file -w=pid \n"
                      "\t?hH\tShow version\n"),
              std::string::npos);
    EXPECT_NE(
        en.find("\n\trRtdis/enable Praxen (using WSA)\n\ttT\tdis/enable dynamic port menuü\n"),
        std::string::npos);
    // Without extra text the usage ends in its last option line, with no line break after it.
    EXPECT_EQ(en.substr(en.rfind('\n') + 1),
              "\tiI\tuse file as INI-file (%varOfEnvironment% supported)");
    const std::string& de = boxes[1].text;
    EXPECT_NE(de.find("1.2.3\nKommandozeilenparameter:\n"), std::string::npos);
    EXPECT_EQ(de.substr(de.size() - 7), "\nextra\n");
}

// HOME is the private home and has no folder x yet, so this also shows that the missing folder is
// made.
TEST_F(CommandLine, IniOptionExpandsAndCreatesTheFile) {
    ASSERT_EQ(Parse({"-I=%HOME%/x/my.ini"}), 1);
    std::string sExpected = (home / "x" / "my.ini").string();
    EXPECT_STREQ(szIniFile, sExpected.c_str());
    EXPECT_TRUE(bIniFromCommandLine);
    EXPECT_TRUE(fs::is_regular_file(sExpected));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CommandLine, IniOptionWithAndWithoutEqualsAlike) {
    ASSERT_EQ(Parse({"-Ifile.ini"}), 1);
    std::string sFirst = szIniFile;
    ASSERT_EQ(Parse({"-I=file.ini"}), 1);
    EXPECT_EQ(sFirst, szIniFile);
    // The file meant is the one here, not one of that name in the system folder.
    EXPECT_EQ(sFirst, (root / "file.ini").string());
    EXPECT_TRUE(fs::is_regular_file(root / "file.ini"));
}

TEST_F(CommandLine, UnknownVariableStaysLiteral) {
    unsetenv("NOSUCHVAR");
    ASSERT_EQ(Parse({"-I%NOSUCHVAR%/my.ini"}), 1);
    EXPECT_EQ(std::string(szIniFile), (root / "%NOSUCHVAR%" / "my.ini").string());
}

TEST_F(CommandLine, IniOptionWithoutFileShowsUsageQuotingTheArgument) {
    for (std::string sArg : {"-I", "-I=", "-bI"}) {
        boxes.clear();
        EXPECT_EQ(Parse({sArg}), 0);
        ASSERT_EQ(boxes.size(), 1u);
        std::string sTail = "\n-I: specifying INI-file requires -I[=]file. Found: '" + sArg + "'\n";
        EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - sTail.size()), sTail);
    }
    EXPECT_FALSE(bIniFromCommandLine);
}

TEST_F(CommandLine, IniFileThatCannotBeCreatedIsRejected) {
    // plain is a regular file, so no folder can stand in its place and my.ini cannot be made below
    // it.
    WriteFile(root / "plain", "x");
    EXPECT_EQ(Parse({"-I" + (root / "plain" / "my.ini").string()}), 0);
    EXPECT_FALSE(bIniFromCommandLine);
}

TEST_F(CommandLine, OverlongIniNameIsAcceptedButNotUsed) {
    // The name has 2 + 200 + 1 + 200 + 1 + 204 = 608 characters. Each part stays below the usual
    // limit of 255 for one name, so it is the total length that counts.
    std::string sName = "./" + std::string(200, 'n') + "/" + std::string(200, 'n') + "/" +
                        std::string(200, 'n') + ".ini";
    EXPECT_EQ(Parse({"-I" + sName}), 1);
    EXPECT_FALSE(bIniFromCommandLine);
    EXPECT_TRUE(boxes.empty());
}

// The S option ends parsing with 0, so the -K after it has no effect.
TEST_F(CommandLine, StartupCommandIsNeverValid) {
    EXPECT_EQ(Parse({"-Sopen COM1", "-K"}), 0);
    ASSERT_EQ(boxes.size(), 1u);
    std::string sTail = "\n-S: no valid startup-command: '-Sopen COM1'\n";
    EXPECT_EQ(boxes[0].text.substr(boxes[0].text.size() - sTail.size()), sTail);
    EXPECT_FALSE(bKioskMode);
}

struct DialCase {
    const char* szName;
    std::string content;
    bool bDial;
    std::string boxStart; // empty: no box
    const char* szCaption;
    friend void PrintTo(const DialCase& c, std::ostream* os) { *os << c.szName; }
};

// The first row has leading blanks, a carriage return and a second line, none of which may matter.
// 516 digits are the longest number accepted and 517 give the size limit box. The overlong line,
// with 2110 characters, is reported as unreadable, not cut.
const DialCase kDialCases[] = {
    {"NumberAndId", "  -t 0815 -id lab1 \r\n-t 1 -id 2\n", true, "", ""},
    {"IdMissing", "-t 0815\n", false,
     "Can't interpret dial parameter '-t 0815\n'\n(expected -t number -o id)\n", ""},
    {"WordsInWrongOrder", "-id lab1 -t 0815\n", false, "Can't interpret dial parameter", ""},
    {"EmptyFile", "", false, "Can't read from dial parameterfile ", ""},
    {"OverlongLine", "-t 1 -id " + std::string(2100, 'x') + "\n", false,
     "Can't read from dial parameterfile ", ""},
    {"OverlongNumber", "-t " + std::string(517, '1') + " -id lab1\n", false,
     "dial params size limit (ignoring paras)", "KESTREL command line"},
    {"LongestNumber", "-t " + std::string(516, '1') + " -id lab1\n", true, "", ""},
};

class DialFile : public CommandLine, public testing::WithParamInterface<DialCase> {};

TEST_P(DialFile, ReadsFirstLine) {
    const DialCase& c = GetParam();
    WriteFile(root / "dial.txt", c.content);
    // An argument without a dash names a dial file. Parsing goes on with 1 even when the file is
    // unusable; only bDialMode and the box tell the difference.
    EXPECT_EQ(Parse({(root / "dial.txt").string()}), 1);
    EXPECT_EQ(bDialMode, c.bDial);
    if (c.boxStart.empty()) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.substr(0, c.boxStart.size()), c.boxStart);
    EXPECT_EQ(boxes[0].caption, c.szCaption);
    EXPECT_EQ(boxes[0].uType, *c.szCaption ? static_cast<UINT>(MB_OK) : MB_ICONSTOP);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, DialFile, testing::ValuesIn(kDialCases),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST_F(CommandLine, DialValuesAreKept) {
    WriteFile(root / "dial.txt", "-t 0815 -id lab1\n");
    ASSERT_EQ(Parse({"dial.txt"}), 1);
    // The number is kept as text, so its leading zero survives.
    EXPECT_STREQ(szDialNumber, "0815");
    EXPECT_STREQ(szDialId, "lab1");
}

TEST_F(CommandLine, MissingDialFileShowsSystemText) {
    EXPECT_EQ(Parse({"nosuch.txt"}), 1);
    EXPECT_FALSE(bDialMode);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't open dial parameterfile nosuch.txt\nNo such file or directory");
    EXPECT_EQ(boxes[0].uType, MB_ICONSTOP);
}

// Each dial file sets the mode anew: a bad one after a good one switches it off again, and a good
// one after a bad one switches it on.
TEST_F(CommandLine, SecondDialFileDecides) {
    WriteFile(root / "good.txt", "-t 1 -id a\n");
    WriteFile(root / "bad.txt", "-t 1\n");
    Parse({"good.txt", "bad.txt"});
    EXPECT_FALSE(bDialMode);
    Parse({"bad.txt", "good.txt"});
    EXPECT_TRUE(bDialMode);
}

struct ExpandCase {
    const char* szName;
    const char* szIn;
    const char* szOut;
    friend void PrintTo(const ExpandCase& c, std::ostream* os) { *os << c.szName; }
};

// A reference whose variable is unknown is kept whole and its closing percent is used up: in
// %KS_NONE%KS_A% the rest, KS_A%, has no opening percent, so it is not expanded to short. An
// unclosed reference and an empty name stay as they are.
const ExpandCase kExpandCases[] = {
    {"Plain", "C:/orvex/kestrel.ini", "C:/orvex/kestrel.ini"},
    {"Empty", "", ""},
    {"Variable", "%KS_A%/x", "short/x"},
    {"TwoVariablesTouching", "%KS_A%%KS_A%", "shortshort"},
    {"UnknownKeptWithPercents", "a%KS_NONE%b", "a%KS_NONE%b"},
    {"UnclosedKeptFromPercent", "x%KS_A", "x%KS_A"},
    {"EmptyName", "50%%", "50%%"},
    {"ClosingPercentStartsNothing", "%KS_NONE%KS_A%", "%KS_NONE%KS_A%"},
    {"GrowsForLongValue", "%KS_LONG%-%KS_LONG%", nullptr},
};

class Expand : public testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, ReplacesKnownReferences) {
    setenv("KS_A", "short", 1);
    setenv("KS_LONG", std::string(1000, 'L').c_str(), 1);
    unsetenv("KS_NONE");
    const ExpandCase& c = GetParam();
    // The caller owns the returned array and frees it with delete[].
    std::unique_ptr<char[]> szOut(ExpandEnvVars(c.szIn));
    ASSERT_NE(szOut, nullptr);
    // The long case makes 2001 characters from an input of 19, so a buffer sized by the input
    // would not do.
    std::string sExpected =
        c.szOut ? c.szOut : std::string(1000, 'L') + "-" + std::string(1000, 'L');
    EXPECT_EQ(std::string(szOut.get()), sExpected);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Expand, testing::ValuesIn(kExpandCases),
                         [](const auto& info) { return std::string(info.param.szName); });

// The whole start-up: the usage box ends the program with 0 before any frame exists, and an
// I option before it has already made its file. KestrelMain registers the window classes, so
// it can run once per process only (CTest runs every test in a process of its own).
TEST_F(CommandLine, UsageEndsStartupWithoutFrame) {
    if (IsClassRegistered("KSFRAME32")) GTEST_SKIP() << "start-up already ran in this process";
    static std::string sIni = "-I=%HOME%/x/my.ini";
    static std::string sHelp = "-?";
    static std::string sProgram = "kestrel";
    char* argv[] = {sProgram.data(), sIni.data(), sHelp.data(), nullptr};
    EXPECT_EQ(KestrelMain(3, argv), 0);
    // Start-up ends by releasing the application; the remaining tests need it back.
    static int s_argc = 1;
    // Static, because the application started here stays in use after the test has returned.
    static char* s_argv[] = {sProgram.data(), nullptr};
    PlatformInit(s_argc, s_argv);
    EXPECT_EQ(hFrame, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Kestrel");
    EXPECT_TRUE(fs::is_regular_file(home / "x" / "my.ini"));
    EXPECT_EQ(std::string(szIniFile), (home / "x" / "my.ini").string());
}

// A settings file the reader cannot take, named with -I, through the whole start-up: a
// FIFO, device or directory is refused as the option's file (usage box, no frame); a huge
// file is told with its name and size, and the program goes on with the default settings
// without changing it. Nothing blocks and nothing aborts.
struct UnusableIniCase {
    const char* szName;
    bool bFrame;
};

class UnusableIni : public CommandLine, public testing::WithParamInterface<UnusableIniCase> {};

TEST_P(UnusableIni, GivesItsBoxAndEndsOrGoesOn) {
    if (IsClassRegistered("KSFRAME32")) GTEST_SKIP() << "start-up already ran in this process";
    const UnusableIniCase& c = GetParam();
    fs::path path = home / "kestrel.ini";
    std::uintmax_t nSize = 0;
    if (std::string(c.szName) == "DevZero") {
        path = "/dev/zero";
    } else if (std::string(c.szName) == "Fifo") {
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (std::string(c.szName) == "Directory") {
        fs::create_directories(path);
    } else {
        // The short text is stretched with zero bytes to 200 * 1048576 = 209715200 bytes; its
        // STARTCOM1 key would open a terminal if the file were read.
        std::ofstream(path) << "[TERMSTART]\nSTARTCOM1=1\n";
        nSize = 200u << 20;
        fs::resize_file(path, nSize);
    }
    static std::string sIni;
    // Assigned apart from the definition, since a static is initialised only once and the path
    // differs from case to case.
    sIni = "-I=" + path.string();
    static std::string sProgram = "kestrel";
    char* argv[] = {sProgram.data(), sIni.data(), nullptr};
    bool bFrameSeen = false;
    SetMessageBoxHook([&](const MessageBoxCall& call) {
        boxes.push_back(call);
        // The program going on shows its news (no version was read); the user then ends it.
        if (call.caption == "KSX - News" && hFrame) {
            bFrameSeen = true;
            // Posted, not sent, so that the box call returns before the frame handles the close.
            // Without it KestrelMain would stay in its message loop and the test would not end.
            PostMessage(hFrame, WM_CLOSE, 0, 0);
        }
        return IDOK;
    });
    EXPECT_EQ(KestrelMain(2, argv), 0);
    static int s_argc = 1;
    static char* s_argv[] = {sProgram.data(), nullptr};
    PlatformInit(s_argc, s_argv);
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Kestrel");
    EXPECT_EQ(bFrameSeen, c.bFrame);
    if (c.bFrame) {
        EXPECT_NE(boxes[0].text.find(path.string()), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(std::to_string(nSize) + " bytes"), std::string::npos)
            << boxes[0].text;
        EXPECT_EQ(fs::file_size(path), nSize);
        // No terminal of the file's autostart keys: they were not read.
        EXPECT_EQ(nOpenTerminals, 0);
    } else {
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("-I: specifying INI-file requires"), std::string::npos)
            << boxes[0].text;
    }
}

// The test picks the file by these names; one it does not know gets the huge file.
const UnusableIniCase kUnusableIniCases[] = {
    {"DevZero", false},
    {"Fifo", false},
    {"Directory", false},
    {"TwoHundredMegabytes", true},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, UnusableIni, testing::ValuesIn(kUnusableIniCases),
                         [](const auto& info) { return std::string(info.param.szName); });

} // namespace
