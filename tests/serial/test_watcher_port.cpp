/*
 * Runs the watcher thread against a pseudo-terminal pair and checks what reaches a window. The
 * fixture opens the slave side as the port and registers it with the watcher, while the test plays
 * the far end through the master. Posted events land in g_events only while the test thread pumps
 * messages. So each round arms WaitCommEvent, causes something on the line, pumps, and then
 * collects the outcome with GetCommEventResult.
 */
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pty_pair.h"
#include "platform/serial_port.h"
#include "platform/system.h"
#include "platform/window.h"
#include "serial/watcher.h"
#include "terminal/terminal.h"

namespace {

std::vector<LPARAM> g_events;

LRESULT RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SERIAL_EVENT) {
        g_events.push_back(lParam);
        return 0;
    }
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

// The watcher thread completes a port's pending wait and posts WM_SERIAL_EVENT to the
// window registered with the port, as the terminal window will see it.
class WatcherPortTest : public testing::Test {
  protected:
    void SetUp() override {
        // The static keeps the result for the whole process, so a later SetUp does not register
        // the same class name again.
        static bool bRegistered = RegisterWindowClass("KsWatcherPortTest", RecordingProc, 0, 0);
        ASSERT_TRUE(bRegistered);
        hWnd = CreateFrameWindow("KsWatcherPortTest", "", 0, nullptr, nullptr);
        ASSERT_NE(hWnd, nullptr);
        ASSERT_TRUE(StartWatcher());
        ASSERT_TRUE(OpenPtyPair(&pty));
        hPort = OpenCommPort(pty.szSlavePath);
        ASSERT_NE(hPort, nullptr);
        ASSERT_TRUE(SetCommMask(hPort, EV_RXCHAR | EV_TXEMPTY | EV_ERR));
        terminal.hWnd = hWnd;
        terminal.hPort = hPort;
        terminal.ovlEvent.hEvent = CreateEvent(true, false);
        ASSERT_EQ(SendThreadCommand(CTC_NEWCOM, terminal.ovlEvent.hEvent, &terminal), 2);
        g_events.clear();
    }
    void TearDown() override {
        // The watcher has to give up the port before the port and the event are closed, since it
        // waits on both until then.
        EXPECT_EQ(SendThreadCommand(CTC_DELCOM, terminal.ovlEvent.hEvent, nullptr), 2);
        EXPECT_TRUE(CloseCommPort(hPort));
        StopWatcher();
        CloseEvent(terminal.ovlEvent.hEvent);
        ClosePtyMaster(&pty);
        DestroyWindow(hWnd);
    }
    // Pumps messages until the watcher has posted one more event (or a guard time ran out).
    bool PumpUntilEvent() {
        // Counting from entry means an event recorded earlier does not satisfy this call. The
        // guard is 10000 rounds of at least 1 ms, so about ten seconds or more.
        std::size_t nBefore = g_events.size();
        for (int i = 0; i < 10000 && g_events.size() == nBefore; ++i) {
            PumpMessages(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return g_events.size() > nBefore;
    }
    HWND hWnd = nullptr;
    PtyPair pty;
    HPORT hPort = nullptr;
    Terminal terminal;
};

TEST_F(WatcherPortTest, PostsReceiveTransmitAndLossOfTheLine) {
    DWORD dwMask = 0;
    ASSERT_FALSE(WaitCommEvent(hPort, terminal.ovlEvent.hEvent, &dwMask));
    ASSERT_EQ(PtyWrite(&pty, "R", 1), 1);
    ASSERT_TRUE(PumpUntilEvent());
    EXPECT_EQ(g_events.back(), reinterpret_cast<LPARAM>(hPort));
    ASSERT_TRUE(GetCommEventResult(hPort, &dwMask));
    EXPECT_EQ(dwMask, EV_RXCHAR);
    char c;
    DWORD cb = 0;
    ASSERT_TRUE(ReadFile(hPort, &c, 1, &cb));

    // A write larger than the line holds, started while the watcher already waits: the
    // watcher moves the rest on and reports the end.
    ASSERT_FALSE(WaitCommEvent(hPort, terminal.ovlEvent.hEvent, &dwMask));
    std::string data(300000, 'T');
    DWORD cbDone = 0;
    ASSERT_FALSE(WriteFile(hPort, data.data(), static_cast<DWORD>(data.size()), &cbDone));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    std::size_t nRead = 0;
    // Reading needs its own thread because this one must pump messages, and the write cannot
    // finish until the far end drains it.
    std::thread reader([&] {
        char buf[4096];
        while (nRead < data.size() && PtyWaitReadable(&pty, 10000)) {
            long n = PtyRead(&pty, buf, sizeof buf);
            if (n < 0) break;
            nRead += static_cast<std::size_t>(n);
        }
    });
    bool bPosted = PumpUntilEvent();
    // Join before any assertion that can return: destroying a joinable std::thread ends the
    // process. It also makes nRead readable here without a lock.
    reader.join();
    ASSERT_TRUE(bPosted);
    ASSERT_TRUE(GetCommEventResult(hPort, &dwMask));
    EXPECT_EQ(dwMask, EV_TXEMPTY);
    EXPECT_TRUE(GetWriteResult(hPort, &cbDone));
    EXPECT_EQ(nRead, data.size());

    ASSERT_FALSE(WaitCommEvent(hPort, terminal.ovlEvent.hEvent, &dwMask));
    // Losing the far end still posts an event, but the wait it completes reports failure instead
    // of a mask.
    ClosePtyMaster(&pty);
    ASSERT_TRUE(PumpUntilEvent());
    EXPECT_FALSE(GetCommEventResult(hPort, &dwMask));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
}

} // namespace
