/*
 * Reads the product version out of the running test program itself, then checks that files without
 * one leave the buffer untouched.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/system.h"
#include "platform/version.h"

TEST(ProductVersion, ReadFromTheProgramFile) {
    char szPath[512];
    ASSERT_TRUE(GetProgramPath(szPath, sizeof szPath));
    char szVersion[256] = "?????";
    ASSERT_TRUE(ReadProductVersion(szPath, szVersion, sizeof szVersion));
    // The placeholder has five characters and would pass this too; the dot below shows that a
    // version was really written.
    EXPECT_GT(std::strlen(szVersion), 2u);
    EXPECT_NE(std::strchr(szVersion, '.'), nullptr);
    // Files without the note, or no program at all, leave the text alone.
    char szOther[16] = "?????";
    EXPECT_FALSE(ReadProductVersion("/bin/sh", szOther, sizeof szOther));
    EXPECT_FALSE(ReadProductVersion("/nonexistent/kestrel", szOther, sizeof szOther));
    EXPECT_STREQ(szOther, "?????");
}
