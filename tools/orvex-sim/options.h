// Command line of orvex-sim.
#pragma once

#include <string>
#include <vector>

#include "transport.h"

namespace orvex {

struct CommandLine {
    RunOptions run;
    int telnetPort = -1; // -1: serve a pty
    bool bHelp = false;
};

// Parses args (without the program name); on failure returns false with the reason in error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& cmd, std::string& error);
std::string HelpText();

} // namespace orvex
