// The appender of a Receive's PC file: what is handed over reaches the file whole and in
// order, however the blocks fall and however the appender ends, and a failed write is told.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "target/file_appender.h"

namespace {

std::string Pattern(std::size_t nLen) {
    std::string s(nLen, '\0');
    std::uint32_t x = 7;
    for (char& c : s)
        c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    return s;
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Appender : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove(path); }
    FileAppenderPtr Start(const char* szPath) {
        std::FILE* f = std::fopen(szPath, "wb");
        return f ? StartFileAppender(f) : nullptr;
    }
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("kestrel-appender-" + std::to_string(GetProcessId()));
};

TEST_F(Appender, BlocksOfEverySizeArriveInOrderWhicheverWayItEnds) {
    // More than the queue holds, so the receive side also waits for the writer.
    const std::string sData = Pattern(24 * 1000 * 1000);
    for (bool bFinish : {true, false}) {
        SCOPED_TRACE(bFinish ? "finished" : "dropped with its terminal");
        FileAppenderPtr a = Start(path.c_str());
        ASSERT_NE(a, nullptr);
        std::size_t nBlock = 1;
        for (std::size_t n = 0; n < sData.size(); n += nBlock, nBlock = nBlock * 7 % 300007 + 1)
            AppendToFile(a.get(), sData.data() + n, std::min(nBlock, sData.size() - n));
        if (bFinish) {
            EXPECT_TRUE(FinishFileAppender(a.get()));
            EXPECT_EQ(FileAppenderWritten(a.get()), static_cast<std::int64_t>(sData.size()));
            EXPECT_TRUE(FinishFileAppender(a.get()));
        }
        a.reset();
        EXPECT_TRUE(FileText(path) == sData);
    }
}

TEST_F(Appender, FailedWriteIsToldAndNothingMoreIsWritten) {
    FileAppenderPtr a = Start("/dev/full");
    ASSERT_NE(a, nullptr);
    const std::string sBlock = Pattern(100000);
    for (int i = 0; i < 20; ++i)
        AppendToFile(a.get(), sBlock.data(), sBlock.size());
    EXPECT_FALSE(FinishFileAppender(a.get()));
    EXPECT_TRUE(FileAppenderFailed(a.get()));
    EXPECT_EQ(FileAppenderWritten(a.get()), 0);
    EXPECT_FALSE(FinishFileAppender(a.get()));
}

} // namespace
