// Command files: the language, and whole files run against the simulated target.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "orvex-sim/sim_fixture.h"
#include "platform/msgbox.h"
#include "target/command_executor.h"
#include "target/target_commands.h"
#include "terminal/capture.h"

namespace engine_test {
namespace {

using orvex_test::ReadFile;
using orvex_test::WriteFile;

// A box together with the number of engine reports that came before it, so a test can check the
// order of the two.
struct ShownBox {
    std::string text;
    std::size_t nErrorsBefore; // engine reports shown before this box
};

// Runs whole command files on the engine fixture. Boxes are answered with OK at once and kept, and
// time passes only through TerminalTick, so waits cost no real time.
class Batch : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back({c.text, errors.size()});
            return IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        EngineFixture::TearDown();
    }
    std::string Job() const { return Local("job.ksx").string(); }
    // Writes the job file anew and starts it. On return the first step may already be under way,
    // or a box may already have reported a faulty file.
    void Execute(const std::string& text) {
        WriteFile(Job(), text);
        KsExecuteCommandFile(t, Job().c_str());
    }
    // One tick of the terminal window: the engine's bit, then the periodic work.
    void TerminalTick() {
        // Moves the clock on by 100 per tick, so the default limit of RunFile covers 500000.
        // Deliver runs after each part, so that the next part sees its results.
        now += 100;
        Deliver();
        KsEngineTick(t);
        Deliver();
        KsCommandFileTick(t);
        Deliver();
    }
    // Ticks until the file has ended; the number of ticks, or -1.
    int RunFile(int nMaxTicks = 5000) {
        Deliver();
        // The check comes before the tick, so a file that has already ended gives 0. One that ends
        // only in the very last tick still gives -1.
        for (int n = 0; n < nMaxTicks; ++n) {
            if (!KsCommandFileRunning(t)) return n;
            TerminalTick();
        }
        return -1;
    }
    // A missing line gives Lines().size(), an index behind every real one. Comparing indexes
    // therefore needs one check against the size to prove that the lines exist.
    std::size_t LineIndex(const std::string& line) const {
        std::vector<std::string> lines = Lines();
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) -
                                        lines.begin());
    }
    // The state every ended file must leave, whether it finished, failed or was aborted: no
    // operation, batch level back at 0, and no engine flag but the display one.
    void ExpectIdle() {
        EXPECT_FALSE(KsCommandFileRunning(t));
        EXPECT_FALSE(KsOperationRunning(t));
        EXPECT_EQ(t->nBatchLevel, 0);
        EXPECT_EQ(t->nEngineFlags, ENGINE_DISPLAY);
    }

    std::vector<ShownBox> boxes;
};

TEST(CommandFileLanguage, StepsOfSoundLines) {
    BatchParse p = ParseCommandFile("# nightly load\n"
                                    "\n"
                                    "   #\n"
                                    "#Send \"my dir/a b.txt\" c.txt\r\n"
                                    "#sendo x.bin\n"
                                    "  #LOADX /abs/m.o n.o\n"
                                    "#Get \"out/r 1.txt\"\n"
                                    "#Protoa log.txt\n"
                                    "#ProtoOff\n"
                                    "#Wait 250\n"
                                    "#cd ../elsewhere\n"
                                    "@  dir /H0  \n"
                                    "#Load a\"b c\"d");
    ASSERT_EQ(p.fault, BatchFault::None) << p.nLine;
    struct Expected {
        int nLine;
        BatchVerb verb;
        bool bVariant;
        std::vector<std::string> args;
    } const expected[] = {
        {4, BatchVerb::Send, false, {"my dir/a b.txt", "c.txt"}},
        {5, BatchVerb::Send, true, {"x.bin"}},
        {6, BatchVerb::Load, true, {"/abs/m.o", "n.o"}},
        {7, BatchVerb::Get, false, {"out/r 1.txt"}},
        {8, BatchVerb::Proto, true, {"log.txt"}},
        {9, BatchVerb::ProtoOff, false, {}},
        {10, BatchVerb::Wait, false, {"250"}},
        {11, BatchVerb::Cd, false, {"../elsewhere"}},
        {12, BatchVerb::Shell, false, {"dir /H0"}},
        {13, BatchVerb::Load, false, {"ab cd"}},
    };
    // Both lists are indexed together below, so their lengths must agree first. The last entry
    // shows that quotes may open inside a word: a"b c"d is the single argument "ab cd".
    ASSERT_EQ(p.steps.size(), std::size(expected));
    for (std::size_t i = 0; i < p.steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.steps[i].nLine, expected[i].nLine);
        EXPECT_EQ(p.steps[i].verb, expected[i].verb);
        // The variant is the command with a letter added: sendo, LOADX and Protoa set it, while
        // ProtoOff is a verb of its own.
        EXPECT_EQ(p.steps[i].bVariant, expected[i].bVariant);
        EXPECT_EQ(p.steps[i].args, expected[i].args);
    }
    // Step 6 is the #Wait line. It keeps the argument as text and also as the converted number.
    EXPECT_EQ(p.steps[6].nWaitMs, 250);
    // The step keeps its line as written, quotes included, but without the CR.
    EXPECT_EQ(p.steps[0].sText, "#Send \"my dir/a b.txt\" c.txt");
}

