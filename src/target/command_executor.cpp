#include "target/command_executor.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>

#include "app/errors.h"
#include "app/menu_state.h"
#include "app/resources.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "target/operating_command.h"
#include "terminal/capture.h"
#include "terminal/terminal.h"

namespace {

// The Orvex menu command whose line is its argument alone ("Activate").
constexpr int CMD_SHELL_LINE = 250;
// A command file larger than this is not a command file.
constexpr long COMMAND_FILE_MAX = 1 << 20;
// The step's text in a box is cut to this length.
constexpr std::size_t BOX_TEXT_MAX = 120;

struct VerbWord {
    const char* szWord; // lower case, without "#"
    BatchVerb verb;
    bool bVariant;
};

const VerbWord kVerbs[] = {
    {"send", BatchVerb::Send, false},   {"sendo", BatchVerb::Send, true},
    {"load", BatchVerb::Load, false},   {"loadx", BatchVerb::Load, true},
    {"get", BatchVerb::Get, false},     {"proto", BatchVerb::Proto, false},
    {"protoa", BatchVerb::Proto, true}, {"protooff", BatchVerb::ProtoOff, false},
    {"wait", BatchVerb::Wait, false},   {"cd", BatchVerb::Cd, false},
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Splits at blanks; a double-quoted part may hold blanks. False for an open quote.
bool Tokenize(std::string_view s, std::vector<std::string>* pTokens) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (IsBlank(s[i])) {
            ++i;
            continue;
        }
        std::string token;
        while (i < s.size() && !IsBlank(s[i])) {
            if (s[i] != '"') {
                token += s[i++];
                continue;
            }
            std::size_t nClose = s.find('"', i + 1);
            if (nClose == std::string_view::npos) return false;
            token.append(s.substr(i + 1, nClose - i - 1));
            i = nClose + 1;
        }
        pTokens->push_back(std::move(token));
    }
    return true;
}

// The number of arguments each verb takes: at least nMin, at most nMax (-1: any).
void Arity(BatchVerb verb, int* pnMin, int* pnMax) {
    switch (verb) {
    case BatchVerb::Send:
    case BatchVerb::Load: *pnMin = 1, *pnMax = -1; return;
    case BatchVerb::ProtoOff: *pnMin = 0, *pnMax = 0; return;
    default: *pnMin = 1, *pnMax = 1; return;
    }
}

bool EndsInSlash(const std::string& s) {
    return !s.empty() && s.back() == '/';
}

// Checks the arguments of a "#" line; BatchFault::None when the step is sound.
BatchFault CheckArguments(BatchStep* pStep, std::string* pDetail) {
    int nMin, nMax;
    Arity(pStep->verb, &nMin, &nMax);
    const std::vector<std::string>& args = pStep->args;
    int n = static_cast<int>(args.size());
    for (const std::string& a : args)
        if (a.empty()) return BatchFault::MissingArgument;
    if (n < nMin) return BatchFault::MissingArgument;
    if (nMax >= 0 && n > nMax) return BatchFault::TooManyArguments;
    switch (pStep->verb) {
    case BatchVerb::Send:
    case BatchVerb::Load:
        for (std::size_t i = 1; i < args.size(); ++i)
            if (args[i].find('/') != std::string::npos) return BatchFault::PathNotFirst;
        [[fallthrough]];
    case BatchVerb::Get:
    case BatchVerb::Proto:
        if (EndsInSlash(args[0])) {
            *pDetail = args[0];
            return BatchFault::NoFileName;
        }
        return BatchFault::None;
    case BatchVerb::Wait: {
        const std::string& a = args[0];
        // Ten digits or more exceed the longest pause anyway.
        bool bNumber = a.size() < 10 && a.find_first_not_of("0123456789") == std::string::npos;
        long long nMs = 0;
        if (bNumber) std::from_chars(a.data(), a.data() + a.size(), nMs);
        if (!bNumber || nMs > BATCH_WAIT_MAX_MS) {
            *pDetail = a;
            return BatchFault::BadNumber;
        }
        pStep->nWaitMs = static_cast<int>(nMs);
        return BatchFault::None;
    }
    default: return BatchFault::None;
    }
}

