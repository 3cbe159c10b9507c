/*
 * Plays the target's command shell as a state machine that does not wait: the caller passes in the
 * time, feeds received bytes to Input, collects bytes to send from Output and learns from
 * NextWakeMs when something falls due. Input handles bytes by the current mode: line editing, data
 * for a copy or load task, output of a file, or draining after an aborted task. Replies queue up
 * as segments in out, so a file and its closing line keep their order. EndTask returns the session
 * to line mode. Faults bend single steps of this path.
 */
#include "shell.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <vector>

namespace orvex {

namespace {

// The terminal program ends the data of a copy or load task with these bytes.
constexpr std::string_view EOF_SEQUENCE = "\r\x04\r";
// LineByte neither stores nor echoes characters beyond this length.
constexpr size_t MAX_LINE = 254;
constexpr char XOFF = 0x13;
constexpr char XON = 0x11;
constexpr char ATTENTION = 0x01;
// How the shell starts an error line; the terminal program watches for it.
constexpr std::string_view ERROR_PREFIX = "--\?\?--: ";

// The order here is the order in the help text. A bit must not be 0, because FaultByName returns 0
// for an unknown name.
const FaultInfo FAULTS[] = {
    {"no-prompt", FAULT_NO_PROMPT, "never print a prompt (error 20)"},
    {"echo-mismatch", FAULT_ECHO_MISMATCH,
     "echo a command line's 4th character as '#' (22; SD line: 30)"},
    {"crlf-echo", FAULT_CRLF_ECHO, "send CR LF before the echo of a command line (error 22)"},
    {"refuse", FAULT_REFUSE, "refuse COPY, Copy and LOAD lines with an error line (10, 11)"},
    {"no-termi", FAULT_NO_TERMI, "end tasks without their termination line (error 27)"},
    {"termi-error", FAULT_TERMI_ERROR,
     "end tasks with the error number [00a1] in the termination line"},
    {"slow-line", FAULT_SLOW_LINE, "send one byte per --byte-delay milliseconds"},
    {"drop", FAULT_DROP, "drop the line after --fault-after bytes of task data"},
    {"xoff", FAULT_XOFF, "after --fault-after task bytes: XOFF, no XON, no reading (24, 25)"},
    {"busy", FAULT_BUSY, "chatter all the time, the line never falls quiet (error 19)"},
    {"echo-stall", FAULT_ECHO_STALL,
     "no echo after a command line's 4th character (21; SD line: 29)"},
    {"task-message", FAULT_TASK_MESSAGE,
     "the task reports an error after --fault-after bytes (26)"},
    {"silent-sd", FAULT_SILENT_SD, "answer nothing to \"SD /TY 33\" (error 31)"},
    {"no-next-prompt", FAULT_NO_NEXT_PROMPT, "print no prompt once a task has ended (error 28)"},
};

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Strips blanks but not tabs, which LineByte keeps out of command lines. Without the npos test a
// string of nothing but blanks would make substr throw.
std::string Trim(std::string_view s) {
    size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

// Lower keeps the length, so the position found is also valid in the original hay.
size_t FindCi(std::string_view hay, std::string_view needle) {
    std::string h = Lower(hay), n = Lower(needle);
    return h.find(n);
}

bool StartsWithCi(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == Lower(prefix);
}

// Runs of blanks yield no empty words, so callers may take a word they get as non-empty.
std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> words;
    std::string w;
    for (char c : s) {
        if (c == ' ') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

// Leaves value untouched on failure, so callers can preset a default. Base 16 takes digits with or
// without 0x. Base 0 lets the prefix decide: "0x10" is 16, "10" is ten and "010" is octal 8.
bool ParseNumber(const std::string& text, int base, uint32_t& value) {
    std::string t = text;
    if (base == 16 && StartsWithCi(t, "0x")) t = t.substr(2);
    if (t.empty()) return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(t.c_str(), &end, base);
    if (*end != '\0' || v > 0xFFFFFFFFul) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Case-insensitive match with '*' and '?'.
bool GlobMatch(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern[0] == '*') {
        // Lets the star swallow 0, 1, 2 and more characters until the rest fits. The <= allows it
        // to take the whole text. For "CO*Y" and "copy" the star faces "py": swallowing nothing
        // leaves 'p' against 'Y', swallowing one leaves 'y', which matches.
        for (size_t i = 0; i <= text.size(); ++i) {
            if (GlobMatch(pattern.substr(1), text.substr(i))) return true;
        }
        return false;
    }
    if (text.empty()) return false;
    if (pattern[0] != '?' && std::tolower(static_cast<unsigned char>(pattern[0])) !=
                                 std::tolower(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    return GlobMatch(pattern.substr(1), text.substr(1));
}

// A prefix test, so /TY, /TY/ and /TYB/ all count as the terminal.
bool IsTerminalDevice(std::string_view s) {
    return StartsWithCi(s, "/TY");
}

std::string Format(const char* fmt, auto... args) {
    char buf[256];
    int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n < 0) return {};
    // snprintf returns the length the full text would have had, so the min cuts a longer result to
    // the 255 characters that are really in buf.
    return std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// The host's local wall time as seconds of a calendar without time zones.
int64_t HostLocalSeconds() {
    std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    // timegm reads the local fields as if they were UTC, and CalendarOf undoes this with gmtime_r.
    // A local 14:30 therefore comes back as 14:30 in whatever zone the host runs.
    return static_cast<int64_t>(timegm(&lt));
}

std::tm CalendarOf(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

} // namespace

std::span<const FaultInfo> FaultTable() {
    return FAULTS;
}

uint32_t FaultByName(std::string_view name) {
    for (const FaultInfo& f : FAULTS) {
        if (name == f.name) return f.bit;
    }
    return 0;
}

// State of a task that receives data from the terminal. A copy writes to file under tempPath and
// gets its final name at the end; a load gathers its data in image and touches no file.
struct Shell::InputTask {
    bool bLoad = false;
    std::string name;
    std::filesystem::path finalPath, tempPath;
    std::ofstream file;
    std::string hold; // last bytes, held back until they prove not to be the end of file
    std::string image;
    uint32_t address = 0;
    int modules = 0;
    std::string params;
    bool bLoadx = false;

    // Throws away a copy that did not finish, so no partial file stays behind. A load has nothing
    // on disk, and its image goes with the object.
    void Discard() {
        if (bLoad) return;
        file.close();
        std::error_code ec;
        std::filesystem::remove(tempPath, ec);
    }
};

// config has been moved from, so fs takes the root from cfg, which must be declared before fs for
// this to work. The start directory is resolved from "/", as the rest of the code joins paths to
// cfg.cwd.
Shell::Shell(ShellConfig config) : cfg(std::move(config)), fs(cfg.root) {
    cfg.cwd = TargetFs::Resolve("/", cfg.cwd);
}

// A session that ends in the middle of a copy leaves no part file.
Shell::~Shell() {
    if (inputTask) inputTask->Discard();
}

void Shell::Input(std::string_view bytes, int64_t nowMs) {
    nNowMs = nowMs;
    if (bDropped) return;
    // Timers run before the bytes are looked at. If a task's end of file has been quiet long
    // enough, the task finishes first and the new bytes are typed input; otherwise they would be
    // appended to its data.
    RunTimers(nowMs);
    size_t i = 0;
    while (i < bytes.size() && !bDropped) {
        // The mode is looked up again for each byte in line mode, because the CR of a COPY or LOAD
        // line can switch it. What follows that CR in the same chunk is already task data.
        switch (nMode) {
        case MODE_LINE: LineByte(static_cast<unsigned char>(bytes[i++])); break;
        case MODE_TASK_INPUT:
            // Task input ends by silence and not by a byte value, so the whole rest of the chunk
            // belongs to the task.
            TaskBytes(bytes.substr(i), nowMs);
            i = bytes.size();
            break;
        case MODE_TASK_OUTPUT: {
            // The terminal's flow control acts at once; anything else waits for the prompt.
            char c = bytes[i++];
            if (c == XOFF || c == XON) {
                bOutputHeld = c == XOFF;
            } else {
                // EndTask feeds these bytes back through Input.
                pendingInput += c;
            }
            break;
        }
        case MODE_DRAIN:
            // The data of the aborted task is dropped, but it restarts the quiet time that
            // RunTimers waits for.
            nLastInputMs = nowMs;
            i = bytes.size();
            break;
        }
    }
}

// Returns at most maxBytes, and nothing while the line is dropped, held by XOFF or still pacing a
// slow line. Timers run first, so text they print can leave with this call.
std::string Shell::Output(int64_t nowMs, size_t maxBytes) {
    nNowMs = nowMs;
    std::string result;
    if (bDropped) return result;
    RunTimers(nowMs);
    if (bOutputHeld) return result;
    size_t budget = maxBytes;
    if (Has(FAULT_SLOW_LINE)) {
        if (nowMs - nLastOutputMs < cfg.byteDelayMs) return result;
        budget = std::min<size_t>(budget, 1);
    }
    while (budget > 0 && !out.empty() && !bDropped) {
        Segment& s = out.front();
        if (s.file) {
            size_t want = std::min<size_t>(budget, 65536);
            // With --fault-after 100000 and enough budget, the first read takes 65536 bytes and
            // the second 34464, and CountTaskBytes then drops the line at exactly 100000. The max
            // keeps want at 1 for --fault-after 0, since a read of 0 bytes would look like the end
            // of the file.
            if (Has(FAULT_DROP) && !bFaultStruck) {
                // Stop exactly at the byte where the line drops.
                want = std::min<size_t>(
                    want, static_cast<size_t>(std::max<int64_t>(1, cfg.faultAfter - nTaskBytes)));
            }
            std::string buf(want, '\0');
            s.file->read(buf.data(), static_cast<std::streamsize>(buf.size()));
            size_t n = static_cast<size_t>(s.file->gcount());
            result.append(buf, 0, n);
            budget -= n;
            bool bad = s.file->bad();
            // A file that ends exactly where a read ended does not report eof yet; the next read
            // then returns 0 bytes and removes the segment.
            if (n == 0 || s.file->eof() || bad) {
                out.pop_front();
                // A task that could not read its file reports that instead of its termination.
                if (bad && !out.empty()) {
                    // The front is now the closing segment that CommandCopy queued behind the
                    // file. Its endsTask flag stays set, so the task still ends after the error
                    // line.
                    out.front().text =
                        "\r\n" + std::string(ERROR_PREFIX) + outputTaskName + ": read error\r\n";
                }
            }
            // Counting comes after the bytes have joined result, so the data before a drop is
            // still delivered.
            CountTaskBytes(n);
            continue;
        }
        size_t take = std::min(budget, s.text.size());
        result.append(s.text, 0, take);
        s.text.erase(0, take);
        budget -= take;
        if (s.text.empty()) {
            // s refers to the front segment, so the flag must be read before pop_front. The
            // closing segment may have no text, as with no-termi, and still ends the task here.
            // EndTask can queue more output, which the loop goes on to send.
            bool ends = s.endsTask;
            out.pop_front();
            if (ends) EndTask();
        }
    }
    if (bDropped) out.clear();
    if (!result.empty()) nLastOutputMs = nowMs;
    return result;
}

// Earliest time at which a timer or waiting output is due, or -1 when only new input can change
// anything. The time may already have passed. The conditions have to match those in RunTimers and
// Output, or something would fall due without the caller being told.
int64_t Shell::NextWakeMs() const {
    if (bDropped) return -1;
    int64_t wake = -1;
    auto consider = [&wake](int64_t t) {
        if (wake < 0 || t < wake) wake = t;
    };
    if (nMode == MODE_TASK_INPUT && inputTask && inputTask->hold == EOF_SEQUENCE) {
        consider(nLastInputMs + cfg.eofQuietMs);
    }
    if (nMode == MODE_DRAIN) consider(nLastInputMs + cfg.eofQuietMs);
    if (Has(FAULT_BUSY) && nMode == MODE_LINE) consider(nNextBusyMs < 0 ? nNowMs : nNextBusyMs);
    // Output held by XOFF sets no time, because it takes an XON from the terminal to release it.
    if (!out.empty() && !bOutputHeld) {
        consider(Has(FAULT_SLOW_LINE) ? nLastOutputMs + cfg.byteDelayMs : nNowMs);
    }
    return wake;
}

// Does the work that silence or the clock triggers. Input and Output both call it first, so a due
// timer takes effect whichever of them comes next.
void Shell::RunTimers(int64_t nowMs) {
    if (nMode == MODE_TASK_INPUT && inputTask && inputTask->hold == EOF_SEQUENCE &&
        nowMs - nLastInputMs >= cfg.eofQuietMs) {
        FinishInputTask();
    }
    if (nMode == MODE_DRAIN && nowMs - nLastInputMs >= cfg.eofQuietMs) EndTask();
    if (Has(FAULT_BUSY) && nMode == MODE_LINE) {
        // After a gap of more than 10 intervals the beat restarts from now, so a long task is not
        // followed by a flood of old lines. A shorter gap is caught up: 3 intervals late prints 4
        // lines.
        if (nNextBusyMs < 0 || nowMs - nNextBusyMs > 10 * cfg.busyIntervalMs) {
            nNextBusyMs = nowMs;
        }
        while (nowMs >= nNextBusyMs) {
            Print(Format("sys: heartbeat %u\r\n", ++nBusyCount));
            // The max keeps the loop moving forward even with an interval of 0.
            nNextBusyMs += std::max(1, cfg.busyIntervalMs);
        }
    }
}

bool Shell::LineFaultActive() const {
    return cfg.faultLine == 0 || cfg.faultLine == nLinesDone + 1;
}

void Shell::LineByte(unsigned char c) {
    switch (c) {
    case XON: bOutputHeld = false; return;
    case XOFF: bOutputHeld = true; return;
    case ATTENTION:
        // Attention throws away what was typed so far and asks for a fresh prompt, unless one is
        // still waiting to go out.
        line.clear();
        if (!PendingEndsInPrompt()) {
            Print("\r\n");
            Prompt();
        }
        return;
    case '\r': {
        if (line.empty() && PendingEndsInPrompt()) return;
        Print("\r\n");
        std::string l;
        // The swap empties line before the command runs, so the next command starts with a clean
        // buffer.
        l.swap(line);
        ExecuteLine(l);
        return;
    }
    case 8:
    case 127:
        if (!line.empty()) {
            line.pop_back();
            Print("\b \b");
        }
        return;
    default: break;
    }
    // Other control characters vanish without an echo, so a LF after the CR does no harm.
    if (c < 32 || line.size() >= MAX_LINE) return;
    size_t index = line.size();
    line += static_cast<char>(c);
    bool faulty = LineFaultActive();
    if (faulty && Has(FAULT_CRLF_ECHO) && index == 0) Print("\r\n");
    // Four characters have been echoed by now. The rest stay silent but are already stored in
    // line, so a CR would still run the full command.
    if (faulty && Has(FAULT_ECHO_STALL) && index >= 4) return;
    char echo = static_cast<char>(c);
    // A typed '#' becomes '$' so that the echo differs in that case too. "COPY" is echoed as
    // "COP#", while line keeps the real character.
    if (faulty && Has(FAULT_ECHO_MISMATCH) && index == 3) echo = echo == '#' ? '$' : '#';
    Print(std::string_view(&echo, 1));
}

// Passes data on but keeps the last 3 bytes in hold, since they may be the end-of-file bytes. If
// hold is "ab" and CR, and EOT CR arrives, then 2 of the 5 bytes are written and hold equals
// EOF_SEQUENCE. If more data follows, the sequence was part of the file and is written as well.
void Shell::TaskBytes(std::string_view bytes, int64_t nowMs) {
    nLastInputMs = nowMs;
    InputTask& t = *inputTask;
    t.hold.append(bytes);
    if (t.hold.size() > EOF_SEQUENCE.size()) {
        size_t n = t.hold.size() - EOF_SEQUENCE.size();
        if (t.bLoad) {
            t.image.append(t.hold, 0, n);
        } else {
            t.file.write(t.hold.data(), static_cast<std::streamsize>(n));
        }
        t.hold.erase(0, n);
    }
    // Must stay last: a fault struck here can destroy inputTask, and t would then refer to a dead
    // object.
    CountTaskBytes(bytes.size());
}

// Adds n to the running task's total and strikes a fault once the total reaches faultAfter, at
// most once per task. If several are switched on, drop wins over xoff and xoff over task-message.
// An output task can only be hit by drop.
void Shell::CountTaskBytes(size_t n) {
    nTaskBytes += static_cast<int64_t>(n);
    if (bFaultStruck || nTaskBytes < cfg.faultAfter || n == 0) return;
    bool input = nMode == MODE_TASK_INPUT;
    if (Has(FAULT_DROP)) {
        bFaultStruck = true;
        bDropped = true;
        if (inputTask) inputTask->Discard();
        inputTask.reset();
    } else if (input && Has(FAULT_XOFF)) {
        bFaultStruck = true;
        Print(std::string_view(&XOFF, 1));
        // The task stays in input mode with its data so far.
        bReadingPaused = true;
    } else if (input && Has(FAULT_TASK_MESSAGE)) {
        bFaultStruck = true;
        // The name is read from inputTask, so this line has to come before the reset.
        PrintLine(inputTask->name + ": write error, task aborted");
        inputTask->Discard();
        inputTask.reset();
        // The terminal may still be sending file data. Draining swallows it until the line is
        // quiet; in line mode it would be run as commands.
        nMode = MODE_DRAIN;
    }
}

// Called once the end-of-file bytes have been followed by silence. They are still in hold and are
// left there, so they reach neither the file nor the image. Taking the task out of the member
// first leaves inputTask empty for the next command.
void Shell::FinishInputTask() {
    std::unique_ptr<InputTask> t = std::move(inputTask);
    if (t->bLoad) {
        UserTask task;
        task.name = t->name;
        task.address = t->address;
        task.image = std::move(t->image);
        task.modules = t->modules;
        task.params = t->params;
        task.bLoadx = t->bLoadx;
        // Parameters containing "--" start the task at once, and no termination line is printed
        // for it. Without them the loader itself ends, with its termination line.
        bool start = t->params.find("--") != std::string::npos;
        task.state = start ? "running" : "loaded";
        // The lower-case key is what FindTask looks up. The move empties task, so the lines below
        // take the name from t.
        tasks[Lower(task.name)] = std::move(task);
        if (start) {
            PrintLine(t->name + ": started");
        } else {
            Print(TerminationLine(t->name));
        }
    } else {
        // Closing flushes the last data, and a failure there or in an earlier write stays in the
        // stream state. The test therefore has to follow the close. The rename comes last, so the
        // target name gets the new content only when it is complete.
        t->file.close();
        std::error_code ec;
        if (!t->file.good()) {
            ec = std::make_error_code(std::errc::io_error);
        } else {
            std::filesystem::rename(t->tempPath, t->finalPath, ec);
        }
        if (ec) {
            t->Discard();
            Error(t->name + ": write error");
        } else {
            Print(TerminationLine(t->name));
        }
    }
    EndTask();
}

// Empty with no-termi. Print ignores empty text, and Output still ends the task on a closing
// segment without text.
std::string Shell::TerminationLine(const std::string& task) const {
    if (Has(FAULT_NO_TERMI)) return {};
    return task + (Has(FAULT_TERMI_ERROR) ? ": [00a1] (TERMINATED)\r\n" : ": (TERMINATED)\r\n");
}

// Common end of input tasks, output tasks and draining. The mode must change before the replay, so
// that bytes typed during the task are read as command lines, and the prompt must be queued before
// their echo.
void Shell::EndTask() {
    nMode = MODE_LINE;
    bTaskEnded = true;
    outputTaskName.clear();
    Prompt();
    std::string typed;
    // Swapped out first, because a typed line may start another output task, and Input would then
    // put the remaining bytes into pendingInput again.
    typed.swap(pendingInput);
    if (!typed.empty()) Input(typed, nNowMs);
}

void Shell::Print(std::string_view text) {
    if (text.empty()) return;
    // Text joins the last segment unless that is a file or a closing one. Text added to a file
    // segment would not be sent, and text added to a closing one would go out before the task has
    // ended.
    if (out.empty() || out.back().file || out.back().endsTask) out.emplace_back();
    out.back().text.append(text);
}

void Shell::Error(std::string_view text) {
    PrintLine(std::string(ERROR_PREFIX) + std::string(text));
}

std::string Shell::PromptText() const {
    return cfg.cwd + (cfg.starPrompt ? "*" : ">");
}

void Shell::Prompt() {
    // bTaskEnded stays set after the first task, so no-next-prompt suppresses later prompts as
    // well.
    if (Has(FAULT_NO_PROMPT) || (Has(FAULT_NO_NEXT_PROMPT) && bTaskEnded)) return;
    Print(PromptText());
}

// A wake-up or attention while a prompt still waits to go out adds no second prompt, so a
// slow line does not pile up prompts faster than it can send them.
bool Shell::PendingEndsInPrompt() const {
    if (out.empty() || out.back().file) return false;
    const std::string& t = out.back().text;
    std::string p = PromptText();
    // Compares the whole prompt with the end of the unsent text. If "/" of "/H0>" has already gone
    // out, the 3 characters left are too few and the prompt no longer counts as waiting.
    return t.size() >= p.size() && t.compare(t.size() - p.size(), p.size(), p) == 0;
}

void Shell::ExecuteLine(const std::string& raw) {
    std::string text = Trim(raw);
    bSilentLine = false;
    if (text.empty()) {
        Prompt();
        return;
    }
    // Has to precede the increment: LineFaultActive counts from nLinesDone, and the refuse fault
    // must see the same line number as the echo faults did.
    bLineFaulty = LineFaultActive();
    ++nLinesDone;
    executed.push_back(text);
    size_t start = 0;
    while (start <= text.size()) {
        size_t semi = text.find(';', start);
        std::string command = text.substr(start, semi == std::string::npos ? semi : semi - start);
        // A true result means a task now owns the line. Commands after the next ';' are dropped,
        // and the prompt comes from EndTask instead of from here.
        if (ExecuteCommand(command)) return;
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    if (!bSilentLine) Prompt();
}

// Runs one command and returns true only if it started a copy or load task that talks to the
// terminal. The part after the first dot names the task: "COPY.job1 a >/TYB/" gives name "copy"
// and task "job1".
bool Shell::ExecuteCommand(const std::string& raw) {
    std::string command = Trim(raw);
    if (command.empty()) return false;
    size_t blank = command.find(' ');
    std::string word = command.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : Trim(command.substr(blank + 1));
    size_t dot = word.find('.');
    std::string name = Lower(word.substr(0, dot));
    std::string task = dot == std::string::npos ? "" : word.substr(dot + 1);
    if (name == "sd") return CommandSd(rest);
    if (name == "copy") return CommandCopy(task, rest);
    if (name == "load" || name == "loadx") return CommandLoad(task, rest, name == "loadx");
    static const struct {
        const char* name;
        void (Shell::*run)(const std::string&);
    } COMMANDS[] = {
        {"dir", &Shell::CommandDir},
        {"cd", &Shell::CommandCd},
        {"lu", &Shell::CommandLu},
        {"show", &Shell::CommandShow},
        {"t", &Shell::CommandTerminate},
        {"prevent", &Shell::CommandPrevent},
        {"unload", &Shell::CommandUnload},
        {"dl", &Shell::CommandDisplayLine},
        {"dm", &Shell::CommandDisplayMemory},
        {"clockset", &Shell::CommandClockset},
        {"dateset", &Shell::CommandDateset},
        {"sb", &Shell::CommandSb},
        {"help", &Shell::CommandHelp},
    };
    // Built-in commands come before user tasks, so a task called "dir" cannot be activated by its
    // name. A word with a dot skips the table and is tried as a task name.
    if (dot == std::string::npos) {
        for (const auto& c : COMMANDS) {
            if (name == c.name) {
                (this->*c.run)(rest);
                return false;
            }
        }
    }
    if (!Activate(word)) Error(word + ": unknown command");
    return false;
}

// Sets the device mode and may then run a command given after "--". "SD /TY 33 --Dir" splits into
// the words /TY and 33 and the command Dir; 33 is read as hex, 51 in decimal. Without a mode the
// current one is shown.
bool Shell::CommandSd(const std::string& rest) {
    size_t dashes = rest.find("--");
    std::vector<std::string> head = Words(rest.substr(0, dashes));
    std::string command = dashes == std::string::npos ? "" : rest.substr(dashes + 2);
    if (head.empty()) {
        PrintLine(Format("/TY mode %02X", nDeviceMode));
        return false;
    }
    std::string device = Lower(head[0]);
    if (device != "/ty" && device != "/ty/") {
        Error("SD: unknown device " + head[0]);
        return false;
    }
    if (head.size() < 2) {
        PrintLine(Format("/TY mode %02X", nDeviceMode));
        return false;
    }
    uint32_t mode = 0;
    if (head.size() > 2 || !ParseNumber(head[1], 16, mode) || mode > 0xFF) {
        Error("SD: bad mode " + head[1]);
        return false;
    }
    nDeviceMode = mode;
    if (command.empty()) {
        // The fault applies to any valid mode set without a command. ExecuteLine then leaves out
        // the prompt.
        bSilentLine = Has(FAULT_SILENT_SD);
        return false;
    }
    // The result is passed up so that ExecuteLine knows when the inner command has started a task.
    return ExecuteCommand(command);
}

// Handles three directions. From the terminal it switches to task input, to the terminal it queues
// the file and switches to task output, and between two files it copies at once. Mode and counters
// change only after the checks have passed, so a refused copy leaves the shell in line mode.
bool Shell::CommandCopy(const std::string& task, const std::string& rest) {
    std::string name = task.empty() ? "COPY" : task;
    if (bLineFaulty && Has(FAULT_REFUSE)) {
        Error(name + ": command refused");
        return false;
    }
    size_t gt = rest.find('>');
    if (gt == std::string::npos) {
        Error("COPY: usage COPY[.task] source >destination");
        return false;
    }
    std::string src = Trim(rest.substr(0, gt));
    std::string dst = Trim(rest.substr(gt + 1));
    bool fromTerminal = IsTerminalDevice(src);
    bool toTerminal = IsTerminalDevice(dst);
    if (fromTerminal && toTerminal) {
        Error("COPY: terminal to terminal");
        return false;
    }
    if (fromTerminal) {
        std::string target = TargetFs::Resolve(cfg.cwd, dst);
        // The parent directory must exist, and a directory cannot be replaced by a file.
        if (dst.empty() || !fs.IsDirectory(TargetFs::Resolve(target, "..")) ||
            fs.IsDirectory(target)) {
            Error("COPY: cannot create " + target);
            return false;
        }
        auto t = std::make_unique<InputTask>();
        t->name = name;
        t->finalPath = fs.HostPath(target);
        // The part file lies next to the target, so the final rename does not have to cross file
        // systems.
        t->tempPath = t->finalPath;
        t->tempPath += ".orvex-part";
        t->file.open(t->tempPath, std::ios::binary | std::ios::trunc);
        if (!t->file) {
            Error("COPY: cannot create " + target);
            return false;
        }
        inputTask = std::move(t);
        nMode = MODE_TASK_INPUT;
        nTaskBytes = 0;
        bFaultStruck = false;
        // The quiet time of the new task counts from now.
        nLastInputMs = nNowMs;
        return true;
    }
    std::string source = TargetFs::Resolve(cfg.cwd, src);
    if (toTerminal) {
        auto file = std::make_unique<std::ifstream>(fs.HostPath(source), std::ios::binary);
        // IsFile is tested as well as the stream, because opening a directory for reading can
        // succeed.
        if (src.empty() || !fs.IsFile(source) || !*file) {
            Error(name + ": cannot open " + source);
            return false;
        }
        Segment data;
        data.file = std::move(file);
        out.push_back(std::move(data));
        // The termination line gets a segment of its own behind the file. Output calls EndTask
        // when it is used up, so the prompt cannot overtake the data.
        Segment end;
        end.text = TerminationLine(name);
        end.endsTask = true;
        out.push_back(std::move(end));
        nMode = MODE_TASK_OUTPUT;
        outputTaskName = name;
        nTaskBytes = 0;
        bFaultStruck = false;
        return true;
    }
    std::string target = TargetFs::Resolve(cfg.cwd, dst);
    std::error_code ec;
    // Success prints nothing, and false lets ExecuteLine go on with the next command or the
    // prompt.
    if (src.empty() || dst.empty() || !fs.IsFile(source) ||
        !std::filesystem::copy_file(fs.HostPath(source), fs.HostPath(target),
                                    std::filesystem::copy_options::overwrite_existing, ec)) {
        Error("COPY: cannot copy " + source + " to " + target);
    }
    return false;
}

// Parses an optional address, a chain of /TYB/ and the parameters, then waits for data. "AD 20000
// /TYB/+/TYB/ --x" gives address 0x20000, 2 modules and the parameters "--x", which make the task
// start after loading.
bool Shell::CommandLoad(const std::string& task, const std::string& rest, bool loadx) {
    std::string name = task.empty() ? (loadx ? "LOADX" : "LOAD") : task;
    if (bLineFaulty && Has(FAULT_REFUSE)) {
        Error(name + ": command refused");
        return false;
    }
    size_t pos = FindCi(rest, "/TYB/");
    if (pos == std::string::npos) {
        Error("LOAD: no input from /TYB/");
        return false;
    }
    std::string addressText = Trim(rest.substr(0, pos));
    int modules = 0;
    size_t p = pos;
    // In the example above p runs from 9 over the '+' at 14 to 20, where a blank ends the chain.
    // The modules are only counted; their data arrives as one stream and forms one image.
    while (StartsWithCi(std::string_view(rest).substr(p), "/TYB/")) {
        ++modules;
        p += 5;
        if (p < rest.size() && rest[p] == '+') {
            ++p;
        } else {
            break;
        }
    }
    uint32_t address = 0x10000;
    bool ok = true;
    if (StartsWithCi(addressText, "AD ")) {
        ok = ParseNumber(Trim(addressText.substr(3)), 16, address);
    } else if (!addressText.empty()) {
        // After AD the number is hex; without it base 0 applies, so "20000" is decimal and hex
        // needs 0x.
        ok = ParseNumber(addressText, 0, address);
    }
    if (!ok) {
        Error("LOAD: bad address " + addressText);
        return false;
    }
    for (const auto& [key, existing] : tasks) {
        // A prefix match on the key, whatever state the task is in: "job" is refused while "job1"
        // is in the table. Unloading removes the entry.
        if (StartsWithCi(key, name)) {
            Error("LOAD: " + existing.name + " is still loaded");
            return false;
        }
    }
    auto t = std::make_unique<InputTask>();
    t->bLoad = true;
    t->name = name;
    t->address = address;
    t->modules = modules;
    t->params = Trim(rest.substr(p));
    t->bLoadx = loadx;
    inputTask = std::move(t);
    nMode = MODE_TASK_INPUT;
    nTaskBytes = 0;
    bFaultStruck = false;
    nLastInputMs = nNowMs;
    return true;
}

void Shell::CommandDir(const std::string& rest) {
    std::string target = TargetFs::Resolve(cfg.cwd, rest);
    std::vector<DirEntry> entries;
    if (!fs.List(target, entries)) {
        Error("Dir: no directory " + target);
        return;
    }
    PrintLine("Directory of " + target);
    int files = 0, dirs = 0;
    for (const DirEntry& e : entries) {
        std::tm tm{};
        std::time_t t = e.mtime;
        localtime_r(&t, &tm);
        std::string size = e.bDirectory ? "<DIR>" : Format("%ju", e.nSize);
        PrintLine(Format("  %-24s %10s  %02d-%02d-%04d %02d:%02d", e.name.c_str(), size.c_str(),
                         tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min));
        (e.bDirectory ? dirs : files)++;
    }
    PrintLine(Format("  %d file(s), %d dir(s)", files, dirs));
}

void Shell::CommandCd(const std::string& rest) {
    if (rest.empty()) {
        PrintLine(cfg.cwd);
        return;
    }
    std::string target = TargetFs::Resolve(cfg.cwd, rest);
    if (!fs.IsDirectory(target)) {
        Error("cd: no directory " + target);
        return;
    }
    // The prompt is built from cwd, so the next one shows the new directory.
    cfg.cwd = target;
}

void Shell::CommandLu(const std::string&) {
    if (tasks.empty()) {
        PrintLine("no user tasks");
        return;
    }
    PrintLine("Task              State       Address     Bytes  Modules");
    for (const auto& [key, t] : tasks) {
        PrintLine(Format("%-16s  %-10s  %08X  %8zu  %d", t.name.c_str(), t.state.c_str(), t.address,
                         t.image.size(), t.modules));
    }
}

// Looks for the whole name without regard to case and gives null if there is none. The pointer
// leads into tasks, so do not keep it across a load or unload.
UserTask* Shell::FindTask(const std::string& name) {
    auto it = tasks.find(Lower(name));
    return it == tasks.end() ? nullptr : &it->second;
}

void Shell::CommandShow(const std::string& rest) {
    UserTask* t = FindTask(rest);
    if (!t) {
        Error("show: no task " + rest);
        return;
    }
    PrintLine("Task " + t->name);
    PrintLine("  state    " + t->state);
    PrintLine(std::string("  loader   ") + (t->bLoadx ? "LOADX" : "LOAD"));
    PrintLine(Format("  address  %08X", t->address));
    PrintLine(Format("  size     %zu bytes in %d module(s)", t->image.size(), t->modules));
    if (!t->params.empty()) PrintLine("  params   " + t->params);
}

// Changes the state but keeps the entry and its image, so the name stays taken and the memory
// readable until unload. The line is written here directly, so the termination faults do not alter
// it.
void Shell::CommandTerminate(const std::string& rest) {
    UserTask* t = FindTask(rest);
    if (!t) {
        Error("T: no task " + rest);
        return;
    }
    t->state = "terminated";
    PrintLine(t->name + ": (TERMINATED)");
}

void Shell::CommandPrevent(const std::string& rest) {
    UserTask* t = FindTask(rest);
    if (!t) {
        Error("prevent: no task " + rest);
        return;
    }
    t->state = "prevented";
    PrintLine(t->name + ": prevented");
}

// Returns whether the task exists, not whether it was started. A prevented task has already had
// its error line, and false would add "unknown command" to it.
bool Shell::Activate(const std::string& name) {
    UserTask* t = FindTask(name);
    if (!t) return false;
    if (t->state == "prevented") {
        Error(t->name + " is prevented");
    } else {
        t->state = "running";
        PrintLine(t->name + ": activated");
    }
    return true;
}

void Shell::CommandUnload(const std::string& rest) {
    std::vector<std::string> words = Words(rest);
    if (!words.empty() && words[0] == "-a") words.erase(words.begin());
    if (words.size() != 1) {
        Error("unload: usage unload -a pattern");
        return;
    }
    int removed = 0;
    for (auto it = tasks.begin(); it != tasks.end();) {
        if (GlobMatch(words[0], it->second.name)) {
            PrintLine(it->second.name + ": unloaded");
            // erase returns the next entry, so the loop must not advance as well. The name is
            // printed first because it goes with the entry.
            it = tasks.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed == 0) Error("unload: no task matches " + words[0]);
}

unsigned char Shell::MemoryByte(uint32_t address) const {
    for (const auto& [key, t] : tasks) {
        // The first test keeps the unsigned subtraction from wrapping. With an image of 0x100
        // bytes at 0x10000, address 0x10010 reads image byte 0x10. Addresses outside the loaded
        // images read as 0.
        if (address >= t.address && address - t.address < t.image.size()) {
            return static_cast<unsigned char>(t.image[address - t.address]);
        }
    }
    return 0;
}

void Shell::CommandDisplayLine(const std::string& rest) {
    Display(rest, true);
}

void Shell::CommandDisplayMemory(const std::string& rest) {
    Display(rest, false);
}

// Shared by dl and dm: dl shows 16 bytes, dm 64 or a hex count up to 0x1000. "dm 10000 18" means
// 24 bytes, which makes one full row and one of 8, and the short row is not padded.
void Shell::Display(const std::string& rest, bool oneLine) {
    std::vector<std::string> words = Words(rest);
    uint32_t address = 0, count = oneLine ? 16 : 0x40;
    if (words.empty() || words.size() > (oneLine ? 1u : 2u) ||
        !ParseNumber(words[0], 16, address) ||
        (words.size() == 2 && (!ParseNumber(words[1], 16, count) || count > 0x1000))) {
        Error(std::string(oneLine ? "dl" : "dm") + ": bad address or count " + rest);
        return;
    }
    for (uint32_t row = 0; row < count; row += 16) {
        std::string hex, ascii;
        for (uint32_t i = row; i < std::min(count, row + 16); ++i) {
            unsigned char b = MemoryByte(address + i);
            hex += Format(" %02X", b);
            ascii += (b >= 32 && b < 127) ? static_cast<char>(b) : '.';
        }
        PrintLine(Format("%08X:", address + row) + hex + "  " + ascii);
    }
}

// Keeps the clock as an offset to the host's local time, so it runs on after being set. With the
// host at 10:00:00, setting 12:30:00 stores 9000 seconds. The date is that of the simulated clock,
// so an earlier dateset survives.
void Shell::CommandClockset(const std::string& rest) {
    std::tm now = CalendarOf(HostLocalSeconds() + nClockOffset);
    if (rest.empty()) {
        PrintLine(Format("%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec));
        return;
    }
    int h = -1, m = -1, s = -1;
    char tail = 0;
    std::vector<std::string> words = Words(rest);
    if (words.size() != 2 || words[0] != "-t" ||
        std::sscanf(words[1].c_str(), "%d:%d:%d%c", &h, &m, &s, &tail) != 3 || h < 0 || h > 23 ||
        m < 0 || m > 59 || s < 0 || s > 59) {
        Error("clockset: usage clockset -t HH:MM:SS");
        return;
    }
    now.tm_hour = h;
    now.tm_min = m;
    now.tm_sec = s;
    nClockOffset = static_cast<int64_t>(timegm(&now)) - HostLocalSeconds();
    PrintLine(Format("clock %02d:%02d:%02d", h, m, s));
}

// Changes the date and keeps the time of day, because want starts as a copy of the simulated now.
// For 31-04 timegm moves on to 1 May, the day read back is 1 instead of 31, and the date is
// refused.
void Shell::CommandDateset(const std::string& rest) {
    std::tm now = CalendarOf(HostLocalSeconds() + nClockOffset);
    if (rest.empty()) {
        PrintLine(Format("%02d-%02d-%04d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900));
        return;
    }
    int d = 0, mo = 0, y = 0;
    char tail = 0;
    std::tm want = now;
    bool ok = std::sscanf(rest.c_str(), "%d-%d-%d%c", &d, &mo, &y, &tail) == 3 && y >= 1970 &&
              y <= 2099 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31;
    if (ok) {
        want.tm_mday = d;
        want.tm_mon = mo - 1;
        want.tm_year = y - 1900;
        std::tm check = CalendarOf(static_cast<int64_t>(timegm(&want)));
        ok = check.tm_mday == d; // 31-04 and 29-02 of common years roll over
    }
    if (!ok) {
        Error("dateset: usage dateset DD-MM-YYYY");
        return;
    }
    // When the date is valid, the timegm call above left its fields as they were, so the same
    // value can be converted again.
    nClockOffset = static_cast<int64_t>(timegm(&want)) - HostLocalSeconds();
    PrintLine(Format("date %02d-%02d-%04d", d, mo, y));
}

// Checks the settings and stores them as text for a later "SB /TY/" to show; the pace of the
// output does not change. "SB /TY/ 9600 8 1 N" stores "9600 8 1 n".
void Shell::CommandSb(const std::string& rest) {
    std::vector<std::string> words = Words(rest);
    if (words.empty() || (Lower(words[0]) != "/ty/" && Lower(words[0]) != "/ty")) {
        Error("SB: unknown device " + (words.empty() ? std::string() : words[0]));
        return;
    }
    if (words.size() == 1) {
        PrintLine(lineSettings);
        return;
    }
    uint32_t baud = 0, bits = 0;
    std::string parity = words.size() == 5 ? Lower(words[4]) : "";
    if (words.size() != 5 || !ParseNumber(words[1], 10, baud) || baud == 0 ||
        !ParseNumber(words[2], 10, bits) || bits < 4 || bits > 8 ||
        (words[3] != "1" && words[3] != "1.5" && words[3] != "2") ||
        (parity != "n" && parity != "o" && parity != "e")) {
        Error("SB: usage SB /TY/ baud databits stopbits parity");
        return;
    }
    lineSettings = Format("%u %u %s %s", baud, bits, words[3].c_str(), parity.c_str());
}

// This list is separate from the COMMANDS table in ExecuteCommand, so a new command needs a line
// here too.
void Shell::CommandHelp(const std::string&) {
    static const char* const LINES[] = {
        "Dir [path]                  list a directory",
        "cd [path]                   change or show the directory",
        "COPY[.task] src >dst        copy; /TYB/ is the terminal",
        "LOAD[X][.task] [AD a] /TYB/[+/TYB/...] [params]   load modules",
        "lu                          list user tasks",
        "show|T|prevent name         show, terminate, prevent a task",
        "name                        activate a task",
        "unload -a pattern           unload tasks",
        "dl addr | dm addr [count]   display memory (hex)",
        "clockset -t HH:MM:SS        set the clock",
        "dateset DD-MM-YYYY          set the date",
        "SD /TY mode [--command]     set the terminal device mode",
        "SB /TY/ baud bits stop par  set the terminal line",
    };
    for (const char* l : LINES)
        PrintLine(l);
}

} // namespace orvex