TEST(CommandFileLanguage, FaultyLines) {
    // Each line breaks one rule. An empty quoted name counts as missing, and only the first name
    // may carry a path. 86400001 is one more than the milliseconds of a day, and the number after
    // it does not fit 64 bits, so it must be refused rather than wrap round.
    struct Case {
        const char* szLine;
        BatchFault fault;
        const char* szDetail;
    } const cases[] = {
        {"#Sned a.txt", BatchFault::UnknownCommand, "#Sned"},
        {"#comment without a blank", BatchFault::UnknownCommand, "#comment"},
        {"Send a.txt", BatchFault::UnknownCommand, "Send"},
        {"#Send", BatchFault::MissingArgument, ""},
        {"#Send \"\"", BatchFault::MissingArgument, ""},
        {"#Get", BatchFault::MissingArgument, ""},
        {"@", BatchFault::MissingArgument, ""},
        {"#Wait", BatchFault::MissingArgument, ""},
        {"#Get a.txt b.txt", BatchFault::TooManyArguments, ""},
        {"#cd My Documents", BatchFault::TooManyArguments, ""},
        {"#ProtoOff now", BatchFault::TooManyArguments, ""},
        {"#Send \"a.txt b.txt", BatchFault::OpenQuote, ""},
        {"#Send a.txt sub/b.txt", BatchFault::PathNotFirst, ""},
        {"#Load a.o /abs/b.o", BatchFault::PathNotFirst, ""},
        {"#Get out/", BatchFault::NoFileName, "out/"},
        {"#Wait 1s", BatchFault::BadNumber, "1s"},
        {"#Wait -5", BatchFault::BadNumber, "-5"},
        {"#Wait 86400001", BatchFault::BadNumber, "86400001"},
        {"#Wait 99999999999999999999", BatchFault::BadNumber, "99999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szLine);
        // The faulty line is the third; the sound lines before it yield no steps.
        BatchParse p = ParseCommandFile(std::string("#Wait 10\n# note\n") + c.szLine + "\n@lu\n");
        EXPECT_EQ(p.fault, c.fault);
        EXPECT_EQ(p.nLine, 3);
        EXPECT_EQ(p.sText, c.szLine);
        EXPECT_EQ(p.sDetail, c.szDetail);
        // A single fault discards the steps already parsed, which is what lets a faulty file send
        // nothing at all.
        EXPECT_TRUE(p.steps.empty());
    }
    // The limit counts the command without its "@": exactly BATCH_COMMAND_MAX characters pass, one
    // more is too long.
    EXPECT_EQ(ParseCommandFile("@" + std::string(BATCH_COMMAND_MAX, 'x')).fault, BatchFault::None);
    EXPECT_EQ(ParseCommandFile("@" + std::string(BATCH_COMMAND_MAX + 1, 'x')).fault,
              BatchFault::TooLong);
}

// One file uses nearly every kind of step in a row. The results are then checked on both sides:
// files and tasks on the target, the received file and the capture on this side.
TEST_F(Batch, SendsLoadsRunsWaitsReceivesAndCapturesTheSession) {
    std::filesystem::create_directories(Local("my dir"));
    std::filesystem::create_directories(Local("out"));
    WriteFile(Local("my dir/a.txt"), "first file\r\n");
    // The length is given because the text holds a NUL: 6 + 1 + 4 + 1 = 12 bytes. Without it the
    // string would end after "second".
    WriteFile(Local("my dir/b.txt"), std::string("second\0file\n", 12));
    WriteFile(Local("mod.o"), "object code");
    WriteFile(root / "result.txt", "measured values\r\n42\r\n");
    WriteFile(Local("session.log"), "an older session\r\n");
    t->bCaptureAscii = true;
    bEmulate = true;
    // b.txt has no path of its own and is taken from "my dir", the folder of the first name. After
    // "#cd out" the received file lands in that folder.
    Execute("# the daily load\n"
            "#Proto session.log\n"
            "#Send \"my dir/a.txt\" b.txt\n"
            "#Load mod.o\n"
            "@lu\n"
            "#Wait 300\n"
            "#cd out\n"
            "#Get result.txt\n"
            "#ProtoOff\n");
    EXPECT_TRUE(KsCommandFileRunning(t));
    EXPECT_EQ(t->nBatchLevel, 1);
    ASSERT_GE(RunFile(), 0);
    EXPECT_TRUE(errors.empty()) << errors.front().nCode;
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    ExpectIdle();

    EXPECT_EQ(ReadFile(root / "a.txt"), ReadFile(Local("my dir/a.txt")));
    EXPECT_EQ(ReadFile(root / "b.txt"), ReadFile(Local("my dir/b.txt")));
    // Asserted first, because at() throws when the task is missing.
    ASSERT_EQ(shell->Tasks().count("ld3702a3"), 1u);
    EXPECT_EQ(shell->Tasks().at("ld3702a3").image, "object code");
    EXPECT_EQ(ReadFile(Local("out/result.txt")), "measured values\r\n42\r\n");
    std::size_t nSendB = LineIndex("COPY.Cp3702a3 /TYB/>b.txt");
    std::size_t nLoad = LineIndex("SD /TY/ 0B --LOAD.Ld3702a3 /TYB/");
    std::size_t nLu = LineIndex("lu");
    std::size_t nGet = LineIndex("SD /TY/ 0B --Copy.Cp3702a3 result.txt>/TYB/TypKestrel");
    EXPECT_EQ(LineIndex("SD /TY/ 0B --COPY.Cp3702a3 /TYB/>a.txt"), 0u);
    // The indexes must rise in the order of the file's lines. The last comparison, against the
    // size, proves that the receive was found, and through the chain that the earlier ones were
    // too.
    EXPECT_LT(nSendB, nLoad);
    EXPECT_LT(nLoad, nLu);
    EXPECT_LT(nLu, nGet);
    EXPECT_LT(nGet, Lines().size());

    // The capture started anew and holds the session, the task list of "lu" included.
    std::string sLog = ReadFile(Local("session.log"));
    EXPECT_EQ(sLog.find("an older session"), std::string::npos);
    EXPECT_NE(sLog.find("Task              State"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("Ld3702a3"), std::string::npos) << sLog;
    EXPECT_NE(sLog.find("measured values"), std::string::npos) << sLog;
    EXPECT_FALSE(t->bCaptureOn);
}

// Each case has two sound steps, a failing third, and then the first two again. If the file went
// on after the failure, those commands would show up twice.
TEST_F(Batch, TheFirstFailedStepStopsTheRest) {
    struct Case {
        const char* szThirdLine;
        int nEngineError;     // the engine's own report before the file's box, 0 none
        const char* szReason; // in the file's box
    } const cases[] = {
        {"#Send missing.txt", 15, ""},
        {"#cd nowhere", 0, "not found"},
        {"#Protoa no/such/dir/x.log", 0, ""},
    };
    WriteFile(Local("a.txt"), "text");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szThirdLine);
        // A new shell starts with no lines, so the counts below belong to this case alone.
        StartShell();
        errors.clear();
        boxes.clear();
        Execute(std::string("#Send a.txt\n@lu\n") + c.szThirdLine + "\n@lu\n#Send a.txt\n");
        ASSERT_GE(RunFile(), 0);
        ExpectIdle();
        std::vector<std::string> lines = Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "lu"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "SD /TY/ 0B --COPY.Cp3702a3 /TYB/>a.txt"),
                  1);
        ASSERT_EQ(errors.size(), c.nEngineError ? 1u : 0u);
        if (c.nEngineError) {
            EXPECT_EQ(errors[0].nCode, c.nEngineError);
        }
        // A capture that cannot start shows its own box first.
        ASSERT_FALSE(boxes.empty());
        const ShownBox& box = boxes.back();
        // No engine report came after the file's box: the engine names its error first, then the
        // file says where it stopped.
        EXPECT_EQ(box.nErrorsBefore, errors.size());
        EXPECT_NE(box.text.find(Job() + ", line 3:"), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(c.szThirdLine), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(c.szReason), std::string::npos) << box.text;
        EXPECT_NE(box.text.find("The command file was stopped."), std::string::npos);
    }
}