// One line; false with the fault set when it is faulty. A comment or a blank line adds no
// step.
bool ParseLine(std::string_view line, int nLine, BatchParse* p) {
    std::string_view s = Trim(line);
    if (s.empty()) return true;
    BatchStep step;
    step.nLine = nLine;
    step.sText = std::string(s);
    auto fail = [&](BatchFault f, std::string sDetail = {}) {
        p->fault = f;
        p->nLine = nLine;
        p->sText = step.sText;
        p->sDetail = std::move(sDetail);
        return false;
    };
    if (s.front() == '@') {
        std::string_view command = Trim(s.substr(1));
        if (command.empty()) return fail(BatchFault::MissingArgument);
        if (command.size() > static_cast<std::size_t>(BATCH_COMMAND_MAX))
            return fail(BatchFault::TooLong);
        step.verb = BatchVerb::Shell;
        step.args.emplace_back(command);
        p->steps.push_back(std::move(step));
        return true;
    }
    std::size_t nWordEnd = 0;
    while (nWordEnd < s.size() && !IsBlank(s[nWordEnd]))
        ++nWordEnd;
    std::string_view word = s.substr(0, nWordEnd);
    if (word == "#") return true;
    const VerbWord* pVerb = nullptr;
    if (word.front() == '#') {
        std::string sLower = Lower(word.substr(1));
        for (const VerbWord& v : kVerbs)
            if (sLower == v.szWord) pVerb = &v;
    }
    if (!pVerb) return fail(BatchFault::UnknownCommand, std::string(word));
    step.verb = pVerb->verb;
    step.bVariant = pVerb->bVariant;
    if (!Tokenize(s.substr(nWordEnd), &step.args)) return fail(BatchFault::OpenQuote);
    std::string sDetail;
    BatchFault f = CheckArguments(&step, &sDetail);
    if (f != BatchFault::None) return fail(f, sDetail);
    p->steps.push_back(std::move(step));
    return true;
}

} // namespace

BatchParse ParseCommandFile(std::string_view text) {
    BatchParse p;
    int nLine = 0;
    while (!text.empty()) {
        std::size_t nEnd = text.find('\n');
        std::string_view line = text.substr(0, nEnd);
        text.remove_prefix(nEnd == std::string_view::npos ? text.size() : nEnd + 1);
        if (!ParseLine(line, ++nLine, &p)) {
            p.steps.clear();
            break;
        }
    }
    return p;
}

// ---- Running a file

enum class BatchPhase {
    Due,     // the current step starts at the next chance
    Running, // the engine runs the current step
    Ended,   // the engine has stopped; the step's outcome is looked at on the next tick
    Waiting, // #Wait counts down
    Failed,  // the file stops once the error's own box is closed
};

struct CommandFileRun {
    std::string sFile; // the command file, for the messages
    std::string sDir;  // PC directory of relative names, ending in "/"
    std::vector<BatchStep> steps;
    std::size_t nStep = 0; // the current step
    BatchPhase phase = BatchPhase::Due;
    int nWaitTicks = 0;
    int nError = 0;      // first error raised while the file runs
    std::string sReason; // why a step of the executor's own failed; empty for engine errors
    bool bAborted = false;
};

void CommandFileRunDeleter::operator()(CommandFileRun* p) const {
    delete p;
}

