// The command-file ("batch") executor: runs a file of commands on one terminal, one line at
// a time, each line's operation finishing successfully before the next starts.
//
// The language, one command per line (blank lines are skipped, leading blanks ignored,
// command words case-insensitive, names with blanks between double quotes):
//   # comment                   not sent
//   #Send[o] name name ...      Send; "o" streams the files without shell commands
//   #Load[x] name name ...      Load; "x" uses LOADX
//   #Get name                   Receive the target file of that name into the PC file
//   #Proto[a] name              capture into the file; "a" appends, without it the file
//                               starts anew
//   #ProtoOff                   capture off
//   #Wait ms                    pause
//   #cd directory               PC directory for the relative names of the later lines
//   @command                    one Orvex shell command, with prompt and echo check
// Only the first name of a #Send or #Load may carry a path; the others are in the same
// directory. Relative names start from the command file's own directory until a #cd.
//
// The whole file is checked before anything is sent. While it runs the batch level is 1,
// the terminal stays busy between the steps (keyboard and file commands blocked, "&Abort!"
// offered), and the first error stops it with a box naming the file, the line and the
// step after the box of the error itself. The executor is driven by the terminal's 100 ms
// tick; it never blocks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Terminal;

enum class BatchVerb { Send, Load, Get, Proto, ProtoOff, Wait, Cd, Shell };

struct BatchStep {
    int nLine = 0;     // 1-based line of the file
    std::string sText; // the line without surrounding blanks, for the messages
    BatchVerb verb = BatchVerb::Send;
    bool bVariant = false;         // #Sendo, #Loadx, #Protoa
    std::vector<std::string> args; // names unquoted; the command text of "@"
    int nWaitMs = 0;
};

enum class BatchFault {
    None,
    UnknownCommand, // sDetail: the word
    MissingArgument,
    TooManyArguments,
    OpenQuote,
    BadNumber,    // sDetail: the argument of #Wait
    TooLong,      // the command of "@" does not fit the engine's command line
    PathNotFirst, // a later name of #Send or #Load has a path
    NoFileName,   // sDetail: a name that ends in "/"
};

struct BatchParse {
    std::vector<BatchStep> steps;
    BatchFault fault = BatchFault::None;
    int nLine = 0;       // the faulty line
    std::string sText;   // its text
    std::string sDetail; // see BatchFault
};

// Longest command of an "@" line: the engine's command line less its terminating 0.
constexpr int BATCH_COMMAND_MAX = 254;
// Longest pause of a #Wait, one day.
constexpr int BATCH_WAIT_MAX_MS = 86400000;

// Checks a whole command file; stops at the first faulty line.
BatchParse ParseCommandFile(std::string_view text);

// Command 145 once a file was chosen: reads and checks the file, then starts it. A file
// that cannot be read or has a faulty line shows a box and nothing is sent.
void KsExecuteCommandFile(Terminal* t, const char* szPath);
// True while a command file runs on the terminal.
bool KsCommandFileRunning(const Terminal* t);
// The terminal's 100 ms tick: waits, the next step, the end of the file.
void KsCommandFileTick(Terminal* t);
// "&Abort!": ends the file; a running step is stopped by the engine's own abort.
void KsAbortCommandFile(Terminal* t);

// Seams of the engine and of the error reports.
// StopOperating: the operation of the current step has ended.
void KsCommandFileOperationEnded(Terminal* t);
// PostTerminalError: an error was raised on the terminal (also one that was dropped
// because a report was pending); it fails the running file.
void KsCommandFileError(Terminal* t, int nCode);

// What the terminal record holds while a file runs; freed with the record.
struct CommandFileRun;
struct CommandFileRunDeleter {
    void operator()(CommandFileRun* p) const;
};
using CommandFileRunPtr = std::unique_ptr<CommandFileRun, CommandFileRunDeleter>;