TEST_F(Batch, AbortStopsTheStepAndTheFile) {
    WriteFile(Local("a.txt"), "text");
    struct Case {
        const char* szName;
        bool bDuringEngineStep;
    } const cases[] = {{"during a wait", false}, {"during a send", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        StartShell();
        // The counter is kept by the fixture across cases, so each one starts it from zero.
        nResets = 0;
        Execute(c.bDuringEngineStep ? "@lu\n#Send a.txt\n@lu\n" : "@lu\n#Wait 60000\n@lu\n");
        for (int n = 0; n < 2000; ++n) {
            // During a send, the engine must be working on the send itself and not on the "lu"
            // before it. During a wait the engine is idle, so the state is known by "lu" having
            // been executed with no operation running.
            bool bThere = c.bDuringEngineStep ? KsOperationRunning(t) && t->nCommand == CMD_SEND
                                              : !KsOperationRunning(t) && !Lines().empty();
            if (bThere) break;
            TerminalTick();
        }
        ASSERT_TRUE(KsCommandFileRunning(t));
        // A second file is refused while this one runs.
        KsExecuteCommandFile(t, Job().c_str());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("already running"), std::string::npos);
        boxes.clear();

        KsAbortOperation(t);
        ASSERT_GE(RunFile(), 0);
        ExpectIdle();
        // Further ticks give a step that survived the abort time to show itself, such as the "lu"
        // on the last line.
        for (int n = 0; n < 50; ++n)
            TerminalTick();
        // The abort's port reset starts a new shell session, in which nothing ran.
        EXPECT_EQ(nResets, c.bDuringEngineStep ? 1 : 0);
        if (c.bDuringEngineStep) {
            EXPECT_TRUE(Lines().empty());
        } else {
            EXPECT_EQ(Lines(), std::vector<std::string>{"lu"});
        }
        EXPECT_TRUE(boxes.empty());
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(Batch, TheTargetBelongsToTheFileBetweenItsSteps) {
    Execute("@lu\n#Wait 1000\n@lu\n");
    // Runs until the first "lu" is done and the engine is idle, which puts the file into its wait.
    for (int n = 0; n < 200 && (KsOperationRunning(t) || Lines().empty()); ++n)
        TerminalTick();
    ASSERT_TRUE(KsCommandFileRunning(t));
    // No operation is running, yet the menu command must be refused with 0. If it got through, its
    // line would turn up between the two "lu" lines checked below.
    EXPECT_EQ(KsTargetMenuCommand(t, 255), 0);
    ASSERT_GE(RunFile(), 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"lu", "lu"}));
}

