/*
 * Types command lines and file data into a simulated shell and compares its answers, and the files
 * it leaves in the scratch folder, with what is expected. Start() builds a new shell from config,
 * so a test sets its faults and timings first and calls Start() again after changing them. A
 * transfer to the shell takes a fixed order: the task line, the data, the end mark, then Advance()
 * by eofQuietMs, since the task ends only once the line falls quiet. Send() moves the clock by 1
 * ms, and tests that need exact times call Input() and Output() themselves.
 */
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace {

using orvex_test::BinarySample;
using orvex_test::ReadFile;
using orvex_test::WriteFile;

// BinarySample holds the same three bytes in mid-file, so they end a file only when silence
// follows; they are not stored as part of it.
const std::string EOF_BYTES("\r\x04\r", 3);
const std::string SEND_LINE = "SD /TY/ 0B --COPY.Cp3702a3 /TYB/>/H0/SRC/prog.bin";
const std::string RECEIVE_LINE = "SD /TY/ 0B --Copy.Cp3702a3 data.bin>/TYB/TypKestrel";

class ShellTest : public orvex_test::ShellFixture {
  protected:
    // Streams data in chunks of uneven size, as a serial line delivers it.
    void StreamData(const std::string& data) {
        // The chunks run 1, 98, 195 and so on up to 680, then 164, because 680 % 613 + 97 is 164.
        // The end mark and line ends therefore get cut at changing places. Each chunk must draw an
        // empty answer, since file data is not echoed.
        for (size_t pos = 0, step = 1; pos < data.size(); pos += step, step = step % 613 + 97) {
            EXPECT_EQ(Send(std::string_view(data).substr(pos, step)), "");
        }
    }
};

TEST_F(ShellTest, WakeUpBytesGetOnePromptEndingInTheConfiguredCharacter) {
    Start();
    EXPECT_EQ(Send("\x11\r\x01"), "\r\n/>");
    EXPECT_EQ(Send("\x01"), "\r\n/>");
    // The running shell is replaced by a second Start(), which picks up the changed prompt
    // character and folder.
    config.starPrompt = true;
    config.cwd = "/H0/SRC";
    Start();
    EXPECT_EQ(Send("\x11\r\x01"), "\r\n/H0/SRC*");
}

TEST_F(ShellTest, EchoesEveryByteAsItArrivesAndAnswersTheDeviceReset) {
    Start();
    std::string echoed;
    for (char c : std::string("SD /TY 33"))
        echoed += Send(std::string(1, c));
    EXPECT_EQ(echoed, "SD /TY 33");
    EXPECT_EQ(Send("\r"), "\r\n/>");
}

TEST_F(ShellTest, SendTaskStoresFilesByteExactAndTerminates) {
    Start();
    Send("\x11\r\x01");
    // Accepted silently: nothing but the line end, however long the program waits.
    EXPECT_EQ(Command(SEND_LINE), "\r\n");
    // Silence before the first data byte must not count as the end of the file.
    EXPECT_EQ(Advance(600), "");
    // One repeat is 256 + 3 + 4 + 1 = 264 bytes, so 40 repeats make 10560.
    std::string data = BinarySample(40);
    StreamData(data + EOF_BYTES);
    EXPECT_EQ(Advance(config.eofQuietMs), "Cp3702a3: (TERMINATED)\r\n/>");
    EXPECT_EQ(ReadFile(root / "H0/SRC/prog.bin"), data);

    // A further file of the same operation comes without the device prefix.
    EXPECT_EQ(Send("\x11\r\x01"), "\r\n/>");
    EXPECT_EQ(Command("COPY.Cp3702a3 /TYB/>/H0/SRC/second.txt"), "\r\n");
    Send("line one\r\nline two");
    // The end mark arrives in two pieces here and must still be recognised, while the CR LF inside
    // the text stays in the file.
    Send("\r\x04");
    Send("\r");
    EXPECT_EQ(Advance(config.eofQuietMs), "Cp3702a3: (TERMINATED)\r\n/>");
    EXPECT_EQ(ReadFile(root / "H0/SRC/second.txt"), "line one\r\nline two");
    EXPECT_FALSE(std::filesystem::exists(root / "H0/SRC/prog.bin.orvex-part"));
}

TEST_F(ShellTest, SendToAMissingDirectoryIsAnsweredAtOnce) {
    Start();
    std::string answer = Command("SD /TY/ 0B --COPY.Cp3702a3 /TYB/>/H9/prog.txt");
    EXPECT_NE(answer.find("--\?\?--: COPY: cannot create /H9/prog.txt\r\n"), std::string::npos);
    EXPECT_TRUE(answer.ends_with("/>"));
}

TEST_F(ShellTest, LoadKeepsTheModulesInMemoryUntilUnloaded) {
    Start();
    const std::string load = "SD /TY/ 0B --LOAD.Ld3702a3 AD 1000 /TYB/+/TYB/+/TYB/ -x";
    EXPECT_EQ(Command(load), "\r\n");
    // The parts for the three /TYB/ sources come as one run of bytes with a single end mark, which
    // is why lu shows 24 bytes and 3.
    StreamData(std::string("ABCDEFGH") + "IJKLMNOP" + "QRSTUVWX" + EOF_BYTES);
    EXPECT_EQ(Advance(config.eofQuietMs), "Ld3702a3: (TERMINATED)\r\n/>");

    std::string lu = Command("lu");
    EXPECT_NE(lu.find("Ld3702a3          loaded      00001000        24  3"), std::string::npos);
    // Address and count are both hexadecimal. 1008 is offset 8 from the load address 1000, where I
    // (49) stands, and a count of 10 means 16 bytes, which ends at X (58).
    EXPECT_NE(Command("dm 1008 10")
                  .find("00001008: 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 "
                        "57 58  IJKLMNOPQRSTUVWX"),
              std::string::npos);
    EXPECT_NE(Command("show Ld3702a3").find("  params   -x\r\n"), std::string::npos);

    // The same task name again is refused until the old modules are unloaded.
    EXPECT_NE(Command(load).find("--\?\?--: LOAD: Ld3702a3 is still loaded"), std::string::npos);
    EXPECT_EQ(Command("unload -a Ld3702a3*"), "\r\nLd3702a3: unloaded\r\n/>");
    EXPECT_EQ(Command(load), "\r\n");
}

TEST_F(ShellTest, LoadWithDoubleDashParametersStartsWithoutTermination) {
    Start();
    // The -- after the parameters changes the ending: the shell reports the task as started and
    // prints no (TERMINATED), unlike the load with plain -x.
    EXPECT_EQ(Command("SD /TY/ 0B --LOADX.Ld3702a3 /TYB/ -v -- run"), "\r\n");
    Send("obj" + EOF_BYTES);
    EXPECT_EQ(Advance(config.eofQuietMs), "Ld3702a3: started\r\n/>");
    EXPECT_NE(Command("show Ld3702a3").find("  loader   LOADX\r\n"), std::string::npos);
}

TEST_F(ShellTest, ReceiveSendsTheFileThenTheTerminationLine) {
    std::string data = BinarySample(300);
    WriteFile(root / "data.bin", data);
    Start();
    EXPECT_EQ(Send(RECEIVE_LINE), RECEIVE_LINE);
    // Input() is called directly because Send() would drain the whole file before the next command
    // could be typed.
    shell->Input("\r", now);
    // Typed while the file goes out: handled after the task, never mixed into the data.
    shell->Input("cd /H0\r", now);
    EXPECT_EQ(Drain(), "\r\n" + data + "Cp3702a3: (TERMINATED)\r\n/>cd /H0\r\n/H0>");
}

TEST_F(ShellTest, XoffFromTheTerminalHoldsOutputUntilXon) {
    WriteFile(root / "data.bin", "0123456789");
    Start();
    // XOFF (0x13) holds back even the echo; the typed lu is kept and shows up once XON (0x11)
    // arrives.
    EXPECT_EQ(Send("\x13lu"), "");
    EXPECT_EQ(Send("\x11"), "lu");
    // Abandons the typed lu, so that the receive line starts on an empty line.
    Send("\x01");
    Send(RECEIVE_LINE);
    shell->Input("\r", now);
    // The limit of 6 takes CR, LF and four file bytes, which puts the next XOFF in the middle of
    // the file.
    EXPECT_EQ(shell->Output(now, 6), "\r\n0123");
    EXPECT_EQ(Send("\x13"), "");
    EXPECT_EQ(Advance(1000), "");
    EXPECT_EQ(Send("\x11"), "456789Cp3702a3: (TERMINATED)\r\n/>");
}

TEST_F(ShellTest, ReceiveOfAMissingFileLeavesOnlyAnErrorText) {
    Start();
    std::string answer = Command(RECEIVE_LINE);
    EXPECT_EQ(answer, "\r\n--\?\?--: Cp3702a3: cannot open /data.bin\r\n/>");
    EXPECT_EQ(answer.find("(TERMI"), std::string::npos);
}

// One row of the command table: the setup lines run first with their answers ignored, then line is
// typed and its answer searched for expected.
struct CommandCase {
    const char* name;
    std::vector<std::string> setup;
    std::string line;
    std::string expected; // a part of the answer to line
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the object's raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class ShellCommandTest : public orvex_test::ShellFixture,
                         public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ShellCommandTest, AnswersPlausibly) {
    // The five bytes are the size that the DirHere case looks for, and LocalCopy needs the file as
    // its source.
    WriteFile(root / "H0/SRC/prog.txt", "12345");
    Start();
    const CommandCase& c = GetParam();
    for (const std::string& l : c.setup)
        Command(l);
    std::string answer = Command(c.line);
    EXPECT_NE(answer.find(c.expected), std::string::npos) << answer;
}

// Each row gets a fresh shell and folder, so any state it relies on must come from its own setup:
// SB /TY/ reports 38400 8 1 n because the setup line set it. In CdStaysInsideRoot, ../../.. climbs
// further than /H0 is deep and must end at /.
const CommandCase COMMAND_CASES[] = {
    {"DirListsEntries", {"cd /H0"}, "Dir ", "\r\nDirectory of /H0\r\n  SRC "},
    {"DirHere", {}, "Dir /H0/SRC", "  prog.txt                          5  "},
    {"DirOfMissingFolder", {}, "Dir /nope", "--\?\?--: Dir: no directory /nope"},
    {"CdChangesPrompt", {}, "cd H0/SRC", "\r\n/H0/SRC>"},
    {"CdStaysInsideRoot", {"cd /H0"}, "cd ../../..", "\r\n/>"},
    {"CdToMissingFolder", {}, "cd /X", "--\?\?--: cd: no directory /X"},
    {"NoUserTasks", {}, "lu", "no user tasks"},
    {"ShowUnknown", {}, "show Ldx", "--\?\?--: show: no task Ldx"},
    {"TerminateUnknown", {}, "T Ldx", "--\?\?--: T: no task Ldx"},
    {"UnloadNothing", {}, "unload -a Ldx*", "--\?\?--: unload: no task matches Ldx*"},
    {"DisplayLine", {}, "dl 2000", "00002000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    {"DisplayMemoryBadAddress", {}, "dm xyz 60", "--\?\?--: dm: bad address or count xyz 60"},
    {"Clockset",
     {},
     "clockset -t 14:05:09; dateset 03-07-2009",
     "clock 14:05:09\r\ndate 03-07-2009\r\n"},
    {"DatesetKeepsDate", {"dateset 29-02-2024"}, "dateset", "\r\n29-02-2024\r\n"},
    {"DatesetRejectsImpossibleDay", {}, "dateset 31-04-2009", "--\?\?--: dateset: usage"},
    {"ClocksetRejectsBadTime", {}, "clockset -t 25:00:00", "--\?\?--: clockset: usage"},
    {"LineSwitch", {"SB /TY/ 38400 8 1 n"}, "SB /TY/", "\r\n38400 8 1 n\r\n"},
    {"LineSwitchBadParity", {}, "SB /TY/ 9600 8 1 x", "--\?\?--: SB: usage"},
    {"DeviceMode", {"SD /TY/ 0B"}, "SD /TY", "/TY mode 0B"},
    {"UnknownDevice", {}, "SD /XX 33", "--\?\?--: SD: unknown device /XX"},
    {"UnknownCommand", {}, "frobnicate", "--\?\?--: frobnicate: unknown command"},
    {"LocalCopy", {"COPY /H0/SRC/prog.txt >/H0/copy.txt"}, "Dir /H0", "  copy.txt "},
};

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Commands, ShellCommandTest, ::testing::ValuesIn(COMMAND_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, TaskCommandsActOnLoadedModules) {
    Start();
    Command("SD /TY/ 0B --LOAD.Ldx /TYB/");
    Send("x" + EOF_BYTES);
    // The load has to finish first, or the next command line would be taken as module data.
    Advance(config.eofQuietMs);
    EXPECT_EQ(Command("Ldx"), "\r\nLdx: activated\r\n/>");
    EXPECT_EQ(Command("T Ldx"), "\r\nLdx: (TERMINATED)\r\n/>");
    EXPECT_EQ(Command("prevent Ldx"), "\r\nLdx: prevented\r\n/>");
    // A prevented task stays loaded: it refuses to be activated, yet unload still finds it.
    EXPECT_EQ(Command("Ldx"), "\r\n--\?\?--: Ldx is prevented\r\n/>");
    EXPECT_EQ(Command("unload -a Ldx*"), "\r\nLdx: unloaded\r\n/>");
}

// Echo faults, on every line or only on the line --fault-line names.
struct EchoCase {
    const char* name;
    uint32_t faults;
    // 0 applies the fault to every line; otherwise lines count from 1.
    int faultLine;
    std::string firstEcho, secondEcho;
};

void PrintTo(const EchoCase& c, std::ostream* os) {
    *os << c.name;
}

class EchoFaultTest : public orvex_test::ShellFixture,
                      public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoFaultTest, EchoesAsTheFaultSays) {
    config.faults = GetParam().faults;
    config.faultLine = GetParam().faultLine;
    Start();
    // This echo goes unchecked because some faults already alter it. The line must not be counted:
    // if it were, the cases with faultLine 2 would spoil SD /TY/ 0B instead of SD /TY 33.
    Send("lu");
    EXPECT_EQ(Send("\x01"), "\r\n/>"); // an abandoned line is no command line
    EXPECT_EQ(Send("SD /TY/ 0B"), GetParam().firstEcho);
    Send("\r");
    EXPECT_EQ(Send("SD /TY 33"), GetParam().secondEcho);
}

// A mismatch returns the fourth character as # and leaves the later slash alone. A stall echoes
// four characters and then nothing, but starts afresh on the next line.
const EchoCase ECHO_CASES[] = {
    {"None", 0, 0, "SD /TY/ 0B", "SD /TY 33"},
    {"Mismatch", orvex::FAULT_ECHO_MISMATCH, 0, "SD #TY/ 0B", "SD #TY 33"},
    {"CrLfFirst", orvex::FAULT_CRLF_ECHO, 0, "\r\nSD /TY/ 0B", "\r\nSD /TY 33"},
    {"Stall", orvex::FAULT_ECHO_STALL, 0, "SD /", "SD /"},
    {"MismatchOnSecondLineOnly", orvex::FAULT_ECHO_MISMATCH, 2, "SD /TY/ 0B", "SD #TY 33"},
    {"StallOnSecondLineOnly", orvex::FAULT_ECHO_STALL, 2, "SD /TY/ 0B", "SD /"},
};

INSTANTIATE_TEST_SUITE_P(Faults, EchoFaultTest, ::testing::ValuesIn(ECHO_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, NoPromptFaultNeverPrompts) {
    config.faults = orvex::FAULT_NO_PROMPT;
    Start();
    // CR and 0x01 each leave their own line end here, whereas the same bytes give a single one
    // when a prompt follows.
    EXPECT_EQ(Send("\x11\r\x01"), "\r\n\r\n");
    EXPECT_EQ(Command("cd /H0"), "\r\n");
}

TEST_F(ShellTest, RefuseFaultAnswersTheTaskLines) {
    config.faults = orvex::FAULT_REFUSE;
    Start();
    EXPECT_EQ(Command(SEND_LINE), "\r\n--\?\?--: Cp3702a3: command refused\r\n/>");
    EXPECT_EQ(Command("SD /TY/ 0B --LOAD.Ld3702a3 /TYB/"),
              "\r\n--\?\?--: Ld3702a3: command refused\r\n/>");
    // A plain device reset names no task, so this fault lets it through.
    EXPECT_EQ(Command("SD /TY 33"), "\r\n/>");
}

TEST_F(ShellTest, TerminationFaultsChangeTheTerminationLine) {
    WriteFile(root / "data.bin", "payload");
    config.faults = orvex::FAULT_TERMI_ERROR;
    Start();
    Command(SEND_LINE);
    Send("abc" + EOF_BYTES);
    EXPECT_EQ(Advance(config.eofQuietMs), "Cp3702a3: [00a1] (TERMINATED)\r\n/>");

    config.faults = orvex::FAULT_NO_TERMI;
    Start();
    Command(SEND_LINE);
    Send("abc" + EOF_BYTES);
    // The prompt still comes, and is then the one sign that the task has ended.
    EXPECT_EQ(Advance(config.eofQuietMs), "/>");
    EXPECT_EQ(ReadFile(root / "H0/SRC/prog.bin"), "abc");
    EXPECT_EQ(Command(RECEIVE_LINE), "\r\npayload/>");
}

TEST_F(ShellTest, SlowLineSendsOneBytePerDelay) {
    config.faults = orvex::FAULT_SLOW_LINE;
    config.byteDelayMs = 100;
    Start();
    // With now at 1000 and 100 ms per byte, CR leaves at 1000, LF at 1100, the slash at 1200 and >
    // at 1300.
    shell->Input("\x11\r\x01", now);
    EXPECT_EQ(shell->Output(now), "\r");
    EXPECT_EQ(shell->Output(now + 50), "");
    EXPECT_EQ(shell->NextWakeMs(), now + 100);
    // A wake-up repeated while the prompt still waits adds no second prompt.
    shell->Input("\x11\r\x01", now + 60);
    // The calls above were given their own times, so the fixture's clock has to catch up by hand
    // before Advance().
    now += 100;
    EXPECT_EQ(Advance(1000), "\n/>");
}

TEST_F(ShellTest, DropFaultKillsTheLineMidTransfer) {
    config.faults = orvex::FAULT_DROP;
    config.faultAfter = 1000;
    Start();
    Command(SEND_LINE);
    // The task line does not count towards faultAfter: 999 data bytes stay below 1000, and bb
    // takes the count to 1001.
    Send(std::string(999, 'a'));
    EXPECT_FALSE(shell->Dropped());
    Send("bb");
    EXPECT_TRUE(shell->Dropped());
    EXPECT_EQ(Send("\x11\r\x01"), "");
    // -1 means that no timer is pending, so a dropped shell never asks to be woken.
    EXPECT_EQ(shell->NextWakeMs(), -1);
    EXPECT_TRUE(std::filesystem::is_empty(root / "H0/SRC"));
}

TEST_F(ShellTest, DropFaultAlsoStrikesAReceive) {
    WriteFile(root / "data.bin", std::string(5000, 'd'));
    config.faults = orvex::FAULT_DROP;
    config.faultAfter = 2000;
    Start();
    std::string answer = Command(RECEIVE_LINE);
    EXPECT_TRUE(shell->Dropped());
    // Some data may already be out when the line drops, so the test asks just for less than the
    // whole file.
    EXPECT_LT(answer.size(), 5000u);
    EXPECT_EQ(answer.find("(TERMI"), std::string::npos);
}

TEST_F(ShellTest, XoffFaultHoldsTheLineForGood) {
    config.faults = orvex::FAULT_XOFF;
    config.faultAfter = 100;
    Start();
    Command(SEND_LINE);
    EXPECT_EQ(Send(std::string(99, 'a')), "");
    EXPECT_FALSE(shell->ReadingPaused());
    // The count goes from 99 to 101 and passes faultAfter, so the shell sends XOFF; even a minute
    // later no XON follows.
    EXPECT_EQ(Send("bb"), "\x13");
    EXPECT_TRUE(shell->ReadingPaused());
    EXPECT_EQ(Advance(60000), "");
    EXPECT_TRUE(shell->ReadingPaused());
}

TEST_F(ShellTest, BusyFaultChattersWhileIdle) {
    config.faults = orvex::FAULT_BUSY;
    config.busyIntervalMs = 50;
    Start();
    std::string chatter = Advance(500);
    EXPECT_NE(chatter.find("sys: heartbeat 1\r\n"), std::string::npos);
    // 500 ms at one message per 50 ms makes exactly ten.
    EXPECT_NE(chatter.find("sys: heartbeat 10\r\n"), std::string::npos);
    EXPECT_GE(shell->NextWakeMs(), 0);
}

TEST_F(ShellTest, TaskMessageFaultReportsWhileDataStillComes) {
    config.faults = orvex::FAULT_TASK_MESSAGE;
    config.faultAfter = 10;
    Start();
    Command(SEND_LINE);
    // The tenth byte reaches faultAfter, so the message comes at once, without an end mark or a
    // quiet line.
    EXPECT_EQ(Send("0123456789"), "Cp3702a3: write error, task aborted\r\n");
    // The rest of the file is swallowed, not echoed, until the line falls quiet.
    EXPECT_EQ(Send("more data"), "");
    EXPECT_EQ(Advance(config.eofQuietMs), "/>");
    EXPECT_EQ(Send("\x01"), "\r\n/>");
    EXPECT_TRUE(std::filesystem::is_empty(root / "H0/SRC"));
}

TEST_F(ShellTest, SilentSdFaultLeavesTheDeviceResetUnanswered) {
    config.faults = orvex::FAULT_SILENT_SD;
    Start();
    EXPECT_EQ(Command("SD /TY 33"), "\r\n");
    EXPECT_EQ(Advance(2000), "");
    // The shell still takes commands; just the answer to the device reset was left out.
    EXPECT_EQ(Command("lu"), "\r\nno user tasks\r\n/>");
}

TEST_F(ShellTest, NoNextPromptFaultPromptsOnlyBeforeTheFirstTask) {
    config.faults = orvex::FAULT_NO_NEXT_PROMPT;
    Start();
    EXPECT_EQ(Send("\x11\r\x01"), "\r\n/>");
    Command(SEND_LINE);
    Send("abc" + EOF_BYTES);
    EXPECT_EQ(Advance(config.eofQuietMs), "Cp3702a3: (TERMINATED)\r\n");
    EXPECT_EQ(Send("\x01"), "\r\n");
}

TEST(TargetFsTest, ResolveNeverLeavesTheRoot) {
    EXPECT_EQ(orvex::TargetFs::Resolve("/H0/SRC", "../OBJ/./a.o"), "/H0/OBJ/a.o");
    // /H0 is one level deep, so the second and third .. stay at /. The result is still a path on
    // the target, which HostPath() then places below the root folder.
    EXPECT_EQ(orvex::TargetFs::Resolve("/H0", "../../../etc/passwd"), "/etc/passwd");
    EXPECT_EQ(orvex::TargetFs::Resolve("/", "\\H0\\x.txt"), "/H0/x.txt");
    EXPECT_EQ(orvex::TargetFs::Resolve("/H0", ""), "/H0");
    orvex::TargetFs fs("/srv/target");
    EXPECT_EQ(fs.HostPath("/../../etc/passwd"), std::filesystem::path("/srv/target/etc/passwd"));
}

} // namespace
