// orvex-sim: a simulated Orvex target for tests, demos and work without hardware.
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"
#include "transport.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    orvex::CommandLine cmd;
    std::string error;
    if (!orvex::ParseCommandLine(args, cmd, error)) {
        std::fprintf(stderr, "orvex-sim: %s\nTry orvex-sim --help.\n", error.c_str());
        // Status 2 marks a bad command line. The message goes to stderr because stdout is kept for
        // the pty path or the port.
        return 2;
    }
    if (cmd.bHelp) {
        std::fputs(orvex::HelpText().c_str(), stdout);
        return 0;
    }
    orvex::InstallStopSignals();
    // Port 0 is a valid choice, so the test is >= 0 and -1 stands for the pty.
    if (cmd.telnetPort >= 0) return orvex::RunTelnet(cmd.run, cmd.telnetPort);
    return orvex::RunPty(cmd.run);
}
