/*
 * Checks that command-line arguments land in the right settings, that unusable ones fail with an
 * error text, and that the help text agrees with the fault table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

TEST(OptionsTest, ParsesTransportFaultsAndTuning) {
    orvex::CommandLine cmd;
    std::string error;
    ASSERT_TRUE(orvex::ParseCommandLine({"--telnet", "0", "--root", "/", "--fault",
                                         "no-prompt,xoff", "--fault", "drop", "--fault-after",
                                         "5000", "--fault-line", "2", "--star-prompt"},
                                        cmd, error))
        << error;
    EXPECT_EQ(cmd.telnetPort, 0);
    // The comma list and the second --fault must add up to three bits; the later option must not
    // replace the earlier one.
    EXPECT_EQ(cmd.run.shell.faults, orvex::FAULT_NO_PROMPT | orvex::FAULT_XOFF | orvex::FAULT_DROP);
    EXPECT_EQ(cmd.run.shell.faultAfter, 5000);
    EXPECT_EQ(cmd.run.shell.faultLine, 2);
    EXPECT_TRUE(cmd.run.shell.starPrompt);
}

TEST(OptionsTest, RejectsWhatItCannotUse) {
    // 70000 lies above 65535, the highest TCP port, and the bare --telnet lacks its value.
    const std::vector<std::vector<std::string>> bad = {
        {"--fault", "no-such-fault"},  {"--telnet", "70000"}, {"--telnet"},
        {"--root", "/no/such/folder"}, {"--byte-delay", "x"}, {"--frobnicate"},
    };
    for (const auto& args : bad) {
        orvex::CommandLine cmd;
        std::string error;
        EXPECT_FALSE(orvex::ParseCommandLine(args, cmd, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(OptionsTest, HelpNamesEveryFault) {
    std::string help = orvex::HelpText();
    for (const orvex::FaultInfo& f : orvex::FaultTable()) {
        // The spaces around the name keep it from matching as the mere start of a longer one.
        EXPECT_NE(help.find(std::string("  ") + f.name + " "), std::string::npos) << f.name;
        EXPECT_EQ(orvex::FaultByName(f.name), f.bit);
    }
}

} // namespace
