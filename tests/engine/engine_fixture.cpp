/*
 * Runs an engine against the simulated shell in one process, with a hidden window that only
 * collects posted messages. Bytes from the engine reach OnSend and go straight into the shell.
 * Deliver takes the shell's output, copies it into the terminal's receive buffer and calls the
 * engine, which may send again, so it loops until the shell is silent. Tick moves the shared clock
 * around one engine tick. The callbacks find the test through g_pFixture, so SetUp sets it first.
 */
#include "engine_fixture.h"

#include "emulation/emulation.h"
#include "platform/msgbox.h"
#include "target/error_codes.h"

namespace engine_test {

namespace {

// The hooks and the window procedure get no pointer to the test, so they look it up here. It is
// null outside SetUp and TearDown, and each hook checks for that.
EngineFixture* g_pFixture = nullptr;

// A stand-in for the terminal window: it records the reports and closes each at once.
LRESULT EngineTestProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

} // namespace

struct FixtureAccess {
    static void OnError(int nCode, int nDetail) {
        if (!g_pFixture) return;
        g_pFixture->errors.push_back({nCode, nDetail});
        g_pFixture->t->bErrorPending = false;
    }
    static void OnBaudCommand() {
        if (g_pFixture) ++g_pFixture->nBaudCommands;
    }
    static void OnSocket(LPARAM lParam) {
        if (g_pFixture) g_pFixture->socketMessages.push_back(lParam);
    }
    static void OnSend(Terminal*, const char* p, int n) {
        if (!g_pFixture) return;
        g_pFixture->sent.append(p, static_cast<std::size_t>(n));
        if (g_pFixture->bToShell && g_pFixture->shell)
            g_pFixture->shell->Input(std::string_view(p, static_cast<std::size_t>(n)),
                                     g_pFixture->now);
        // A line held by XOFF takes nothing more: one slot stays on the line, the other
        // fills up, until the link is reset.
        if (g_pFixture->shell && g_pFixture->shell->ReadingPaused()) {
            g_pFixture->t->nTxState = 1;
            g_pFixture->t->nTxLen2 = TX_BUFFER_LEN;
        }
    }
    // The attempt is counted even when the test refuses it. The new shell comes before the link is
    // opened: with the paused shell still in place, the next send would fill both transmit slots
    // again.
    static int OnReset(Terminal*) {
        if (!g_pFixture) return 0;
        ++g_pFixture->nResets;
        if (!g_pFixture->bResetWorks) return 0;
        g_pFixture->StartShell();
        g_pFixture->RestoreLink();
        return 1;
    }
};

namespace {

LRESULT EngineTestProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_TELNET_SOCKET) {
        FixtureAccess::OnSocket(lParam);
        return 0;
    }
    if (uMsg == WM_COMMAND && wParam == CMD_SET_TARGET_BAUD) {
        FixtureAccess::OnBaudCommand();
        return 0;
    }
    if (uMsg == WM_TERM_ERROR) {
        FixtureAccess::OnError(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

} // namespace

void EngineFixture::SetUp() {
    g_pFixture = this;
    root = orvex_test::MakeScratchFolder();
    local = orvex_test::MakeScratchFolder();
    std::filesystem::create_directories(root / "H0" / "SRC");
    config.root = root.string();
    StartShell();
    if (!IsClassRegistered("KsEngineTest"))
        RegisterWindowClass("KsEngineTest", EngineTestProc, 0, 0);
    hWnd = CreateFrameWindow("KsEngineTest", "engine test", 0, nullptr, nullptr);
    t = AllocTerminal(nullptr);
    ASSERT_NE(t, nullptr);
    t->hWnd = hWnd;
    // Seven bytes include the terminating zero. The fixed tag lets tests compare whole names such
    // as Cp3702a3 and Ld3702a3.
    std::memcpy(t->szTag, "3702a3", 7);
    t->pfnDataSink = FixtureAccess::OnSend;
    engineLinkOps.pfnResetPort = FixtureAccess::OnReset;
    engineLinkOps.pfnReleaseXoff = nullptr;
}

void EngineFixture::TearDown() {
    // Taking the hooks away first keeps StopOperating from reaching OnReset and building another
    // shell during the teardown.
    engineLinkOps = EngineLinkOps{};
    if (t) {
        StopOperating(t);
        t->hWnd = nullptr;
        FreeTerminal(t);
    }
    DestroyWindow(hWnd);
    PumpMessages();
    shell.reset();
    g_pFixture = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::remove_all(local, ec);
}

void EngineFixture::StartShell() {
    shell = std::make_unique<orvex::Shell>(config);
}

void EngineFixture::RestoreLink() {
    t->pfnDataSink = FixtureAccess::OnSend;
    t->nTxState = 0;
    t->nTxLen2 = 0;
}

void EngineFixture::Deliver() {
    // The bound stops a shell and an engine that answer each other without end.
    for (int nRound = 0; nRound < 100000; ++nRound) {
        std::string s = shell->Output(now);
        if (s.empty()) break;
        std::size_t nSplit = std::string::npos;
        if (bSplitEndText) {
            // The cut falls seven characters into the end text: one chunk ends with "Cp3702a", the
            // next starts with "3: (TERMI". Without a match nSplit stays npos and no chunk is
            // shortened.
            std::size_t n = s.find(std::string("Cp") + t->szTag + ": (TERMI");
            if (n != std::string::npos) nSplit = n + 7;
        }
        std::size_t i = 0;
        while (i < s.size()) {
            std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(nChunk), s.size() - i);
            if (i < nSplit && i + n > nSplit) n = nSplit - i;
            std::memcpy(t->pRxBuffer.get(), s.data() + i, n);
            t->nRxLen = static_cast<int>(n);
            if (bEmulate) KsEmulate(t, t->nRxLen);
            KsEngineChunk(t);
            i += n;
        }
        t->nRxLen = 0;
        KsEngineTransmitDone(t);
    }
    KsEngineTransmitDone(t);
    PumpMessages();
}

void EngineFixture::Tick() {
    now += 100;
    // Output that falls due in these 100 ms is handed over before the engine counts the tick; the
    // second delivery brings the answers to what the tick sent.
    Deliver();
    KsEngineTick(t);
    Deliver();
}

int EngineFixture::RunToEnd(int nMaxTicks) {
    Deliver();
    for (int n = 0; n < nMaxTicks; ++n) {
        if (!KsOperationRunning(t)) return n;
        Tick();
    }
    // An operation that ends in the very last tick still returns nMaxTicks, not -1.
    return KsOperationRunning(t) ? -1 : nMaxTicks;
}

std::vector<std::string> EngineFixture::Lines() const {
    return {shell->ExecutedLines().begin(), shell->ExecutedLines().end()};
}

bool EngineFixture::Restored() const {
    std::vector<std::string> lines = Lines();
    return !lines.empty() && lines.back() == "SD /TY 33";
}

FileSelection EngineFixture::Selection(const std::vector<std::string>& names) const {
    FileSelection sel;
    sel.sDirectory = local.string() + "/";
    sel.names = names;
    return sel;
}

} // namespace engine_test
