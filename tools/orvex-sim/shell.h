// The simulated Orvex command shell: bytes from the terminal in, bytes to the terminal out.
// It knows no transport and no clock of its own; the caller passes the time in milliseconds
// with every call, so tests drive it without sleeping.
#pragma once

#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "target_fs.h"

namespace orvex {

// Fault switches; each makes the shell misbehave in one way the terminal program must handle.
enum Fault : uint32_t {
    FAULT_NO_PROMPT = 1u << 0,
    FAULT_ECHO_MISMATCH = 1u << 1,
    FAULT_CRLF_ECHO = 1u << 2,
    FAULT_REFUSE = 1u << 3,
    FAULT_NO_TERMI = 1u << 4,
    FAULT_TERMI_ERROR = 1u << 5,
    FAULT_SLOW_LINE = 1u << 6,
    FAULT_DROP = 1u << 7,
    FAULT_XOFF = 1u << 8,
    FAULT_BUSY = 1u << 9,
    FAULT_ECHO_STALL = 1u << 10,
    FAULT_TASK_MESSAGE = 1u << 11,
    FAULT_SILENT_SD = 1u << 12,
    FAULT_NO_NEXT_PROMPT = 1u << 13,
};

struct FaultInfo {
    const char* name;
    uint32_t bit;
    const char* help;
};

std::span<const FaultInfo> FaultTable();
// Returns the bit of a fault name, 0 when the name is unknown.
uint32_t FaultByName(std::string_view name);

struct ShellConfig {
    std::string root = ".";
    std::string cwd = "/";
    uint32_t faults = 0;
    int faultLine = 0;         // line faults only on this command line of a session (0: all)
    int64_t faultAfter = 1024; // task data bytes before drop, xoff and task-message strike
    int byteDelayMs = 100;     // slow-line: one output byte per this many milliseconds
    int eofQuietMs = 200;      // silence that confirms CR EOT CR as the end of task input
    int busyIntervalMs = 50;   // busy: one chatter line per this many milliseconds
    bool starPrompt = false;   // prompt ends in '*' instead of '>'
};

// A module left in memory by the loader, listed by "lu".
struct UserTask {
    std::string name;
    std::string state; // "loaded", "running", "prevented", "terminated"
    uint32_t address = 0;
    std::string image;
    int modules = 0;
    std::string params;
    bool bLoadx = false;
};

class Shell {
  public:
    explicit Shell(ShellConfig config);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Bytes typed or sent by the terminal program.
    void Input(std::string_view bytes, int64_t nowMs);
    // Bytes due for the terminal now, at most maxBytes; runs the shell's timers first.
    std::string Output(int64_t nowMs, size_t maxBytes = 65536);
    // The next moment Output has something to do without new input; -1 when none.
    int64_t NextWakeMs() const;
    // Input must not be read (the shell sent XOFF and holds the line).
    bool ReadingPaused() const { return bReadingPaused; }
    // A copy or load task reads its input, or drains it after a failure: the bytes are the
    // file's, raw on every line.
    bool ReadingTaskInput() const { return nMode == MODE_TASK_INPUT || nMode == MODE_DRAIN; }
    // The line was dropped: the transport closes the connection, the shell stays dead.
    bool Dropped() const { return bDropped; }

    // Lines executed so far, for logging by the caller.
    std::deque<std::string>& ExecutedLines() { return executed; }
    const std::map<std::string, UserTask>& Tasks() const { return tasks; }

  private:
    enum Mode { MODE_LINE, MODE_TASK_INPUT, MODE_TASK_OUTPUT, MODE_DRAIN };
    struct InputTask;
    struct Segment {
        std::string text;
        std::unique_ptr<std::ifstream> file; // streamed file data (a receive)
        bool endsTask = false;               // popping it ends the output task
    };

    void LineByte(unsigned char c);
    void TaskBytes(std::string_view bytes, int64_t nowMs);
    void RunTimers(int64_t nowMs);
    void ExecuteLine(const std::string& line);
    bool ExecuteCommand(const std::string& command);
    void Print(std::string_view text);
    void PrintLine(std::string_view text) {
        Print(text);
        Print("\r\n");
    }
    void Error(std::string_view text);
    void Prompt();
    bool PendingEndsInPrompt() const;
    std::string PromptText() const;
    bool Has(uint32_t fault) const { return (cfg.faults & fault) != 0; }
    bool LineFaultActive() const;
    void CountTaskBytes(size_t n);
    std::string TerminationLine(const std::string& task) const;
    void EndTask();

    bool CommandSd(const std::string& rest);
    bool CommandCopy(const std::string& task, const std::string& rest);
    bool CommandLoad(const std::string& task, const std::string& rest, bool loadx);
    void CommandDir(const std::string& rest);
    void CommandCd(const std::string& rest);
    void CommandLu(const std::string& rest);
    void CommandShow(const std::string& rest);
    void CommandTerminate(const std::string& rest);
    void CommandPrevent(const std::string& rest);
    void CommandUnload(const std::string& rest);
    void CommandDisplayLine(const std::string& rest);
    void CommandDisplayMemory(const std::string& rest);
    void Display(const std::string& rest, bool oneLine);
    void CommandClockset(const std::string& rest);
    void CommandDateset(const std::string& rest);
    void CommandSb(const std::string& rest);
    void CommandHelp(const std::string& rest);
    bool Activate(const std::string& name);
    void FinishInputTask();
    UserTask* FindTask(const std::string& name);
    unsigned char MemoryByte(uint32_t address) const;

    ShellConfig cfg;
    TargetFs fs;
    Mode nMode = MODE_LINE;
    std::string line;
    int nLinesDone = 0;       // non-empty command lines executed
    bool bOutputHeld = false; // the terminal sent XOFF
    bool bReadingPaused = false;
    bool bDropped = false;
    bool bTaskEnded = false;  // a task has ended in this session
    bool bSilentLine = false; // no prompt after the current line
    bool bLineFaulty = false; // line faults apply to the line being executed
    unsigned nDeviceMode = 0x33;
    std::string lineSettings = "19200 8 1 n";
    int64_t nClockOffset = 0; // seconds between the target clock and the host's local time
    std::deque<Segment> out;
    std::string pendingInput; // typed while a task owned the terminal
    std::unique_ptr<InputTask> inputTask;
    std::string outputTaskName;
    int64_t nTaskBytes = 0;
    bool bFaultStruck = false;
    int64_t nLastInputMs = 0;
    int64_t nLastOutputMs = -1000000;
    int64_t nNextBusyMs = -1;
    int64_t nNowMs = 0;
    unsigned nBusyCount = 0;
    std::map<std::string, UserTask> tasks; // key: lower-case name
    std::deque<std::string> executed;
};

} // namespace orvex
