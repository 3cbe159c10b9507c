/*
 * Checks the texts made for error codes: a first line from the caller, then the system's message,
 * a named internet code or a diagnostic line with the code in hex and decimal. The box test
 * catches the call through a message box hook, so nothing is shown.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/errors.h"
#include "platform/msgbox.h"
#include "platform/system.h"

namespace {

TEST(ErrorText, PrefixLineThenSystemMessage) {
    EXPECT_EQ(FormatErrorText(2, "Kestrel: GetModuleFileName"),
              "Kestrel: GetModuleFileName\nNo such file or directory");
    // A null prefix gives the line Error here; FormatLastErrorText leaves that line empty for an
    // internet code.
    EXPECT_EQ(FormatErrorText(13, nullptr), "Error\nPermission denied");
}

TEST(ErrorText, CodeWithoutSystemTextGivesDiagnosticLine) {
    EXPECT_EQ(FormatErrorText(12002, "InternetOpenUrl"),
              "InternetOpenUrl\nFormatMessage: no message text for error 0x00002ee2 (12002).");
    // The hex form shows the code as unsigned 32 bits, so -1 appears as 0xffffffff.
    EXPECT_EQ(FormatErrorText(-1, "x"),
              "x\nFormatMessage: no message text for error 0xffffffff (-1).");
}

TEST(ErrorText, WholeTextKeepsWithin511Characters) {
    std::string sLong(600, 'p');
    EXPECT_EQ(FormatErrorText(2, sLong.c_str()), std::string(511, 'p'));
    std::string sNearly(505, 'p');
    // 505 characters and the line break leave 5 of the 511, which "No su" fills.
    EXPECT_EQ(FormatErrorText(2, sNearly.c_str()), sNearly + "\nNo su");
}

TEST(ErrorText, ErrorBoxHasStopIconAndNoCaption) {
    std::vector<MessageBoxCall> boxes;
    SetMessageBoxHook([&](const MessageBoxCall& call) {
        boxes.push_back(call);
        return IDOK;
    });
    ErrorBox(nullptr, 2, "Kestrel: GetModuleFileName");
    // The hook refers to the local vector, so it is removed before the test ends.
    SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Kestrel: GetModuleFileName\nNo such file or directory");
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].uType, MB_ICONSTOP);
    EXPECT_EQ(boxes[0].hOwner, nullptr);
}

TEST(ErrorText, LastErrorNamesInternetCodes) {
    SetLastError(12007);
    EXPECT_EQ(FormatLastErrorText("InternetOpenUrl"),
              "InternetOpenUrl\nERROR_WINHTTP_NAME_NOT_RESOLVED (12007)");
    SetLastError(12157);
    EXPECT_EQ(FormatLastErrorText(nullptr), "\nERROR_WINHTTP_SECURE_CHANNEL_ERROR (12157)");
    SetLastError(2);
    EXPECT_EQ(FormatLastErrorText("open"), "open\nNo such file or directory");
}

TEST(ErrorText, InternetNamesCoverTheirRange) {
    int nNamed = 0;
    // The scan starts below 12001 and ends above 12174, so a name outside that range is caught.
    // Codes without a name give null, as 12035 does, and the count of 92 notices an added or lost
    // name.
    for (int nCode = 11990; nCode <= 12200; ++nCode) {
        const char* szName = InternetErrorName(nCode);
        if (!szName) continue;
        ++nNamed;
        std::string sName = szName;
        EXPECT_GE(nCode, 12001);
        EXPECT_LE(nCode, 12174);
        EXPECT_EQ(sName.substr(0, 6), "ERROR_") << sName;
        std::string sTail = " (" + std::to_string(nCode) + ")";
        EXPECT_EQ(sName.substr(sName.size() - sTail.size()), sTail) << sName;
    }
    EXPECT_EQ(nNamed, 92);
    EXPECT_STREQ(InternetErrorName(12002), "ERROR_WINHTTP_TIMEOUT (12002)");
    EXPECT_STREQ(InternetErrorName(12174),
                 "ERROR_INTERNET_LOGIN_FAILURE_DISPLAY_ENTITY_BODY (12174)");
    EXPECT_EQ(InternetErrorName(12035), nullptr);
}

} // namespace
