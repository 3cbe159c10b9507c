// The state machine's shell dialogue: faults of the target and the error each leads to,
// prompt and termination recognition, the Orvex menu commands and the clock set.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "engine_fixture.h"
#include "orvex-sim/sim_fixture.h"
#include "target/target_commands.h"
#include "terminal/screen_ring.h"

namespace engine_test {
namespace {

using orvex_test::WriteFile;

// One fault of the simulated target and what the engine must make of it. Zero in nError means that
// no report is expected, since FirstError returns 0 for an empty list.
struct FaultCase {
    const char* szLabel;
    std::uint32_t nFaults;
    // The same echo fault gives 21 or 22 in the rows with 0 here, but 29 or 30 in the rows with 2.
    int nFaultLine;
    // Zero keeps the delay that the shell configuration already has.
    int nByteDelay;
    int nCommand;
    int nError;     // the first report
    int nDetail;    // -1: any
    bool bRestored; // "SD /TY 33" was executed last
};

// The rows fix both the code and whether the engine still manages to put the target's line back. A
// refused send, for example, reports 10 and restores, while a busy target reports 19 and does not.
// A termination that carries an error number still counts as an end, so that row expects no
// report.
const FaultCase kFaultCases[] = {
    {"busy", orvex::FAULT_BUSY, 0, 0, CMD_SEND, 19, -1, false},
    {"noPrompt", orvex::FAULT_NO_PROMPT, 0, 0, CMD_SEND, 20, -1, false},
    {"echoStall", orvex::FAULT_ECHO_STALL, 0, 0, CMD_SEND, 21, 0, false},
    {"echoMismatch", orvex::FAULT_ECHO_MISMATCH, 0, 0, CMD_SEND, 22, -1, false},
    {"crlfEcho", orvex::FAULT_CRLF_ECHO, 0, 0, CMD_SEND, 22, -1, false},
    {"refusedSend", orvex::FAULT_REFUSE, 0, 0, CMD_SEND, 10, -1, true},
    {"refusedLoad", orvex::FAULT_REFUSE, 0, 0, CMD_LOAD, 11, -1, true},
    {"slowReceive", orvex::FAULT_SLOW_LINE, 0, 200, CMD_RECEIVE, 23, -1, false},
    {"taskMessage", orvex::FAULT_TASK_MESSAGE, 0, 0, CMD_SEND, 26, 5, true},
    {"noTermi", orvex::FAULT_NO_TERMI, 0, 0, CMD_SEND, 27, -1, true},
    {"termiWithErrorNumber", orvex::FAULT_TERMI_ERROR, 0, 0, CMD_SEND, 0, -1, true},
    {"noNextPrompt", orvex::FAULT_NO_NEXT_PROMPT, 0, 0, CMD_SEND, 28, -1, false},
    {"sdEchoStall", orvex::FAULT_ECHO_STALL, 2, 0, CMD_SEND, 29, -1, false},
    {"sdEchoMismatch", orvex::FAULT_ECHO_MISMATCH, 2, 0, CMD_SEND, 30, -1, false},
    {"receiveWithoutEndSilentSd", orvex::FAULT_NO_TERMI | orvex::FAULT_SILENT_SD, 0, 0, CMD_RECEIVE,
     31, -1, true},
    {"receiveWithoutEnd", orvex::FAULT_NO_TERMI, 0, 0, CMD_RECEIVE, ERR_GET_END_NOT_SEEN, -1, true},
    {"dropMidTransfer", orvex::FAULT_DROP, 0, 0, CMD_SEND, 27, -1, false},
};

class Fault : public EngineFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Fault, LeadsToItsErrorCode) {
    const FaultCase& c = GetParam();
    config.faults = c.nFaults;
    config.faultLine = c.nFaultLine;
    config.faultAfter = 100;
    if (c.nByteDelay) config.byteDelayMs = c.nByteDelay;
    // SetUp has already built a shell from the default configuration, so the faults take effect
    // only with a new one.
    StartShell();
    // One selection serves all three commands: Send and Load read the local file of a's, Receive
    // reads the target's file of b's and writes got.txt.
    WriteFile(Local("f.txt"), std::string(300, 'a'));
    WriteFile(root / "f.txt", std::string(300, 'b'));
    FileSelection sel = Selection({"f.txt"});
    sel.sLocalPath = Local("got.txt").string();
    sel.sFileTitle = "f.txt";
    ASSERT_EQ(KsStartOperation(t, c.nCommand, &sel, nullptr), 1);
    // A fault may end the operation with an error but must not leave it hanging; RunToEnd would
    // then return -1.
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_EQ(FirstError(), c.nError);
    if (c.nDetail >= 0 && !errors.empty()) {
        EXPECT_EQ(errors.front().nDetail, c.nDetail);
    }
    EXPECT_EQ(Restored(), c.bRestored);
}

// The labels become part of the test names, so they must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(OrvexSim, Fault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.szLabel); });

class Engine : public EngineFixture {};

// The start returns 1 although nothing can run, so the return value alone does not show success.
// The report is a posted message and arrives only after PumpMessages.
TEST_F(Engine, IdsWithoutACommandLineSendNothing) {
    struct Case {
        int nCommand;
        int nError;
        int nDetail;
    } const cases[] = {{CMD_EXECUTE, 18, 145}, {999, 17, 0}};
    for (const Case& c : cases) {
        errors.clear();
        sent.clear();
        EXPECT_EQ(KsStartOperation(t, c.nCommand, nullptr, nullptr), 1);
        PumpMessages();
        EXPECT_FALSE(KsOperationRunning(t));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].nCode, c.nError);
        EXPECT_EQ(errors[0].nDetail, c.nDetail);
        EXPECT_TRUE(sent.empty());
    }
}

