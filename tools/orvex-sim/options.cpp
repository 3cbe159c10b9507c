/*
 * Turns the argument list of orvex-sim into run settings and builds the help text.
 * ParseCommandLine walks the arguments once, and two lambdas inside it fetch and range-check the
 * value that follows an option, moving the loop index past it. The first problem ends the walk
 * with a message in error, and cmd may by then be partly filled. Fault names are looked up through
 * FaultByName and the help text lists FaultTable, so both agree on the names.
 */
#include "options.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace orvex {

namespace {

// Leaves value untouched on failure. strtol stops at the first character that does not belong to
// the number, so "12x" ends on 'x' and fails. A number too large for long comes back as the limit
// of long, which the range test rejects as long as min and max lie inside those limits.
bool ToInt(const std::string& text, long min, long max, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < min || v > max) return false;
    value = v;
    return true;
}

} // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& cmd, std::string& error) {
    ShellConfig& shell = cmd.run.shell;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as it stands, even if it starts with a dash: after --root, the
        // word --pty would be the folder. The ++i makes the loop skip the value.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto number = [&](long min, long max, long& out) {
            std::string text;
            if (!value(text)) return false;
            if (!ToInt(text, min, max, out)) {
                error = a + ": not a number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ": " + text;
                return false;
            }
            return true;
        };
        long n = 0;
        std::string text;
        if (a == "--help" || a == "-h") {
            cmd.bHelp = true;
        } else if (a == "--pty") {
            cmd.telnetPort = -1;
        } else if (a == "--telnet") {
            if (!number(0, 65535, n)) return false;
            cmd.telnetPort = static_cast<int>(n);
        } else if (a == "--root") {
            if (!value(shell.root)) return false;
        } else if (a == "--cwd") {
            if (!value(shell.cwd)) return false;
        } else if (a == "--fault") {
            if (!value(text)) return false;
            size_t start = 0;
            for (;;) {
                size_t comma = text.find(',', start);
                // Without another comma, comma is npos and the huge length makes substr take the
                // rest. An empty name, as in "drop,", finds no bit and is reported as unknown.
                std::string name = text.substr(start, comma - start);
                uint32_t bit = FaultByName(name);
                if (bit == 0) {
                    error = "unknown fault: " + name;
                    return false;
                }
                // Bits add up, so --fault may be repeated.
                shell.faults |= bit;
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--fault-line") {
            if (!number(0, 1000000, n)) return false;
            shell.faultLine = static_cast<int>(n);
        } else if (a == "--fault-after") {
            if (!number(0, 1L << 40, n)) return false;
            shell.faultAfter = n;
        } else if (a == "--byte-delay") {
            if (!number(1, 600000, n)) return false;
            shell.byteDelayMs = static_cast<int>(n);
        } else if (a == "--eof-quiet") {
            if (!number(1, 600000, n)) return false;
            shell.eofQuietMs = static_cast<int>(n);
        } else if (a == "--star-prompt") {
            shell.starPrompt = true;
        } else if (a == "--verbose" || a == "-v") {
            cmd.run.bVerbose = true;
        } else {
            error = "unknown option: " + a;
            return false;
        }
    }
    // Help is shown even when the root is bad. The folder is checked after the loop so that the
    // default and the last of several --root options get the same test. With ec, a missing folder
    // gives false instead of an exception.
    if (cmd.bHelp) return true;
    std::error_code ec;
    if (!std::filesystem::is_directory(shell.root, ec)) {
        error = "--root is not a folder: " + shell.root;
        return false;
    }
    return true;
}

std::string HelpText() {
    std::string text =
        "Usage: orvex-sim [--pty | --telnet PORT] [--root DIR] [options]\n"
        "Plays an Orvex target: its shell, its copy and load tasks and its Telnet server.\n"
        "\n"
        "  --pty               serve the shell on a new pty (default); the first line on\n"
        "                      stdout is the pty's path; reopening the pty starts a new shell\n"
        "  --telnet PORT       serve Telnet on 127.0.0.1:PORT; 0 picks a free port; the first\n"
        "                      line on stdout is the port\n"
        "  --root DIR          folder that is the target's file system (default: .);\n"
        "                      the target path /H0/SRC/a.txt is DIR/H0/SRC/a.txt\n"
        "  --cwd PATH          the shell's first directory (default: /)\n"
        "  --star-prompt       end the prompt in '*' instead of '>'\n"
        "  --fault NAME[,NAME] switch a fault on (repeatable), see below\n"
        "  --fault-line N      echo-mismatch, crlf-echo, echo-stall and refuse strike only\n"
        "                      the Nth non-empty command line of a session (default: all)\n"
        "  --fault-after BYTES task data before drop, xoff and task-message (default: 1024)\n"
        "  --byte-delay MS     pace of slow-line (default: 100; 200 to 800 make a receive\n"
        "                      wait too long for its first data: error 23)\n"
        "  --eof-quiet MS      silence after CR EOT CR that ends task input (default: 200)\n"
        "  --verbose, -v       log connections and command lines on stderr\n"
        "  --help, -h          show this text\n"
        "\n"
        "Shell: wakes on DC1, CR or ^A with the prompt <dir>> and echoes what it gets.\n"
        "Commands: SD /TY mode [--command], COPY[.task] /TYB/>file, Copy[.task] file>/TYB/,\n"
        "LOAD[.task] and LOADX[.task] [AD addr] /TYB/[+/TYB/...] [params], Dir, cd, lu, show,\n"
        "T, prevent, unload -a pattern, dl, dm, clockset -t, dateset, SB /TY/, a task's name,\n"
        "help. Tasks end with \"<task>: (TERMINATED)\".\n"
        "\n"
        "Faults (the engine error each one provokes in parentheses):\n";
    for (const FaultInfo& f : FaultTable()) {
        std::string name = f.name;
        // Pads the name to 16 columns: no-next-prompt has 14 characters and gets 2 blanks. A name
        // of 16 or more still gets one blank, so it cannot run into its text.
        text +=
            "  " + name + std::string(name.size() < 16 ? 16 - name.size() : 1, ' ') + f.help + "\n";
    }
    return text;
}

} // namespace orvex
