// Send, Load, raw Send and Receive against the simulated target.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "net/net_socket.h"
#include "orvex-sim/sim_fixture.h"
#include "platform/socket.h"
#include "target/error_codes.h"

namespace engine_test {
namespace {

using orvex_test::ReadFile;
using orvex_test::WriteFile;

class Transfer : public EngineFixture {};

TEST_F(Transfer, SendOfOneAndOfThreeFilesIntoATargetDirectory) {
    for (int nFiles : {1, 3}) {
        SCOPED_TRACE(nFiles);
        // A new shell starts with an empty list of executed lines, which the count below relies
        // on.
        StartShell();
        errors.clear();
        std::vector<std::string> names;
        for (int i = 0; i < nFiles; ++i) {
            // The number of files is part of the name, as in prog10.txt and prog30.txt, so the
            // second round cannot pass on files left by the first.
            std::string name = "prog" + std::to_string(nFiles) + std::to_string(i) + ".txt";
            WriteFile(Local(name), "line of " + name + "\r\nsecond line\n");
            names.push_back(name);
        }
        FileSelection sel = Selection(names);
        sel.sSendDir = "/H0/SRC";
        ASSERT_EQ(KsStartOperation(t, CMD_SEND, &sel, nullptr), 1);
        ASSERT_GE(RunToEnd(), 0);
        EXPECT_EQ(FirstError(), 0);
        std::vector<std::string> lines = Lines();
        // The first copy shares its line with the SD command, the others have a line each and the
        // restore adds one: three files make four lines.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(nFiles + 1));
        EXPECT_EQ(lines[0], "SD /TY/ 0B --COPY.Cp3702a3 /TYB/>/H0/SRC/" + names[0]);
        for (int i = 1; i < nFiles; ++i)
            EXPECT_EQ(lines[static_cast<std::size_t>(i)],
                      "COPY.Cp3702a3 /TYB/>/H0/SRC/" + names[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(Restored());
        for (const std::string& name : names)
            EXPECT_EQ(ReadFile(root / "H0" / "SRC" / name), ReadFile(Local(name)));
    }
}

// Only the name on the target loses its dot; the local file is still found under "readme." and its
// content arrives.
TEST_F(Transfer, SendOfANameEndingInADotDropsTheDot) {
    WriteFile(Local("readme."), "text");
    FileSelection sel = Selection({"readme."});
    ASSERT_EQ(KsStartOperation(t, CMD_SEND, &sel, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_EQ(FirstError(), 0);
    EXPECT_EQ(Lines().front(), "SD /TY/ 0B --COPY.Cp3702a3 /TYB/>readme");
    EXPECT_EQ(ReadFile(root / "readme"), "text");
}

TEST_F(Transfer, LoadOfThreeFilesWithAddressAndParameters) {
    std::string sImage;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        std::string name = "mod" + std::to_string(i) + ".o";
        // The zero byte is appended as a string of length one, because a literal ends at its first
        // zero. Together with 0xff it shows that a load passes binary data unchanged.
        std::string data = "object " + std::to_string(i) + std::string(1, '\0') + "\xff";
        WriteFile(Local(name), data);
        sImage += data;
        names.push_back(name);
    }
    FileSelection sel = Selection(names);
    sel.sLoadAddress = "1000";
    sel.sLoadParas = "-x";
    ASSERT_EQ(KsStartOperation(t, CMD_LOAD, &sel, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_EQ(FirstError(), 0);
    // Each file stands as one /TYB/ in the line, joined by plus signs, with the address before
    // them and the parameters after.
    EXPECT_EQ(Lines().front(), "SD /TY/ 0B --LOAD.Ld3702a3 AD 1000 /TYB/+/TYB/+/TYB/ -x");
    EXPECT_TRUE(Restored());
    // The task is listed in lower case although the line says Ld3702a3. The check stops the test
    // here, since at() would throw for a missing name.
    ASSERT_EQ(shell->Tasks().count("ld3702a3"), 1u);
    const orvex::UserTask& task = shell->Tasks().at("ld3702a3");
    EXPECT_EQ(task.image, sImage); // back to back, one end of file
    EXPECT_EQ(task.modules, 3);
    // The address in the selection is read as hexadecimal: "1000" becomes 0x1000.
    EXPECT_EQ(task.address, 0x1000u);
}

// The line is built directly from the selection and no operation is started, so neither the shell
// nor the clock plays a part.
TEST_F(Transfer, LoadCommandLines) {
    struct Case {
        const char* szAddress;
        const char* szParas;
        bool bLoadX;
        const char* szExpected;
    } const cases[] = {
        {"", "", false, "SD /TY/ 0B --LOAD.Ld3702a3 /TYB/"},
        {"1000", "", true, "SD /TY/ 0B --LOADX.Ld3702a3 AD 1000 /TYB/"},
        {"0x1000", "", false, "SD /TY/ 0B --LOAD.Ld3702a3 0x1000/TYB/"},
    };
    WriteFile(Local("m.o"), "x");
    for (const Case& c : cases) {
        FileSelection sel = Selection({"m.o"});
        sel.sLoadAddress = c.szAddress;
        sel.sLoadParas = c.szParas;
        sel.bLoadX = c.bLoadX;
        TakeFileSelection(t, sel);
        LoadCommand(t);
        EXPECT_STREQ(t->szCommandLine, c.szExpected);
    }
}

// With dashes in the parameters, the load sends nothing after its end of file, so the SD line that
// would restore the terminal is not executed.
TEST_F(Transfer, LoadWithDashesEndsAfterTheEndOfFile) {
    WriteFile(Local("m.o"), "module");
    FileSelection sel = Selection({"m.o"});
    sel.sLoadParas = "-- start";
    ASSERT_EQ(KsStartOperation(t, CMD_LOAD, &sel, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_EQ(FirstError(), 0);
    EXPECT_FALSE(Restored());
    // Nine bytes are the six of "module" and the three that end the file. They must be the last
    // ones sent.
    std::string sTail = sent.substr(sent.size() - 9);
    EXPECT_EQ(sTail, std::string("module\r\x04\r", 9));
}

// The file's bytes go on the line unchanged, also over Telnet (no 255 doubled).
TEST_F(Transfer, RawSendWithAndWithoutEof) {
    // The four rounds combine two choices: odd rounds send the end of file, and rounds 2 and 3 use
    // Telnet. Round 3 is thus Telnet with an end of file.
    for (int n = 0; n < 4; ++n) {
        bool bEof = n % 2 == 1;
        t->nKind = n < 2 ? KIND_COM_BASE + 1 : KIND_TELNET;
        SCOPED_TRACE(std::to_string(t->nKind) + (bEof ? " with EOF" : ""));
        WriteFile(Local("a.bin"), "fir\xFFst");
        // The length is given because the data holds a zero byte, where a plain literal would be
        // cut to "sec".
        WriteFile(Local("b.bin"), std::string("sec\0ond", 7));
        // A raw send runs no command on the target, so what is checked is the bytes on the line
        // and not the shell.
        bToShell = false;
        sent.clear();
        errors.clear();
        FileSelection sel = Selection({"a.bin", "b.bin"});
        sel.bRawSend = true;
        sel.bSendEof = bEof;
        ASSERT_EQ(KsStartOperation(t, CMD_SEND, &sel, nullptr), 1);
        ASSERT_GE(RunToEnd(), 0);
        EXPECT_EQ(FirstError(), 0);
        std::string sExpected = std::string("fir\xFFst") + std::string("sec\0ond", 7);
        // The end of file comes once, after the last file; between the two files nothing is
        // inserted.
        if (bEof) sExpected += "\r\x04\r";
        EXPECT_EQ(sent, sExpected);
    }
}

struct ReceiveCase {
    const char* szLabel;
    int nChunk;
    bool bSplit;
};

class Receive : public EngineFixture, public ::testing::WithParamInterface<ReceiveCase> {};

// The second line of the data begins like the end text but lacks the colon, so it must be stored
// as data. The file does not end with a line end, so the real end text follows "last" directly and
// has to be cut off there.
TEST_P(Receive, StoresTheFileUpToItsEndText) {
    nChunk = GetParam().nChunk;
    bSplitEndText = GetParam().bSplit;
    std::string data = "\nfirst line after an empty one\r\nCp3702a3 is no end\r\nlast";
    WriteFile(root / "data.txt", data);
    FileSelection sel;
    sel.sLocalPath = Local("data.txt").string();
    sel.sFileTitle = "data.txt";
    ASSERT_EQ(KsStartOperation(t, CMD_RECEIVE, &sel, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_EQ(FirstError(), 0);
    EXPECT_EQ(Lines().front(), "SD /TY/ 0B --Copy.Cp3702a3 data.txt>/TYB/TypKestrel");
    EXPECT_TRUE(Restored());
    EXPECT_EQ(ReadFile(Local("data.txt")), data);
}

// The three ways of delivery put the end text into one chunk, over two chunks and over one chunk
// for each character; the stored file must be the same.
INSTANTIATE_TEST_SUITE_P(Chunks, Receive,
                         ::testing::Values(ReceiveCase{"whole", RX_BUFFER_LEN, false},
                                           ReceiveCase{"endTextSplit", RX_BUFFER_LEN, true},
                                           ReceiveCase{"byteByByte", 1, false}),
                         [](const auto& info) { return std::string(info.param.szLabel); });

TEST_F(Transfer, BinaryFileByteExactBothWays) {
    // The first byte is data: a receive skips line ends and NULs before the file starts.
    std::string data = "B" + orvex_test::BinarySample(8000);
    WriteFile(Local("image.bin"), data);
    FileSelection sel = Selection({"image.bin"});
    ASSERT_EQ(KsStartOperation(t, CMD_SEND, &sel, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_EQ(FirstError(), 0);
    // The file on the target is the source of the receive below, so a wrong copy stops the test
    // here. Comparing inside ASSERT_TRUE also keeps a failure from printing 8000 binary bytes.
    ASSERT_TRUE(ReadFile(root / "image.bin") == data);

    // The receive runs on the same terminal and shell as the send, so it also shows that a
    // finished operation leaves the engine ready for another.
    FileSelection get;
    get.sLocalPath = Local("back.bin").string();
    get.sFileTitle = "image.bin";
    ASSERT_EQ(KsStartOperation(t, CMD_RECEIVE, &get, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_EQ(FirstError(), 0);
    EXPECT_TRUE(ReadFile(Local("back.bin")) == data);
    EXPECT_TRUE(Restored());
}

// On Linux /dev/full can be opened, but each write to it fails as if the disk were full. The error
// therefore comes while data is being stored, not when the file is created, and the target's line
// must still be restored.
TEST_F(Transfer, FailedAppendEndsTheReceiveWithError6) {
    WriteFile(root / "big.txt", std::string(100000, 'x'));
    FileSelection sel;
    sel.sLocalPath = "/dev/full";
    sel.sFileTitle = "big.txt";
    ASSERT_EQ(KsStartOperation(t, CMD_RECEIVE, &sel, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().nCode, 6);
    EXPECT_EQ(t->transfer.nBytesWritten, 0);
    EXPECT_TRUE(Restored());
}

// The folders in the path do not exist, so the local file cannot be created. Only the first report
// is checked.
TEST_F(Transfer, ReceiveThatCannotCreateItsFileRaises49) {
    WriteFile(root / "data.txt", "x");
    FileSelection sel;
    sel.sLocalPath = Local("missing/dir/data.txt").string();
    sel.sFileTitle = "data.txt";
    ASSERT_EQ(KsStartOperation(t, CMD_RECEIVE, &sel, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().nCode, 49);
    EXPECT_EQ(errors.front().nDetail, 2);
}

// A missing target file gives the same code as a receive whose termination never comes. Exactly
// one report is allowed, and the target's line must be restored as after a good receive.
TEST_F(Transfer, ReceiveOfAMissingTargetFileIsReportedAfterTheRestore) {
    FileSelection sel;
    sel.sLocalPath = Local("nothing.txt").string();
    sel.sFileTitle = "nothing.txt";
    ASSERT_EQ(KsStartOperation(t, CMD_RECEIVE, &sel, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_TRUE(Restored());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().nCode, ERR_GET_END_NOT_SEEN);
    EXPECT_NE(TerminalErrorText("COM1", ERR_GET_END_NOT_SEEN, 0).find("not seen"),
              std::string::npos);
}

TEST_F(Transfer, SendOfAMissingFileRaises15) {
    FileSelection sel = Selection({"absent.txt"});
    ASSERT_EQ(KsStartOperation(t, CMD_SEND, &sel, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_EQ(FirstError(), 15);
}

TEST_F(Transfer, AbortDuringAReceiveResetsThePortWithoutError) {
    // The slow line keeps the receive busy long enough for the abort to hit it while data is still
    // coming in.
    config.faults = orvex::FAULT_SLOW_LINE;
    config.byteDelayMs = 50;
    WriteFile(root / "long.txt", std::string(5000, 'y'));
    // A Telnet terminal's reset closes and reopens the connection.
    for (int nKind : {KIND_COM_BASE + 1, KIND_TELNET}) {
        SCOPED_TRACE(nKind);
        t->nKind = nKind;
        StartShell();
        nResets = 0;
        FileSelection sel;
        sel.sLocalPath = Local("long.txt").string();
        sel.sFileTitle = "long.txt";
        ASSERT_EQ(KsStartOperation(t, CMD_RECEIVE, &sel, nullptr), 1);
        // The abort has to come during the storing state, so the test ticks until it is reached.
        // The limit only keeps the loop finite, and the check after it tells which of the two
        // ended it.
        for (int i = 0; i < 3000 && t->nOperatingState != OS_READ_TO_FILE; ++i)
            Tick();
        ASSERT_EQ(t->nOperatingState, OS_READ_TO_FILE);
        KsAbortOperation(t);
        // One tick after the abort is enough: the operation is over, the port was reset once and
        // the request flag is clear again, so it cannot end the next operation.
        Tick();
        EXPECT_FALSE(KsOperationRunning(t));
        EXPECT_EQ(nResets, 1);
        EXPECT_FALSE(t->bAbortRequest);
        EXPECT_TRUE(errors.empty());
    }
}

// When the shell pauses reading, OnSend fills both transmit slots and the send stalls. A reset
// that works gives a fresh shell and a free link, so the engine can still send the restore line
// and reports 25. A refused reset leaves the link blocked: the code is 24 and nothing is restored.
TEST_F(Transfer, StalledSendEndsWith25AfterAResetAnd24WithoutOne) {
    struct Case {
        bool bResetWorks;
        int nError;
        bool bRestored;
    } const cases[] = {{true, 25, true}, {false, 24, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nError);
        config.faults = orvex::FAULT_XOFF;
        StartShell();
        // The case before may have left the transmit slots filled, and a new shell alone does not
        // empty them.
        RestoreLink();
        errors.clear();
        nResets = 0;
        bResetWorks = c.bResetWorks;
        // Four read blocks make sure that data is still waiting when the line stops.
        WriteFile(Local("big.bin"), std::string(4 * READ_BLOCK_LEN, 'z'));
        FileSelection sel = Selection({"big.bin"});
        ASSERT_EQ(KsStartOperation(t, CMD_SEND, &sel, nullptr), 1);
        ASSERT_GE(RunToEnd(), 0);
        EXPECT_EQ(FirstError(), c.nError);
        EXPECT_EQ(Restored(), c.bRestored);
        EXPECT_GE(nResets, 1);
    }
}

TEST_F(Transfer, TelnetSendPostsItselfAWriteEventAtTheEndOfAFile) {
    t->nKind = KIND_TELNET;
    WriteFile(Local("a.txt"), "telnet data");
    FileSelection sel = Selection({"a.txt"});
    ASSERT_EQ(KsStartOperation(t, CMD_SEND, &sel, nullptr), 1);
    ASSERT_GE(RunToEnd(), 0);
    EXPECT_EQ(FirstError(), 0);
    EXPECT_EQ(orvex_test::ReadFile(root / "a.txt"), "telnet data");
    ASSERT_FALSE(socketMessages.empty());
    // The low word holds the event and the high word the mark of a message the engine posted
    // itself; in a message from a real socket the high word carries an error code.
    EXPECT_EQ(socketMessages.front(), MAKELPARAM(FD_WRITE, NET_SELF_POSTED));
}

} // namespace
} // namespace engine_test
