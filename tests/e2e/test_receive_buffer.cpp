// The receive buffer of a Receive: data up to the end text reaches the file, and the end text
// never does, wherever in the buffer it falls; also when a false start of the end text sits
// right at the end of a full buffer.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "sim_process.h"
#include "target/file_transfer.h"
#include "terminal/terminal.h"

namespace {

TEST(ReceiveBuffer, FalseStartAtTheEndOfAFullBufferDoesNotStall) {
    Terminal* t = AllocTerminal(nullptr);
    ASSERT_NE(t, nullptr);
    std::string sPath = (std::filesystem::temp_directory_path() /
                         ("kestrel-get-" + std::to_string(GetProcessId()) + ".bin"))
                            .string();
    t->transfer.sel.sLocalPath = sPath;
    TakeEndText(t, "Cp");
    const std::string sEnd = t->szCommandLine;
    ASSERT_EQ(InitGetFile(t), 0);
    ASSERT_GT(t->transfer.nGetCapacity, static_cast<int>(sEnd.size()));
    // One chunk fills the buffer; its only 'C' starts the end text exactly as many bytes
    // before the end as the text is long, and turns out not to be it.
    std::string sFull(static_cast<std::size_t>(t->transfer.nGetCapacity - 1), 'x');
    sFull[sFull.size() - sEnd.size()] = sEnd[0];
    EXPECT_EQ(ReadToFile(t, sFull.data(), static_cast<int>(sFull.size())), 0);
    std::string sRest = "tail" + sEnd + "INATED)\r\n";
    EXPECT_EQ(ReadToFile(t, sRest.data(), static_cast<int>(sRest.size())), 1);
    EXPECT_EQ(ReadWholeFile(sPath), sFull + "tail");
    FreeTerminal(t);
    std::filesystem::remove(sPath);
}

// Where the end text falls in the buffer, by the chunks the data arrives in; the file holds
// exactly what came before the end text.
TEST(ReceiveBuffer, EndTextNeverReachesTheFileWhereverItFalls) {
    Terminal* t = AllocTerminal(nullptr);
    ASSERT_NE(t, nullptr);
    std::string sPath = (std::filesystem::temp_directory_path() /
                         ("kestrel-get-end-" + std::to_string(GetProcessId()) + ".bin"))
                            .string();
    t->transfer.sel.sLocalPath = sPath;
    TakeEndText(t, "Cp");
    const std::string sEnd = t->szCommandLine;
    const std::string sTail = "INATED)\r\n/>";
    ASSERT_EQ(InitGetFile(t), 0);
    const int nCapacity = t->transfer.nGetCapacity;
    const std::string sFlushed(static_cast<std::size_t>(nCapacity * 4 / 5 + 1), 'f');
    const std::string sOneBuffer(static_cast<std::size_t>(nCapacity - 1), 'b');
    const std::string sNearEnd(static_cast<std::size_t>(nCapacity - 4), 'n');
    struct Case {
        const char* szName;
        std::vector<std::string> chunks;
        std::string sFile;
    };
    const Case cases[] = {
        {"empty file", {sEnd + sTail}, ""},
        {"empty file, end text split", {sEnd.substr(0, 3), sEnd.substr(3) + sTail}, ""},
        {"offset 0 of a later chunk", {"data\r\n", sEnd + sTail}, "data\r\n"},
        {"right after a full flush", {sFlushed, sEnd + sTail}, sFlushed},
        {"across the buffer's end", {sNearEnd + sEnd + sTail}, sNearEnd},
        {"split across two chunks", {"ab" + sEnd.substr(0, 5), sEnd.substr(5) + sTail}, "ab"},
        {"file of exactly one buffer", {sOneBuffer + sEnd + sTail}, sOneBuffer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        ASSERT_EQ(InitGetFile(t), 0);
        int nLast = -1;
        for (const std::string& s : c.chunks)
            nLast = ReadToFile(t, s.data(), static_cast<int>(s.size()));
        EXPECT_EQ(nLast, 1);
        std::string sFile = ReadWholeFile(sPath);
        EXPECT_EQ(sFile.size(), c.sFile.size());
        EXPECT_TRUE(sFile == c.sFile);
    }
    FreeTerminal(t);
    std::filesystem::remove(sPath);
}

} // namespace
