/*
 * Checks how temporary files are named, created and deleted against a private directory tree. The
 * fixture points the global szAppDataDir at a fresh folder and collects message box texts, so a
 * test can compare both the disk and what the user would have seen. SetUp and TearDown bracket
 * each test, putting the global pointer back before the string it points into is destroyed.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/temp_home.h"
#include "platform/msgbox.h"
#include "target/temp_files.h"

namespace {

class TempFiles : public TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return IDOK;
        });
        // The trailing slash matters: the tests compare directories as text and append file names
        // directly to this string.
        sAppData = (root / "app").string() + "/";
        std::filesystem::create_directories(sAppData);
        pSaved = szAppDataDir;
        // The global now points into the buffer of sAppData, so that string must not be changed or
        // reallocated until TearDown restores pSaved.
        szAppDataDir = sAppData.data();
    }
    void TearDown() override {
        szAppDataDir = pSaved;
        SetMessageBoxHook({});
        TempHome::TearDown();
    }
    std::string sAppData;
    char* pSaved = nullptr;
    std::vector<std::string> boxes;
};

TEST_F(TempFiles, MadeInTheProgramFolderAndDeletedAgain) {
    char szDir[MAX_PATH_LEN];
    ASSERT_TRUE(TempDirectory(szDir, sizeof szDir));
    EXPECT_EQ(std::string(szDir), sAppData);
    char szName[MAX_PATH_LEN];
    ASSERT_TRUE(MakeTempFile(nullptr, szName, sizeof szName));
    std::filesystem::path p(szName);
    EXPECT_EQ(std::string(szName), sAppData + p.filename().string());
    EXPECT_EQ(p.filename().string().rfind("ksx", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(p));
    char szOther[MAX_PATH_LEN];
    ASSERT_TRUE(MakeTempFile(nullptr, szOther, sizeof szOther));
    EXPECT_STRNE(szName, szOther);
    EXPECT_TRUE(DeleteTempFile(szName));
    EXPECT_FALSE(std::filesystem::exists(p));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TempFiles, ANameThatDoesNotFitLeavesNothingBehind) {
    // Eight bytes can never be enough: even the tail "/app/ksx" takes eight characters and leaves
    // no room for the terminating null.
    char szName[8];
    EXPECT_FALSE(MakeTempFile(sAppData.c_str(), szName, sizeof szName));
    EXPECT_TRUE(std::filesystem::is_empty(sAppData));
    // Without the program folder the system folder serves, when it may be written.
    szAppDataDir = nullptr;
    char szDir[MAX_PATH_LEN];
    ASSERT_TRUE(TempDirectory(szDir, sizeof szDir));
    EXPECT_EQ(std::string(szDir), sysconf.string() + "/");
    std::filesystem::permissions(sysconf, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    // Root may write anyway; the check follows what the user may do.
    if (access(sysconf.c_str(), W_OK) != 0) {
        EXPECT_FALSE(TempDirectory(szDir, sizeof szDir));
    }
}

TEST_F(TempFiles, AFailedDeleteShowsTheSystemError) {
    EXPECT_FALSE(DeleteTempFile((root / "none").c_str()));
    ASSERT_EQ(boxes.size(), 1u);
    // Only the first line is compared, as a prefix, because the system's error text after it can
    // vary.
    EXPECT_EQ(boxes[0].rfind("Deleting Tempfile\n", 0), 0u) << boxes[0];
}

} // namespace