TEST_F(Engine, StateOutsideTheTableRaises12) {
    ASSERT_EQ(KsStartOperation(t, 255, nullptr, nullptr), 1);
    // A valid command is started first and its state then overwritten, so the next tick meets a
    // number past the last state while an operation is running.
    t->nOperatingState = OS_SHELL_OUTPUT + 1;
    Tick();
    EXPECT_EQ(FirstError(), 12);
    EXPECT_FALSE(KsOperationRunning(t));
}

// The wait is measured twice, before the wake-up and again between the prompt and the command, and
// must be the same. A serial terminal with factor 4 sends on tick 5, since 5 is the first count
// above 4; with factor 2 it sends on tick 3. Telnet with factor 2 waits until tick 5.
TEST_F(Engine, WakeUpAndCommandWaitTheTimeOutFactor) {
    struct Case {
        int nKind;
        int nFactor;
        int nTicks; // the first tick whose count exceeds the factor
    } const cases[] = {{KIND_COM_BASE + 1, 4, 5}, {KIND_COM_BASE + 1, 2, 3}, {KIND_TELNET, 2, 5}};
    // With the shell cut off, no prompt arrives early and the ticks alone decide when something is
    // sent.
    bToShell = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nFactor);
        t->nKind = c.nKind;
        t->nTimeOutFactor = c.nFactor;
        sent.clear();
        ASSERT_EQ(KsStartOperation(t, 255, nullptr, nullptr), 1);
        int nTicks = 0;
        while (sent.empty() && nTicks < 20) {
            Tick();
            ++nTicks;
        }
        EXPECT_EQ(nTicks, c.nTicks);
        EXPECT_EQ(sent, "\x11\r\x01");
        // The prompt is put into the receive buffer by hand, as no shell answers here. Clearing
        // sent afterwards makes the second loop stop at the command and not at the wake-up.
        t->nRxLen = 4;
        std::memcpy(t->pRxBuffer.get(), "\r\n/>", 4);
        KsEngineChunk(t);
        sent.clear();
        nTicks = 0;
        while (sent.empty() && nTicks < 20) {
            Tick();
            ++nTicks;
        }
        EXPECT_EQ(nTicks, c.nTicks);
        EXPECT_EQ(sent, "lu");
        // Without a shell the command gets no echo and would still be running when the next case
        // starts.
        StopOperating(t);
    }
}

