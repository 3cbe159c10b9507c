// A windowless terminal whose engine talks to the simulated Orvex shell in-process: what the
// engine sends goes into the shell, what the shell answers comes back as received chunks,
// and time moves only when a test ticks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "orvex-sim/sim_fixture.h"
#include "platform/window.h"
#include "shell.h"
#include "target/operating_command.h"
#include "terminal/terminal.h"

namespace engine_test {

struct FixtureAccess;

struct PostedError {
    int nCode;
    int nDetail;
};

class EngineFixture : public ::testing::Test {
    friend struct FixtureAccess;

  protected:
    void SetUp() override;
    void TearDown() override;

    // A new shell session on the target folder (a port reset opens one too).
    void StartShell();
    // The link takes data again (after a test let it refuse).
    void RestoreLink();
    // Delivers what the shell has to say in chunks of at most nChunk bytes, and lets the
    // transmit path report that it has room again.
    void Deliver();
    // One engine tick, 100 ms of shell time.
    void Tick();
    // Ticks until the operation has ended; the number of ticks, or -1 when it never ends.
    int RunToEnd(int nMaxTicks = 3000);
    int FirstError() const { return errors.empty() ? 0 : errors.front().nCode; }
    // The shell's executed command lines, in order.
    std::vector<std::string> Lines() const;
    bool Restored() const;

    FileSelection Selection(const std::vector<std::string>& names) const;
    std::filesystem::path Local(const std::string& name) const { return local / name; }

    std::filesystem::path root;  // the target's file system
    std::filesystem::path local; // the PC side
    orvex::ShellConfig config;
    std::unique_ptr<orvex::Shell> shell;
    Terminal* t = nullptr;
    HWND hWnd = nullptr;
    int64_t now = 1000;
    int nChunk = RX_BUFFER_LEN;
    // Split a delivered piece that holds the receive's end text in its middle.
    bool bSplitEndText = false;
    // Show every delivered chunk through the emulation first, as the receive path does
    // (capture of the session).
    bool bEmulate = false;
    // Everything the engine sent, and whether it goes to the shell.
    std::string sent;
    bool bToShell = true;
    std::vector<PostedError> errors;
    std::vector<LPARAM> socketMessages; // lParam of every WM_TELNET_SOCKET
    int nBaudCommands = 0; // WM_COMMAND 280 posted to the window as the settings dialog
    int nResets = 0;
    bool bResetWorks = true;
};

} // namespace engine_test