namespace {

// The executor's own failures have no engine code.
constexpr int BATCH_STEP_FAILED = -1;

std::string BoxText(const std::string& s) {
    return s.size() > BOX_TEXT_MAX ? s.substr(0, BOX_TEXT_MAX) + "..." : s;
}

std::string FaultText(const BatchParse& p) {
    switch (p.fault) {
    case BatchFault::UnknownCommand: return FormatLocalized(62112, BoxText(p.sDetail).c_str());
    case BatchFault::MissingArgument: return LocalizedString(62113);
    case BatchFault::TooManyArguments: return LocalizedString(62114);
    case BatchFault::OpenQuote: return LocalizedString(62115);
    case BatchFault::BadNumber: return FormatLocalized(62116, BoxText(p.sDetail).c_str());
    case BatchFault::TooLong: return FormatLocalized(62117, BATCH_COMMAND_MAX);
    case BatchFault::PathNotFirst: return LocalizedString(62118);
    case BatchFault::NoFileName: return FormatLocalized(62119, BoxText(p.sDetail).c_str());
    case BatchFault::None: break;
    }
    return {};
}

void Box(Terminal* t, const std::string& sText) {
    MessageBox(t->hWnd, sText.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
}

// Reads the file whole; false with errno's value in *pnError.
bool ReadCommandFile(const char* szPath, std::string* pText, int* pnError) {
    errno = 0;
    std::FILE* f = std::fopen(szPath, "rb");
    if (!f) {
        *pnError = errno ? errno : EIO;
        return false;
    }
    char buf[4096];
    std::size_t n = 0;
    while (pText->size() <= static_cast<std::size_t>(COMMAND_FILE_MAX) &&
           (n = std::fread(buf, 1, sizeof buf, f)) > 0)
        pText->append(buf, n);
    *pnError = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    if (*pnError == 0 && pText->size() > static_cast<std::size_t>(COMMAND_FILE_MAX))
        *pnError = EFBIG;
    return *pnError == 0;
}

std::string DirectoryOf(const std::string& sPath) {
    std::size_t n = sPath.rfind('/');
    return n == std::string::npos ? std::string("./") : sPath.substr(0, n + 1);
}

std::string NameOf(const std::string& sPath) {
    std::size_t n = sPath.rfind('/');
    return n == std::string::npos ? sPath : sPath.substr(n + 1);
}

// A name of the file as a full PC path: relative names start from the current directory.
std::string Resolve(const CommandFileRun& run, const std::string& sName) {
    return !sName.empty() && sName[0] == '/' ? sName : run.sDir + sName;
}

// The link went down under the step (a Telnet disconnect stops the engine silently).
bool LinkLost(const Terminal* t) {
    return t->bPortLost || (t->nKind == KIND_TELNET && !t->bTelnetOpen);
}

void Finish(Terminal* t) {
    t->nBatchLevel = 0;
    t->nEngineFlags &= ~ENGINE_BATCH;
    UpdateTerminalMenus(t, KsOperationRunning(t) ? MF_GRAYED : MF_ENABLED);
    t->pCommandFile.reset();
}

void FailStep(CommandFileRun& run, std::string sReason) {
    run.sReason = std::move(sReason);
    if (run.nError == 0) run.nError = BATCH_STEP_FAILED;
    run.phase = BatchPhase::Failed;
}

// The box of a failed file; the file has ended before it shows, so the modal loop's
// ticks find nothing to run and a window closed meanwhile leaves nothing behind.
void ReportFailure(Terminal* t) {
    CommandFileRun& run = *t->pCommandFile;
    const BatchStep& step = run.steps[run.nStep];
    std::string sStep = BoxText(step.sText);
    std::string sText = run.sReason.empty()
                            ? FormatLocalized(62110, run.sFile.c_str(), step.nLine, sStep.c_str())
                            : FormatLocalized(62121, run.sFile.c_str(), step.nLine, sStep.c_str(),
                                              run.sReason.c_str());
    Finish(t);
    Box(t, sText);
}

FileSelection FilesOf(Terminal* t, const CommandFileRun& run, const BatchStep& step) {
    FileSelection sel;
    std::string sFirst = Resolve(run, step.args[0]);
    sel.sDirectory = DirectoryOf(sFirst);
    sel.names.push_back(NameOf(sFirst));
    for (std::size_t i = 1; i < step.args.size(); ++i)
        sel.names.push_back(step.args[i]);
    sel.bRawSend = step.verb == BatchVerb::Send && step.bVariant;
    sel.bSendEof = t->bSendEof;
    sel.bKeepSendingOnRx = t->bKeepSendingOnRx;
    sel.bLoadX = step.verb == BatchVerb::Load && step.bVariant;
    sel.sSendDir = t->szSendDir;
    sel.sLoadAddress = t->szLoadAddress;
    sel.sLoadParas = t->szLoadParas;
    return sel;
}

// Starts the engine on the step; false while another operation holds the engine.
bool StartEngineStep(Terminal* t, CommandFileRun& run, const BatchStep& step) {
    if (KsOperationRunning(t)) return false;
    t->bAbortRequest = false;
    run.phase = BatchPhase::Running;
    if (step.verb == BatchVerb::Shell) {
        KsStartOperation(t, CMD_SHELL_LINE, nullptr, step.args[0].c_str());
        return true;
    }
    FileSelection sel = FilesOf(t, run, step);
    int nCommand = CMD_SEND;
    if (step.verb == BatchVerb::Load) nCommand = CMD_LOAD;
    if (step.verb == BatchVerb::Get) {
        nCommand = CMD_RECEIVE;
        sel.sLocalPath = Resolve(run, step.args[0]);
        sel.sFileTitle = sel.names[0];
    }
    KsStartOperation(t, nCommand, &sel, nullptr);
    return true;
}

void ChangeDirectory(CommandFileRun& run, const BatchStep& step) {
    std::filesystem::path dir =
        std::filesystem::path(Resolve(run, step.args[0])).lexically_normal();
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        FailStep(run, FormatLocalized(62122, dir.c_str()));
        return;
    }
    std::string s = dir.string();
    if (!EndsInSlash(s)) s += '/';
    run.sDir = s;
}

void StartProtocol(Terminal* t, CommandFileRun& run, const BatchStep& step) {
    // A capture already running is closed properly before the new file takes over.
    if (t->bCaptureOn) StopCapture(t);
    bool bAppend = t->bCaptureAppend;
    t->bCaptureAppend = step.bVariant;
    // StartCapture has shown the reason when it fails.
    bool bOn = StartCapture(t, Resolve(run, step.args[0]).c_str());
    t->bCaptureAppend = bAppend;
    if (!bOn) FailStep(run, {});
}

// Runs the steps from the current one until one has to wait (engine, #Wait) or fails.
void RunSteps(Terminal* t) {
    CommandFileRun& run = *t->pCommandFile;
    while (run.phase == BatchPhase::Due) {
        if (run.nStep >= run.steps.size()) return Finish(t);
        const BatchStep& step = run.steps[run.nStep];
        switch (step.verb) {
        case BatchVerb::Send:
        case BatchVerb::Load:
        case BatchVerb::Get:
        case BatchVerb::Shell:
            // A busy engine (a paste between two steps) is waited for.
            StartEngineStep(t, run, step);
            return;
        case BatchVerb::Wait:
            run.nWaitTicks = (step.nWaitMs + 99) / 100;
            if (run.nWaitTicks > 0) {
                run.phase = BatchPhase::Waiting;
                return;
            }
            break;
        case BatchVerb::Cd: ChangeDirectory(run, step); break;
        case BatchVerb::Proto: StartProtocol(t, run, step); break;
        case BatchVerb::ProtoOff:
            if (t->bCaptureOn) StopCapture(t);
            break;
        }
        if (run.phase == BatchPhase::Due) ++run.nStep;
    }
}

} // namespace