TEST_F(Batch, ALinkLostUnderAStepFailsTheFile) {
    // A Telnet disconnect stops the engine without an error of its own.
    t->nKind = KIND_TELNET;
    t->bTelnetOpen = true;
    Execute("@lu\n@lu\n");
    ASSERT_TRUE(KsOperationRunning(t));
    t->bTelnetOpen = false;
    StopOperating(t);
    ASSERT_GE(RunFile(), 0);
    ExpectIdle();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(", line 1:\n@lu\nThe connection to the target was lost."),
              std::string::npos)
        << boxes[0].text;
}

TEST_F(Batch, AFaultyOrUnreadableFileSendsNothing) {
    WriteFile(Local("a.txt"), "text");
    struct Case {
        const char* szFile;
        const char* szReason;
    } const cases[] = {
        {"#Send a.txt\n@lu\n#Sned a.txt\n", "\nUnknown command \"#Sned\".\n"},
        {"@lu\n\n#Wait 1 s\n", "\nToo many arguments"},
        {"#Send a.txt\r\n@lu\r\n#Get\r\n", "\nArgument missing.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szFile);
        boxes.clear();
        Execute(c.szFile);
        // The box is there as soon as Execute returns; no tick is needed.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(Job() + ", line 3:"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(c.szReason), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("Nothing was sent."), std::string::npos);
        ExpectIdle();
    }
    boxes.clear();
    KsExecuteCommandFile(t, Local("no such job.ksx").c_str());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("cannot be read"), std::string::npos) << boxes[0].text;
    for (int n = 0; n < 50; ++n)
        TerminalTick();
    // Nothing in this test clears the sent bytes, so this covers all the faulty files as well as
    // the missing one.
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(Lines().empty());
    ExpectIdle();
}

TEST_F(Batch, DestroyingTheTerminalWhileAFileRunsLeavesNothingBehind) {
    WriteFile(Local("a.txt"), "text");
    Execute("#Send a.txt\n#Wait 1000\n@lu\n");
    // A few ticks bring the send under way; the assertion below makes sure it has not finished
    // yet.
    for (int n = 0; n < 8; ++n)
        TerminalTick();
    ASSERT_TRUE(KsOperationRunning(t));
    t->hWnd = nullptr;
    FreeTerminal(t);
    // The record is gone, so the fixture's TearDown must not find the old pointer.
    t = nullptr;
    // Messages still queued for the freed terminal are handled now, so any use of the record would
    // happen inside this test.
    PumpMessages();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(boxes.empty());
}

} // namespace
} // namespace engine_test