// The first argument is the result for the chunk before, so a prompt can be recognised across
// chunks. In "/H0> x" the greater-than sign sets it, the blank keeps it and the x clears it again,
// which gives 0.
TEST(PromptScan, Chunks) {
    struct Case {
        const char* szLabel;
        int bBefore;
        const char* szChunk;
        int bAfter;
    } const cases[] = {
        {"greater-than and a blank", 0, "/H0> ", 1},
        {"star", 0, "\r\n/*", 1},
        {"letter after the prompt", 0, "/H0> x", 0},
        {"blanks only", 0, "   ", 0},
        {"blanks keep it", 1, "  ", 1},
        {"CR clears it", 1, "\r", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PromptScan(c.bBefore, static_cast<int>(std::strlen(c.szChunk)), c.szChunk),
                  c.bAfter)
            << c.szLabel;
}

// The result is 1 for a plain termination, 2 for one with a hexadecimal number in brackets and 0
// for anything else; 00G1 is not hexadecimal and gives 0. Case does not matter, and "(termi" is
// enough. The question marks are escaped because two of them before a dash would form a trigraph.
TEST(TermiCheck, Lines) {
    struct Case {
        const char* szLine;
        int nResult;
    } const cases[] = {
        {"Cp3702a3: (TERMINATED)", 1},        {"cp3702A3: (termi", 1},
        {"Cp3702a3: [00A1] (TERMINATED)", 2}, {"Cp3702a3: [00G1] (TERMINATED)", 0},
        {"Cp3702a3: write error", 0},         {"--\?\?--: Cp3702a3: cannot open", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TermiCheck(c.szLine, "Cp3702a3:", "Cp3702a3: (TERMI"), c.nResult) << c.szLine;
}

// The first chunk ends inside the marker and gives 0, as no line is complete. The carriage return
// in the second completes it, and the joined text stands in szMessageLine.
TEST_F(Engine, LineScanFindsTheMarkerAcrossChunks) {
    std::strcpy(t->szEndMarker, "Cp3702a3:");
    EXPECT_EQ(LineScan(t, 6, "\r\nCp37"), 0);
    EXPECT_EQ(LineScan(t, 19, "02a3: (TERMINATED)\r"), 1);
    EXPECT_STREQ(t->szMessageLine, "Cp3702a3: (TERMINATED)");
    // A complete message line that names another program gives 2 and not 1.
    EXPECT_EQ(LineScan(t, 21, "--\?\?--: other: error\n"), 2);
}

// A screen row holds 80 characters: the text padded with blanks.
void PutRow(Terminal* t, int nRow, const char* szText) {
    std::string sRow(szText);
    sRow.resize(SCREEN_COLUMNS, ' ');
    KsPutLine(t, nRow, sRow.c_str(), false);
}

// Both columns are inclusive and count from 0: in "  Ldx  " the columns 2 to 6 cover the name and
// two blanks, and the blanks must not reach the command line.
struct MarkCase {
    int nId;
    const char* szRow;
    int nFirstCol;
    int nLastCol;
    const char* szLine;
};

// The last two ids need no marked text, so their row is empty.
const MarkCase kMarkCases[] = {
    {250, "  Ldx  ", 2, 6, "Ldx"},
    {251, "Ldx", 0, 2, "prevent Ldx"},
    {252, "task Ldx    ", 5, 11, "show Ldx"},
    {253, "Ldx", 0, 2, "T Ldx"},
    {254, "1000", 0, 3, "dl 1000"},
    {256, "Ldx", 0, 2, "unload -a Ldx*"},
    {261, "/H0/SRC", 0, 6, "cd /H0/SRC"},
    {262, "/H0", 0, 2, "Dir /H0"},
    {263, "1000", 0, 3, "dm 1000 60"},
    {255, "", 0, 0, "lu"},
    {260, "", 0, 0, "Dir"},
};

class MarkedCommand : public EngineFixture, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkedCommand, SendsItsLine) {
    const MarkCase& c = GetParam();
    PutRow(t, 3, c.szRow);
    t->bMarking = true;
    t->nMarkStartRow = t->nMarkEndRow = 3;
    t->nMarkStartCol = c.nFirstCol;
    t->nMarkEndCol = c.nLastCol;
    ASSERT_EQ(KsTargetMenuCommand(t, c.nId), 1);
    ASSERT_GE(RunToEnd(), 0);
    Deliver();
    EXPECT_EQ(FirstError(), 0);
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines().back(), c.szLine); // the shell trims the blank of "Dir "
    EXPECT_EQ(t->nOperatingState, OS_END_COMMAND);
}

INSTANTIATE_TEST_SUITE_P(Orvex, MarkedCommand, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::to_string(info.param.nId); });

