// A shell on a scratch folder, driven with a clock of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "shell.h"

namespace orvex_test {

inline std::filesystem::path MakeScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvex-sim-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Every byte value, the end-of-file bytes in the middle, and line ends of all kinds.
inline std::string BinarySample(size_t repeat) {
    std::string data;
    for (size_t r = 0; r < repeat; ++r) {
        for (int b = 0; b < 256; ++b)
            data += static_cast<char>(b);
        data += std::string("\r\x04\r", 3) + "\r\n\n\r" + std::string(1, '\0');
    }
    return data;
}

class ShellFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        root = MakeScratchFolder();
        std::filesystem::create_directories(root / "H0" / "SRC");
        config.root = root.string();
    }
    void TearDown() override {
        shell.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    orvex::Shell& Start() {
        shell = std::make_unique<orvex::Shell>(config);
        return *shell;
    }

    // Feeds bytes and returns what the shell answers before time moves on.
    std::string Send(std::string_view bytes) {
        now += 1;
        shell->Input(bytes, now);
        return Drain();
    }

    std::string Drain() {
        std::string all;
        for (std::string s = shell->Output(now); !s.empty(); s = shell->Output(now))
            all += s;
        return all;
    }

    // Lets ms milliseconds pass, running every timer that falls due on the way.
    std::string Advance(int64_t ms) {
        int64_t end = now + ms;
        std::string all = Drain();
        for (int64_t wake = shell->NextWakeMs(); wake >= 0 && wake <= end;
             wake = shell->NextWakeMs()) {
            now = std::max(now + 1, wake);
            all += Drain();
        }
        now = end;
        return all + Drain();
    }

    // Types a command line and CR the way the terminal program does; returns the answer.
    std::string Command(const std::string& line) {
        std::string echo = Send(line);
        EXPECT_EQ(echo, line);
        return Send("\r");
    }

    std::filesystem::path root;
    orvex::ShellConfig config;
    std::unique_ptr<orvex::Shell> shell;
    int64_t now = 1000;
};

} // namespace orvex_test
