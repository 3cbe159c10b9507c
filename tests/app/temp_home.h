// A private home for one test: HOME, XDG_CONFIG_HOME and the system folder point into a
// fresh temporary folder that is removed again afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Gives a test its own directory tree and points the current directory and three environment
// variables into it, then puts all of that back. SetUp saves the old values before it overwrites
// them, and TearDown reads them from the saved list. A derived fixture calls this SetUp first and
// this TearDown last, so that its own steps run inside the tree.
class TempHome : public testing::Test {
  protected:
    void SetUp() override {
        std::string sTemplate =
            (std::filesystem::temp_directory_path() / "ks-test-XXXXXX").string();
        // mkdtemp writes the final name over the six X's, so it needs the string's own writable
        // buffer.
        ASSERT_NE(mkdtemp(sTemplate.data()), nullptr);
        root = sTemplate;
        home = root / "home";
        sysconf = root / "etc";
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(sysconf);
        Save("HOME");
        Save("XDG_CONFIG_HOME");
        Save("KESTREL_SYSCONF_DIR");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("KESTREL_SYSCONF_DIR", sysconf.c_str(), 1);
        previousDir = std::filesystem::current_path();
        std::filesystem::current_path(root);
    }
    void TearDown() override {
        std::filesystem::current_path(previousDir);
        for (auto& [name, value] : saved) {
            // A variable that was not set before is removed again, not left as an empty string.
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Owner rights come back first, since a test may have taken them from root; errors are
        // ignored through ec instead of thrown.
        std::error_code ec;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& sContent) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << sContent;
    }

    std::filesystem::path root, home, sysconf, previousDir;

  private:
    void Save(const std::string& sName) {
        const char* sz = std::getenv(sName.c_str());
        saved.push_back({sName, {sz != nullptr, sz ? sz : ""}});
    }
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved;
};