// Three refusals are checked: a mark over two rows, no mark at all and an engine that is busy. Id
// 255 starts without a mark because its line takes no text from the screen.
TEST_F(Engine, MarkedCommandsNeedOneRowAndAnIdleEngine) {
    PutRow(t, 3, "Ldx");
    t->bMarking = true;
    t->nMarkStartRow = 3;
    t->nMarkEndRow = 4;
    t->nMarkStartCol = 0;
    t->nMarkEndCol = 2;
    EXPECT_EQ(KsTargetMenuCommand(t, 252), 0);
    t->bMarking = false;
    EXPECT_EQ(KsTargetMenuCommand(t, 252), 0);
    EXPECT_FALSE(KsOperationRunning(t));
    ASSERT_EQ(KsTargetMenuCommand(t, 255), 1);
    // The mark is made valid first, so that the running command is the only reason left for the
    // refusal.
    t->nMarkEndRow = 3;
    t->bMarking = true;
    EXPECT_EQ(KsTargetMenuCommand(t, 252), 0); // one runs already
    EXPECT_EQ(t->nCommand, 255);
}

TEST_F(Engine, ClocksetSendsTheLocalTime) {
    char szLine[255];
    std::time_t before = std::time(nullptr);
    int n = ClocksetCommand(szLine, sizeof szLine);
    ASSERT_EQ(n, static_cast<int>(std::strlen(szLine)));
    std::cmatch m;
    ASSERT_TRUE(std::regex_match(
        szLine, m,
        std::regex(R"(clockset -t (\d\d):(\d\d):(\d\d); dateset (\d\d)-(\d\d)-(\d{4}))")));
    // The result is copied because localtime returns a pointer to storage that later calls
    // overwrite.
    std::tm tm = *std::localtime(&before);
    // The date is sent as day, month, year; tm_mon counts from 0 and tm_year from 1900, hence the
    // additions.
    EXPECT_EQ(std::stoi(m[4]), tm.tm_mday);
    EXPECT_EQ(std::stoi(m[5]), tm.tm_mon + 1);
    EXPECT_EQ(std::stoi(m[6]), tm.tm_year + 1900);
    // A buffer too short for the line gives 0 instead of a length.
    EXPECT_EQ(ClocksetCommand(szLine, 10), 0);

    ASSERT_EQ(KsTargetMenuCommand(t, CMD_CLOCKSET), 1);
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_EQ(FirstError(), 0);
    ASSERT_FALSE(Lines().empty());
    // Only the start is compared, as the time in the line is newer than the one built above.
    EXPECT_EQ(Lines().back().rfind("clockset -t ", 0), 0u);
}

TEST_F(Engine, BaudCommandTellsTheTargetAndThenTheDialog) {
    // The stop bits are codes, not counts: 0, 1 and 2 become 1, 1.5 and 2 in the line. Parity 0, 1
    // and 2 becomes n, o and e, so 9600, 7, 1, 2 gives "9600 7 1.5 e".
    struct Case {
        unsigned nBaud;
        int nBits, nStop, nParity;
        const char* szLine;
    } const cases[] = {{38400, 8, 0, 0, "SB /TY/ 38400 8 1 n"},
                       {9600, 7, 1, 2, "SB /TY/ 9600 7 1.5 e"},
                       {19200, 8, 2, 1, "SB /TY/ 19200 8 2 o"}};
    for (const Case& c : cases) {
        ASSERT_EQ(KsStartBaudCommand(t, hWnd, c.nBaud, c.nBits, c.nStop, c.nParity), 1);
        ASSERT_GE(RunToEnd(), 0);
        EXPECT_EQ(FirstError(), 0);
        ASSERT_FALSE(Lines().empty());
        EXPECT_EQ(Lines().back(), c.szLine);
        // The end of the command only starts a countdown. The window gets its command when the
        // second tick brings it from 2 to 0, after the target has been told.
        EXPECT_EQ(t->nBaudCountdown, 2);
        KsBaudCountdownTick(t);
        EXPECT_EQ(t->nBaudCountdown, 1);
        EXPECT_EQ(nBaudCommands, 0);
        KsBaudCountdownTick(t);
        EXPECT_EQ(t->nBaudCountdown, 0);
        // The command is posted, so it is counted only once the messages are pumped.
        PumpMessages();
        EXPECT_EQ(nBaudCommands, 1);
        nBaudCommands = 0;
    }
}

} // namespace
} // namespace engine_test
