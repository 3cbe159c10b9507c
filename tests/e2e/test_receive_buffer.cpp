// The receive buffer of a Receive: data up to the end text reaches the file also when a
// false start of the end text sits right at the end of a full buffer.
#include <filesystem>
#include <string>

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

} // namespace