void KsExecuteCommandFile(Terminal* t, const char* szPath) {
    if (KsCommandFileRunning(t) || KsOperationRunning(t)) {
        Box(t, LocalizedString(62124));
        return;
    }
    std::string sText;
    int nError = 0;
    if (!ReadCommandFile(szPath, &sText, &nError)) {
        ErrorBox(t, nError, FormatLocalized(62120, szPath).c_str());
        return;
    }
    BatchParse p = ParseCommandFile(sText);
    if (p.fault != BatchFault::None) {
        Box(t, FormatLocalized(62111, szPath, p.nLine, BoxText(p.sText).c_str(),
                               FaultText(p).c_str()));
        return;
    }
    auto* pRun = new (std::nothrow) CommandFileRun;
    if (!pRun) {
        StringBox(t->hWnd, 61868, nullptr, MB_ICONEXCLAMATION);
        return;
    }
    t->pCommandFile.reset(pRun);
    pRun->sFile = szPath;
    pRun->sDir = DirectoryOf(szPath);
    pRun->steps = std::move(p.steps);
    t->nBatchLevel = 1;
    t->nEngineFlags |= ENGINE_BATCH;
    UpdateTerminalMenus(t, MF_GRAYED);
    RunSteps(t);
}

bool KsCommandFileRunning(const Terminal* t) {
    return t->pCommandFile != nullptr;
}

void KsCommandFileTick(Terminal* t) {
    if (!t->pCommandFile) return;
    CommandFileRun& run = *t->pCommandFile;
    if (run.bAborted) {
        if (run.phase != BatchPhase::Running) Finish(t);
        return;
    }
    if (run.phase == BatchPhase::Ended && run.nError == 0 && LinkLost(t))
        FailStep(run, LocalizedString(62123));
    if (run.nError != 0 && run.phase != BatchPhase::Running) run.phase = BatchPhase::Failed;
    switch (run.phase) {
    case BatchPhase::Running: return;
    case BatchPhase::Ended:
        ++run.nStep;
        run.phase = BatchPhase::Due;
        break;
    case BatchPhase::Waiting:
        if (--run.nWaitTicks > 0) return;
        ++run.nStep;
        run.phase = BatchPhase::Due;
        break;
    case BatchPhase::Failed:
        // The error's own box comes first.
        if (!t->bErrorPending) ReportFailure(t);
        return;
    case BatchPhase::Due: break;
    }
    RunSteps(t);
}

void KsAbortCommandFile(Terminal* t) {
    if (!t->pCommandFile) return;
    CommandFileRun& run = *t->pCommandFile;
    run.bAborted = true;
    // The engine stops a running step on its next trigger; the tick after that ends the file.
    if (run.phase != BatchPhase::Running) Finish(t);
}

void KsCommandFileOperationEnded(Terminal* t) {
    if (t->pCommandFile && t->pCommandFile->phase == BatchPhase::Running)
        t->pCommandFile->phase = BatchPhase::Ended;
}

void KsCommandFileError(Terminal* t, int nCode) {
    if (t->pCommandFile && t->pCommandFile->nError == 0) t->pCommandFile->nError = nCode;
}
