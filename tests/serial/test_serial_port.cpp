/*
 * Tests the serial port layer and its Windows style calls on a pty pair, where the port holds the
 * slave and the test acts as the device at the master. Most tests follow one cycle: arm
 * WaitCommEvent, wait for the event, fetch the mask, then read or collect the result of a write. A
 * call that cannot finish returns false with ERROR_IO_PENDING, and its buffer must stay alive and
 * unchanged until the result is fetched. Where a pty cannot show a setting or an output, the tests
 * check what the port itself has recorded. The last tests cover device enumeration.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/port_enum.h"
#include "platform/pty_pair.h"
#include "platform/serial_port.h"
#include "platform/system.h"
#include "platform/thread.h"

namespace {

// A hang guard for waits that must complete, not a timing check.
constexpr std::uint32_t WAIT_GUARD_MS = 10000;

// A pty pair as a null-modem line: the port under test holds the slave, the test the master.
class SerialPortTest : public testing::Test {
  protected:
    // The port is opened with the pty's slave path, so the pty comes first. hEvent keeps its state
    // until it is reset, hence the ResetEvent calls after each wait. hOther fills the place of a
    // second event source, as a watcher has one.
    void SetUp() override {
        ASSERT_TRUE(OpenPtyPair(&pty));
        hPort = OpenCommPort(pty.szSlavePath);
        ASSERT_NE(hPort, nullptr) << GetLastError();
        hEvent = CreateEvent(true, false);
        hOther = CreateEvent(false, false);
        ASSERT_TRUE(SetCommMask(hPort, EV_RXCHAR | EV_TXEMPTY | EV_ERR));
    }
    void TearDown() override {
        // The handle is null if opening failed or a test gave it up. The port is closed before the
        // master, and its closing must succeed even after the line has vanished.
        if (hPort) {
            EXPECT_TRUE(CloseCommPort(hPort));
        }
        ClosePtyMaster(&pty);
        CloseEvent(hEvent);
        CloseEvent(hOther);
    }
    // Arms the wait and waits for it as the watcher does; returns the event mask.
    DWORD WaitForPortEvent() {
        DWORD dwMask = 0;
        // If something is already there to report, the call completes at once, the mask is filled
        // in and there is nothing to wait for.
        if (WaitCommEvent(hPort, hEvent, &dwMask)) return dwMask;
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
        HEVENT handles[] = {hOther, hEvent};
        // The index in the array tells which event fired: 0 would be hOther, which is not set
        // here, and 1 is the port's event.
        EXPECT_EQ(WaitForAnyEvent(handles, 2, WAIT_GUARD_MS), WAIT_OBJECT_0 + 1);
        // Without the reset the event would stay set, and the next wait would return before
        // anything had happened.
        ResetEvent(hEvent);
        EXPECT_TRUE(GetCommEventResult(hPort, &dwMask)) << GetLastError();
        return dwMask;
    }
    // Waits until nBytes have come and asks for no more than are still due, so bytes of a later
    // step stay in the line. After a time-out or an error it returns the part it has, and the
    // caller's comparison fails.
    std::string ReadMaster(std::size_t nBytes) {
        std::string s;
        char buf[4096];
        while (s.size() < nBytes && PtyWaitReadable(&pty, WAIT_GUARD_MS)) {
            long n = PtyRead(&pty, buf, std::min(sizeof buf, nBytes - s.size()));
            if (n < 0) break;
            s.append(buf, static_cast<std::size_t>(n));
        }
        return s;
    }
    PtyPair pty;
    HPORT hPort = nullptr;
    HEVENT hEvent = nullptr;
    HEVENT hOther = nullptr;
};

// Bytes of a stream that does not repeat within a transmit block.
char StreamByte(std::size_t i, unsigned nSeed) {
    // The first term alone repeats every 256 bytes. The second shifts it by 7 after each 512
    // bytes: byte 0 equals the seed, byte 512 is the seed plus 7. A lost or doubled piece
    // therefore shows as a run of mismatches.
    return static_cast<char>((i * 131u + (i >> 9) * 7u + nSeed) & 0xFF);
}

TEST_F(SerialPortTest, TenMegabytesEachWayArriveExactlyAtFullSpeed) {
    constexpr std::size_t kTotal = 10u * 1024 * 1024;
    constexpr DWORD kBlock = 8192;
    // Set by the port's thread and read by both, so that a failure on the port's side also ends
    // the loop on the test's side.
    std::atomic<bool> bPortFailed{false};
    // Plain counters are enough because the main thread reads them after the join. The directions
    // use seeds 1 and 2, so an echo or mixed-up data would count as mismatches.
    std::size_t nPortReceived = 0;
    std::size_t nPortMismatch = 0;
    // The terminal's queue size: the read-ahead wraps around its buffer many times.
    ASSERT_TRUE(SetupComm(hPort, kBlock, kBlock));
    // The port's side: the overlapped discipline with one write in flight at a time.
    std::thread portSide([&] {
        std::vector<char> tx(kBlock);
        std::vector<char> rx(kBlock);
        std::size_t nSent = 0;
        // Zero means that no write is pending. While it is not zero, tx belongs to the write and
        // must not be refilled.
        DWORD cbInFlight = 0;
        auto writeNext = [&] {
            // Goes on as long as writes complete at once, and stops when one stays pending or
            // everything has been sent.
            while (!cbInFlight && nSent < kTotal) {
                DWORD cb = static_cast<DWORD>(std::min<std::size_t>(kBlock, kTotal - nSent));
                for (DWORD i = 0; i < cb; ++i)
                    tx[i] = StreamByte(nSent + i, 1);
                DWORD cbDone = 0;
                if (WriteFile(hPort, tx.data(), cb, &cbDone)) {
                    nSent += cb;
                } else if (GetLastError() == ERROR_IO_PENDING) {
                    // nSent does not advance here. The block counts as sent when GetWriteResult
                    // reports it done, so the stream position stays right for the next block.
                    cbInFlight = cb;
                } else {
                    bPortFailed = true;
                    return;
                }
            }
        };
        writeNext();
        // The pending write is part of the condition, so the thread does not end, and free tx,
        // while the port may still be reading from it.
        while (!bPortFailed && (nPortReceived < kTotal || nSent < kTotal || cbInFlight)) {
            DWORD dwMask = 0;
            if (!WaitCommEvent(hPort, hEvent, &dwMask)) {
                if (GetLastError() != ERROR_IO_PENDING ||
                    WaitForEvent(hEvent, WAIT_GUARD_MS) != WAIT_OBJECT_0) {
                    bPortFailed = true;
                    break;
                }
                // Reset before the result is fetched and the wait is armed again; an event left
                // set would turn this loop into polling.
                ResetEvent(hEvent);
                if (!GetCommEventResult(hPort, &dwMask)) {
                    bPortFailed = true;
                    break;
                }
            }
            if (dwMask & EV_RXCHAR) {
                DWORD dwErrors = 0;
                COMSTAT stat;
                DWORD cbRead = 0;
                // ClearCommError tells how much is queued, and the read asks for that much at
                // most. The second bound is the size of rx.
                if (!ClearCommError(hPort, &dwErrors, &stat) ||
                    !ReadFile(hPort, rx.data(), std::min(stat.cbInQue, kBlock), &cbRead)) {
                    bPortFailed = true;
                    break;
                }
                for (DWORD i = 0; i < cbRead; ++i)
                    if (rx[i] != StreamByte(nPortReceived + i, 2)) ++nPortMismatch;
                nPortReceived += cbRead;
            }
            if (cbInFlight) {
                DWORD cbDone = 0;
                // Asked after each wake, whatever the mask says. ERROR_IO_INCOMPLETE means the
                // write is still under way and is no failure.
                if (GetWriteResult(hPort, &cbDone)) {
                    nSent += cbInFlight;
                    cbInFlight = 0;
                } else if (GetLastError() != ERROR_IO_INCOMPLETE) {
                    bPortFailed = true;
                    break;
                }
            }
            writeNext();
        }
    });
    // The test's side through the master.
    std::vector<char> tx(65536);
    std::vector<char> rx(65536);
    std::size_t nSent = 0;
    std::size_t nReceived = 0;
    std::size_t nMismatch = 0;
    int nIdle = 0;
    // A hang guard: 1000 rounds in a row without progress, each waiting up to 10 ms, give up after
    // about ten seconds. A byte moved in either direction starts the count again.
    while (!bPortFailed && (nSent < kTotal || nReceived < kTotal) && nIdle < 1000) {
        bool bProgress = false;
        if (nSent < kTotal) {
            std::size_t cb = std::min(tx.size(), kTotal - nSent);
            // Computed afresh from nSent on each round because the pty may take a part of the
            // block, and the next block then starts in the middle of the former one.
            for (std::size_t i = 0; i < cb; ++i)
                tx[i] = StreamByte(nSent + i, 2);
            long n = PtyWrite(&pty, tx.data(), cb);
            ASSERT_GE(n, 0);
            nSent += static_cast<std::size_t>(n);
            bProgress |= n > 0;
        }
        long n = PtyRead(&pty, rx.data(), rx.size());
        ASSERT_GE(n, 0);
        for (long i = 0; i < n; ++i)
            if (rx[i] != StreamByte(nReceived + i, 1)) ++nMismatch;
        nReceived += static_cast<std::size_t>(n);
        bProgress |= n > 0;
        nIdle = bProgress ? 0 : nIdle + 1;
        if (!bProgress) PtyWaitReadable(&pty, 10);
    }
    // The counters of the port's thread may be read from here on, not before.
    portSide.join();
    EXPECT_FALSE(bPortFailed) << GetLastError();
    EXPECT_EQ(nReceived, kTotal);
    EXPECT_EQ(nMismatch, 0u);
    EXPECT_EQ(nPortReceived, kTotal);
    EXPECT_EQ(nPortMismatch, 0u);
}

TEST_F(SerialPortTest, SecondOpenIsRefusedAsBusy) {
    EXPECT_EQ(OpenCommPort(pty.szSlavePath), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    ASSERT_TRUE(CloseCommPort(hPort));
    // Stored in hPort again so that TearDown closes it. Success here shows that the exclusive
    // claim ends with the handle.
    hPort = OpenCommPort(pty.szSlavePath);
    EXPECT_NE(hPort, nullptr);
}

TEST(SerialPortOpen, ReportsWhyADeviceCannotBeAPort) {
    // /dev/null exists and can be opened, but it is no terminal, hence ENOTTY and not ENOENT.
    EXPECT_EQ(OpenCommPort("/dev/null"), nullptr);
    EXPECT_EQ(GetLastError(), ENOTTY);
    EXPECT_EQ(OpenCommPort("/nonexistent/ttyS0"), nullptr);
    EXPECT_EQ(GetLastError(), ENOENT);
    EXPECT_EQ(OpenCommPort(""), nullptr);
    EXPECT_EQ(GetLastError(), ENOENT);
}

TEST(SerialPortOpen, PortNamesMapToDevices) {
    // COMn becomes ttyS(n - 1) in either case of letters, so com12 is ttyS11. COM0, COMX and COM3A
    // are not valid numbers and are taken as device names under /dev, and a name with a slash is
    // left as it is.
    const char* const kCases[][2] = {
        {"COM1", "/dev/ttyS0"},      {"com12", "/dev/ttyS11"},
        {"ttyUSB0", "/dev/ttyUSB0"}, {"/tmp/line", "/tmp/line"},
        {"COM0", "/dev/COM0"},       {"COMX", "/dev/COMX"},
        {"COM3A", "/dev/COM3A"},     {"serial/by-id/x", "serial/by-id/x"}};
    for (const auto& c : kCases) {
        char sz[64];
        ASSERT_TRUE(PortDevicePath(c[0], sz, sizeof sz)) << c[0];
        EXPECT_STREQ(sz, c[1]);
    }
    // "/dev/ttyUSB0" needs 13 bytes with its terminator. The call must report failure and not hand
    // back a shortened path, which could name another device.
    char szSmall[8];
    EXPECT_FALSE(PortDevicePath("ttyUSB0", szSmall, sizeof szSmall));
}

TEST(SerialPortOpen, NamesTheGroupOwningTheDevice) {
    PtyPair pty;
    ASSERT_TRUE(OpenPtyPair(&pty));
    char szGroup[64] = {};
    EXPECT_TRUE(PortDeviceGroup(pty.szSlavePath, szGroup, sizeof szGroup));
    EXPECT_NE(szGroup[0], '\0');
    EXPECT_FALSE(PortDeviceGroup("/nonexistent/ttyS0", szGroup, sizeof szGroup));
    ClosePtyMaster(&pty);
}

TEST_F(SerialPortTest, OpensInRawMode) {
    PtyLineSettings s;
    // Nothing has been set since the port was opened, so raw mode and the absence of flow control
    // come from the opening itself.
    ASSERT_TRUE(GetPtyLineSettings(&pty, &s));
    EXPECT_TRUE(s.bRaw);
    EXPECT_FALSE(s.bXonOutput);
    EXPECT_FALSE(s.bXonInput);
}

// One combination of settings. bCheckParity asks for the check of received parity, which has an
// effect only together with a parity.
struct LineCase {
    DWORD dwBaud;
    BYTE nDataBits;
    BYTE nParity;
    BYTE nStopBits;
    bool bCts;
    bool bOutX;
    bool bInX;
    bool bCheckParity;
};

class LineSettingsTest : public SerialPortTest, public testing::WithParamInterface<LineCase> {};

TEST_P(LineSettingsTest, ReachTheLine) {
    const LineCase& c = GetParam();
    DCB dcb;
    // Starting from the port's own state leaves the fields that a case does not name at valid
    // values.
    ASSERT_TRUE(GetCommState(hPort, &dcb));
    dcb.BaudRate = c.dwBaud;
    dcb.ByteSize = c.nDataBits;
    dcb.Parity = c.nParity;
    dcb.StopBits = c.nStopBits;
    dcb.fOutxCtsFlow = c.bCts;
    dcb.fOutX = c.bOutX;
    dcb.fInX = c.bInX;
    dcb.fParity = c.bCheckParity;
    ASSERT_TRUE(SetCommState(hPort, &dcb)) << GetLastError();
    PtyLineSettings s;
    ASSERT_TRUE(GetPtyLineSettings(&pty, &s));
    // A pty keeps eight data bits and no parity whatever it is told; the rest it shows.
    EXPECT_EQ(s.nBaud, c.dwBaud);
    // Mark and space parity are sticky variants: mark is odd with the stick bit, space is the
    // stick bit without odd.
    EXPECT_EQ(s.bOddParity, c.nParity == ODDPARITY || c.nParity == MARKPARITY);
    EXPECT_EQ(s.bStickParity, c.nParity == MARKPARITY || c.nParity == SPACEPARITY);
    // The line knows one or two stop bits, so one and a half is passed on as two.
    EXPECT_EQ(s.bTwoStopBits, c.nStopBits != ONESTOPBIT);
    EXPECT_EQ(s.bRtsCts, c.bCts);
    EXPECT_EQ(s.bXonOutput, c.bOutX);
    EXPECT_EQ(s.bXonInput, c.bInX);
    EXPECT_EQ(s.bParityCheck, c.bCheckParity && c.nParity != NOPARITY);
    EXPECT_TRUE(s.bRaw);
    // The port must give back what was asked for. Since the pty does not keep seven data bits or a
    // parity, those values can come only from the port's own record.
    DCB back;
    ASSERT_TRUE(GetCommState(hPort, &back));
    EXPECT_EQ(back.BaudRate, c.dwBaud);
    EXPECT_EQ(back.ByteSize, c.nDataBits);
    EXPECT_EQ(back.Parity, c.nParity);
    EXPECT_EQ(back.StopBits, c.nStopBits);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineSettingsTest,
    testing::Values(LineCase{19200, 8, NOPARITY, ONESTOPBIT, false, true, true, false},
                    LineCase{9600, 7, EVENPARITY, TWOSTOPBITS, false, false, false, true},
                    LineCase{250000, 8, ODDPARITY, ONESTOPBIT, true, false, false, false},
                    LineCase{115200, 8, MARKPARITY, ONESTOPBIT, false, true, false, true},
                    LineCase{300, 6, SPACEPARITY, TWOSTOPBITS, false, false, true, false},
                    LineCase{1200, 5, NOPARITY, ONE5STOPBITS, false, false, false, false}));

TEST_F(SerialPortTest, RefusedSettingsLeaveTheLineAsItWas) {
    DCB dcb;
    ASSERT_TRUE(GetCommState(hPort, &dcb));
    dcb.BaudRate = 4800;
    ASSERT_TRUE(SetCommState(hPort, &dcb));
    // Each row spoils one thing: too few or too many data bits, an unknown parity, an unknown stop
    // bit code, one and a half stop bits with eight data bits, and a rate of 0. The first five ask
    // for 9600 while the line runs at 4800, so settings applied before the refusal would show
    // afterwards.
    struct {
        BYTE nDataBits;
        BYTE nParity;
        BYTE nStopBits;
        DWORD dwBaud;
    } const kRefused[] = {{4, NOPARITY, ONESTOPBIT, 9600},   {9, NOPARITY, ONESTOPBIT, 9600},
                          {8, 5, ONESTOPBIT, 9600},          {8, NOPARITY, 3, 9600},
                          {8, NOPARITY, ONE5STOPBITS, 9600}, {8, NOPARITY, ONESTOPBIT, 0}};
    for (const auto& c : kRefused) {
        DCB bad = dcb;
        bad.ByteSize = c.nDataBits;
        bad.Parity = c.nParity;
        bad.StopBits = c.nStopBits;
        bad.BaudRate = c.dwBaud;
        EXPECT_FALSE(SetCommState(hPort, &bad));
        EXPECT_EQ(GetLastError(), EINVAL);
    }
    PtyLineSettings s;
    ASSERT_TRUE(GetPtyLineSettings(&pty, &s));
    EXPECT_EQ(s.nBaud, 4800u);
    EXPECT_FALSE(s.bTwoStopBits);
    DCB back;
    ASSERT_TRUE(GetCommState(hPort, &back));
    EXPECT_EQ(back.BaudRate, 4800u);
}

TEST_F(SerialPortTest, ReceivedCharacterWakesTheWait) {
    DWORD dwMask = 0;
    ASSERT_FALSE(WaitCommEvent(hPort, hEvent, &dwMask));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    HEVENT handles[] = {hOther, hEvent};
    // Armed with nothing to report: the wait stays pending.
    EXPECT_EQ(WaitForAnyEvent(handles, 2, 50), WAIT_TIMEOUT);
    EXPECT_FALSE(GetCommEventResult(hPort, &dwMask));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    ASSERT_EQ(PtyWrite(&pty, "hello", 5), 5);
    EXPECT_EQ(WaitForAnyEvent(handles, 2, WAIT_GUARD_MS), WAIT_OBJECT_0 + 1);
    ASSERT_TRUE(GetCommEventResult(hPort, &dwMask));
    EXPECT_EQ(dwMask, EV_RXCHAR);
    // Starts at 1 to show that the call overwrites it with 0 when there was no error.
    DWORD dwErrors = 1;
    COMSTAT stat;
    ASSERT_TRUE(ClearCommError(hPort, &dwErrors, &stat));
    EXPECT_EQ(dwErrors, 0u);
    char buf[16];
    DWORD cbRead = 0;
    ASSERT_TRUE(ReadFile(hPort, buf, sizeof buf, &cbRead));
    // A read may return before all five bytes have been queued, so what came is compared with an
    // equally long start of the word.
    EXPECT_EQ(std::string(buf, cbRead), std::string("hello").substr(0, cbRead));
}

TEST_F(SerialPortTest, QueuedBytesCompleteTheWaitAtOnce) {
    ASSERT_EQ(PtyWrite(&pty, "abc", 3), 3);
    EXPECT_EQ(WaitForPortEvent(), EV_RXCHAR);
    DWORD dwMask = 0;
    // The bytes have not been read yet, so the second wait has something to report and returns
    // true without becoming pending.
    EXPECT_TRUE(WaitCommEvent(hPort, hEvent, &dwMask));
    EXPECT_EQ(dwMask, EV_RXCHAR);
    COMSTAT stat;
    ASSERT_TRUE(ClearCommError(hPort, nullptr, &stat));
    EXPECT_GT(stat.cbInQue, 0u);
}

TEST_F(SerialPortTest, TransmitEmptyWakesTheWaitWhenTheLastByteIsOut) {
    // More than the line holds, so that the write stays pending until the test reads.
    std::string data(300000, 'x');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = StreamByte(i, 3);
    DWORD cbDone = 0;
    ASSERT_FALSE(WriteFile(hPort, data.data(), static_cast<DWORD>(data.size()), &cbDone));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    // A pending write may already have passed a part to the driver, and cbDone tells how much. The
    // count of queued output below is measured against it.
    EXPECT_LT(cbDone, data.size());
    COMSTAT stat;
    ASSERT_TRUE(ClearCommError(hPort, nullptr, &stat));
    // What the pending write still holds counts as queued (the driver may take more meanwhile).
    EXPECT_GT(stat.cbOutQue, 0u);
    EXPECT_LE(stat.cbOutQue, data.size() - cbDone);
    // One write may be in flight at a time. The refusal must not disturb the one that is pending,
    // which the full count at the end confirms.
    EXPECT_FALSE(WriteFile(hPort, "y", 1, &cbDone));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);

    DWORD dwMask = 0;
    ASSERT_FALSE(WaitCommEvent(hPort, hEvent, &dwMask));
    HEVENT handles[] = {hOther, hEvent};
    // Nobody is reading yet, so the write cannot finish and the event must not be set.
    EXPECT_EQ(WaitForAnyEvent(handles, 2, 50), WAIT_TIMEOUT);
    std::string received;
    // A thread of its own, because the line empties only while the master is read, and the main
    // thread is waiting for the event that follows from it.
    std::thread reader([&] { received = ReadMaster(data.size()); });
    EXPECT_EQ(WaitForAnyEvent(handles, 2, WAIT_GUARD_MS), WAIT_OBJECT_0 + 1);
    ASSERT_TRUE(GetCommEventResult(hPort, &dwMask));
    EXPECT_EQ(dwMask, EV_TXEMPTY);
    ASSERT_TRUE(GetWriteResult(hPort, &cbDone));
    EXPECT_EQ(cbDone, data.size());
    // The join comes before the comparison because the thread fills the string until it ends.
    reader.join();
    EXPECT_TRUE(received == data);
    // Reported once: the next wait stays pending.
    ResetEvent(hEvent);
    ASSERT_FALSE(WaitCommEvent(hPort, hEvent, &dwMask));
    EXPECT_EQ(WaitForAnyEvent(handles, 2, 50), WAIT_TIMEOUT);
}

TEST_F(SerialPortTest, ChangingTheMaskCancelsThePendingWait) {
    DWORD dwMask = 0;
    ASSERT_FALSE(WaitCommEvent(hPort, hEvent, &dwMask));
    // An empty mask ends the wait that is pending, so the byte written next has nobody to wake.
    ASSERT_TRUE(SetCommMask(hPort, 0));
    ASSERT_EQ(PtyWrite(&pty, "z", 1), 1);
    HEVENT handles[] = {hOther, hEvent};
    // The cancelled wait has a result, an empty mask, but its event is not set. A thread waiting
    // on the event is thus not woken by a change of the mask.
    EXPECT_EQ(WaitForAnyEvent(handles, 2, 50), WAIT_TIMEOUT);
    EXPECT_TRUE(GetCommEventResult(hPort, &dwMask));
    EXPECT_EQ(dwMask, 0u);
}

TEST_F(SerialPortTest, VanishedLineAbortsThePendingWait) {
    DWORD dwMask = 0;
    ASSERT_FALSE(WaitCommEvent(hPort, hEvent, &dwMask));
    ClosePtyMaster(&pty);
    HEVENT handles[] = {hOther, hEvent};
    // The loss sets the event like a completed wait. The failure comes out when the result is
    // fetched, so whoever waits has to check that call and not just the wake.
    EXPECT_EQ(WaitForAnyEvent(handles, 2, WAIT_GUARD_MS), WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(GetCommEventResult(hPort, &dwMask));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    char buf[4];
    DWORD cb = 0;
    EXPECT_FALSE(ReadFile(hPort, buf, sizeof buf, &cb));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_FALSE(WriteFile(hPort, "a", 1, &cb));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    // A new wait on the lost port completes at once, aborted.
    ResetEvent(hEvent);
    // Sets the event again in the same way, so a loop that arms, waits and fetches learns of the
    // loss without a special case and does not hang.
    EXPECT_FALSE(WaitCommEvent(hPort, hEvent, &dwMask));
    EXPECT_EQ(WaitForAnyEvent(handles, 2, WAIT_GUARD_MS), WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(GetCommEventResult(hPort, &dwMask));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
}

TEST_F(SerialPortTest, VanishedLineAbortsThePendingWrite) {
    std::string data(300000, 'w');
    DWORD cbDone = 0;
    ASSERT_FALSE(WriteFile(hPort, data.data(), static_cast<DWORD>(data.size()), &cbDone));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    DWORD dwMask = 0;
    // The write has no event of its own. The loss of the line wakes the waiting side through the
    // armed wait, and the result of the write is asked for after that.
    ASSERT_FALSE(WaitCommEvent(hPort, hEvent, &dwMask));
    ClosePtyMaster(&pty);
    HEVENT handles[] = {hOther, hEvent};
    EXPECT_EQ(WaitForAnyEvent(handles, 2, WAIT_GUARD_MS), WAIT_OBJECT_0 + 1);
    EXPECT_FALSE(GetWriteResult(hPort, &cbDone));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
}

TEST_F(SerialPortTest, PurgeAbortsThePendingWrite) {
    std::string data(300000, 'p');
    DWORD cbDone = 0;
    ASSERT_FALSE(WriteFile(hPort, data.data(), static_cast<DWORD>(data.size()), &cbDone));
    // Ends the write without waiting for the line. Asking for its result afterwards reports the
    // abort and leaves the port free for the next write, as the last check shows.
    ASSERT_TRUE(PurgeComm(hPort, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    EXPECT_FALSE(GetWriteResult(hPort, &cbDone));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    COMSTAT stat;
    ASSERT_TRUE(ClearCommError(hPort, nullptr, &stat));
    EXPECT_EQ(stat.cbOutQue, 0u);
    EXPECT_TRUE(WriteFile(hPort, "ok", 2, &cbDone));
}

TEST_F(SerialPortTest, XonReleasesOutputHeldByAReceivedXoff) {
    DCB dcb;
    ASSERT_TRUE(GetCommState(hPort, &dcb));
    // Output obeys a received XOFF only with this switched on; the port opens without it.
    dcb.fOutX = 1;
    ASSERT_TRUE(SetCommState(hPort, &dcb));
    // XOFF, then a byte: once the byte is queued, the XOFF before it has been seen.
    ASSERT_EQ(PtyWrite(&pty, "\x13!", 2), 2);
    ASSERT_EQ(WaitForPortEvent(), EV_RXCHAR);
    char c = 0;
    DWORD cb = 0;
    ASSERT_TRUE(ReadFile(hPort, &c, 1, &cb));
    EXPECT_EQ(c, '!');
    // The line has room, so these four bytes are held by the XOFF alone and all of them count as
    // queued.
    EXPECT_FALSE(WriteFile(hPort, "held", 4, &cb));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    COMSTAT stat;
    ASSERT_TRUE(ClearCommError(hPort, nullptr, &stat));
    EXPECT_EQ(stat.cbOutQue, 4u);
    // Lets the output go on as if the far end had sent XON, which it does not do here.
    ASSERT_TRUE(EscapeCommFunction(hPort, SETXON));
    EXPECT_EQ(WaitForPortEvent(), EV_TXEMPTY);
    EXPECT_EQ(ReadMaster(4), "held");
}

TEST_F(SerialPortTest, NulBytesAreDroppedOnlyWhenAsked) {
    DCB dcb;
    ASSERT_TRUE(GetCommState(hPort, &dcb));
    // The length is given because a NUL in the literal would end a measured string.
    ASSERT_EQ(PtyWrite(&pty, "a\0b", 3), 3);
    ASSERT_EQ(WaitForPortEvent(), EV_RXCHAR);
    char buf[8];
    DWORD cb = 0;
    ASSERT_TRUE(ReadFile(hPort, buf, sizeof buf, &cb));
    EXPECT_EQ(std::string(buf, cb), std::string("a\0b", 3));
    dcb.fNull = 1;
    ASSERT_TRUE(SetCommState(hPort, &dcb));
    ASSERT_EQ(PtyWrite(&pty, "\0c\0d\0", 5), 5);
    std::string got;
    // The two remaining bytes may arrive in separate pieces, so reading goes on until both are
    // there. Letting a NUL through would make the text differ from "cd".
    while (got.size() < 2) {
        ASSERT_EQ(WaitForPortEvent(), EV_RXCHAR);
        ASSERT_TRUE(ReadFile(hPort, buf, sizeof buf, &cb));
        got.append(buf, cb);
    }
    EXPECT_EQ(got, "cd");
}

TEST_F(SerialPortTest, OutputsAreRecordedWhereThePtyCannotShowThem) {
    CommOutputState out;
    ASSERT_TRUE(EscapeCommFunction(hPort, SETBREAK));
    ASSERT_TRUE(GetCommOutputState(hPort, &out));
    EXPECT_TRUE(out.bBreak);
    ASSERT_TRUE(EscapeCommFunction(hPort, CLRBREAK));
    ASSERT_TRUE(EscapeCommFunction(hPort, SETXON));
    // Sent twice to show that each request is counted, even when nothing is being held.
    ASSERT_TRUE(EscapeCommFunction(hPort, SETXON));
    // A pty has no modem lines: the driver says so, the request is kept.
    EXPECT_FALSE(EscapeCommFunction(hPort, CLRDTR));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    ASSERT_TRUE(GetCommOutputState(hPort, &out));
    EXPECT_FALSE(out.bBreak);
    EXPECT_FALSE(out.bDtr);
    EXPECT_TRUE(out.bRts);
    EXPECT_EQ(out.nXonReleases, 2);
    DWORD dwStatus = 0;
    EXPECT_FALSE(GetCommModemStatus(hPort, &dwStatus));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    // A function code that does not exist is refused.
    EXPECT_FALSE(EscapeCommFunction(hPort, 77));
}

TEST_F(SerialPortTest, DtrAndRtsFollowTheSettings) {
    DCB dcb;
    ASSERT_TRUE(GetCommState(hPort, &dcb));
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    ASSERT_TRUE(SetCommState(hPort, &dcb));
    CommOutputState out;
    ASSERT_TRUE(GetCommOutputState(hPort, &out));
    EXPECT_FALSE(out.bDtr);
    EXPECT_FALSE(out.bRts);
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    // With handshake the driver moves RTS by itself, so the flow control flag of the line is
    // checked and not the recorded state of RTS.
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    ASSERT_TRUE(SetCommState(hPort, &dcb));
    ASSERT_TRUE(GetCommOutputState(hPort, &out));
    EXPECT_TRUE(out.bDtr);
    PtyLineSettings s;
    ASSERT_TRUE(GetPtyLineSettings(&pty, &s));
    EXPECT_TRUE(s.bRtsCts);
}

TEST_F(SerialPortTest, TimeoutsAndQueueSizesAreKept) {
    COMMTIMEOUTS t;
    t.ReadIntervalTimeout = 5;
    t.WriteTotalTimeoutConstant = 7;
    ASSERT_TRUE(SetCommTimeouts(hPort, &t));
    COMMTIMEOUTS back;
    ASSERT_TRUE(GetCommTimeouts(hPort, &back));
    EXPECT_EQ(back.ReadIntervalTimeout, 5u);
    EXPECT_EQ(back.WriteTotalTimeoutConstant, 7u);
    EXPECT_TRUE(SetupComm(hPort, 8192, 8192));
}

// The port's input queue takes what several tty reads give (a tty hands over at most 4 KiB
// at a time), up to the SetupComm size and no further; a purge drops it with what the tty
// still holds.
// A thread waits on the port as the watcher does, so the queue fills ahead of the reads:
// reads of odd sizes get the stream in order across the ring's edge, while the reader
// parks on a full queue and is woken again, and when a read finds the queue empty.
TEST_F(SerialPortTest, ReadAheadKeepsTheStreamInOrder) {
    // The stream is 512 times the size of the queue, so the ring's edge is passed again and again.
    constexpr DWORD kQueue = 8192;
    constexpr std::size_t kTotal = 4u * 1024 * 1024;
    ASSERT_TRUE(SetupComm(hPort, kQueue, kQueue));
    // Nothing is sent, so the wait never completes and only reads ahead.
    ASSERT_TRUE(SetCommMask(hPort, EV_TXEMPTY));
    DWORD dwMask = 0;
    ASSERT_FALSE(WaitCommEvent(hPort, hEvent, &dwMask));
    // Waits until hOther is set at the end of the test. Its limit of 60 seconds is longer than the
    // 30 seconds the reading below may take, so it does not stop early.
    std::thread watcher([this] {
        HEVENT handles[] = {hOther, hEvent};
        WaitForAnyEvent(handles, 2, 60000);
    });
    // Refused writes in a row: the tty is full, so the reader has parked on a full queue.
    std::atomic<int> nRefused{0};
    std::atomic<bool> bWritten{false};
    std::thread writer([&] {
        std::vector<char> block(65536);
        for (std::size_t nDone = 0; nDone < kTotal;) {
            std::size_t n = std::min(block.size(), kTotal - nDone);
            for (std::size_t i = 0; i < n; ++i)
                block[i] = StreamByte(nDone + i, 9);
            for (std::size_t nSent = 0; nSent < n;) {
                long k = PtyWrite(&pty, block.data() + nSent, n - nSent);
                if (k < 0) break;
                // Counts refusals in a row and falls back to 0 as soon as a byte is taken. Only
                // this thread changes it, so reading it and then storing it loses nothing.
                nRefused = k == 0 ? nRefused + 1 : 0;
                if (k == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
                nSent += static_cast<std::size_t>(k);
            }
            nDone += n;
        }
        bWritten = true;
    });
    // Sizes from one byte to a whole queue; their sum, 34552, is no multiple of 8192, so reads
    // begin at shifting places in the ring.
    static const DWORD kSizes[] = {1, 8192, 100, 4095, 8192, 777, 3, 8192, 5000};
    std::vector<char> buf(kQueue);
    std::size_t nGot = 0, nMismatch = 0;
    auto tGuard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; nGot < kTotal && std::chrono::steady_clock::now() < tGuard; ++i) {
        COMSTAT stat{};
        ASSERT_TRUE(ClearCommError(hPort, nullptr, &stat));
        ASSERT_LE(stat.cbInQue, kQueue);
        // Now and then the main thread falls behind until the queue is full.
        while (i % 50 == 0 && nRefused < 5 && !bWritten &&
               std::chrono::steady_clock::now() < tGuard)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DWORD cbRead = 0;
        ASSERT_TRUE(ReadFile(hPort, buf.data(), kSizes[i % std::size(kSizes)], &cbRead));
        for (DWORD k = 0; k < cbRead; ++k)
            nMismatch += buf[k] != StreamByte(nGot + k, 9);
        nGot += cbRead;
        // An empty queue is no error: the read succeeds with 0 bytes, and a short pause lets the
        // writer catch up.
        if (cbRead == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Releases the waiting thread before it is joined; otherwise the join would last until that
    // thread's time limit.
    SetEvent(hOther);
    watcher.join();
    writer.join();
    EXPECT_EQ(nGot, kTotal);
    EXPECT_EQ(nMismatch, 0u);
}

TEST_F(SerialPortTest, InputQueueHoldsTheSetupCommSizeUntilPurged) {
    constexpr DWORD kQueue = 8192;
    ASSERT_TRUE(SetupComm(hPort, kQueue, kQueue));
    // Goes on after a partial or refused write, since the tty takes less at once than the tests
    // send. True means that every byte went into the line, not that the port has queued it.
    auto WriteAll = [this](const std::string& s) {
        std::size_t nDone = 0;
        for (int i = 0; i < 100000 && nDone < s.size(); ++i) {
            long n = PtyWrite(&pty, s.data() + nDone, s.size() - nDone);
            if (n < 0) break;
            if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            nDone += static_cast<std::size_t>(n);
        }
        return nDone == s.size();
    };
    // The count once the queue reports nWant bytes, or the last one when the guard ran out.
    auto WaitForQueued = [this](DWORD nWant) {
        COMSTAT stat{};
        for (int i = 0; i < 10000 && stat.cbInQue < nWant; ++i) {
            // DWORD{0} gives both returns one type, which the deduced return type of the lambda
            // needs. A failed call thus looks like an empty queue and fails the comparison at the
            // caller.
            if (!ClearCommError(hPort, nullptr, &stat)) return DWORD{0};
            if (stat.cbInQue < nWant) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return stat.cbInQue;
    };
    // 9192 bytes: 8192 fill the queue and 1000 have to stay in the tty.
    std::string sData(kQueue + 1000, '\0');
    for (std::size_t i = 0; i < sData.size(); ++i)
        sData[i] = StreamByte(i, 5);

    ASSERT_TRUE(WriteAll(sData.substr(0, kQueue)));
    ASSERT_EQ(WaitForQueued(kQueue), kQueue);
    // More than the queue takes: the rest stays in the tty and is not counted.
    ASSERT_TRUE(WriteAll(sData.substr(kQueue)));
    // Looks twenty times over some 20 ms, so a queue that grows past its size a little later would
    // be caught too.
    for (int i = 0; i < 20; ++i) {
        COMSTAT stat;
        ASSERT_TRUE(ClearCommError(hPort, nullptr, &stat));
        ASSERT_EQ(stat.cbInQue, kQueue);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Twice the size of the queue, so that a read of 8192 bytes shows the limit of the queue and
    // not that of the buffer.
    std::vector<char> buf(2 * kQueue);
    DWORD cbRead = 0;
    ASSERT_TRUE(ReadFile(hPort, buf.data(), static_cast<DWORD>(buf.size()), &cbRead));
    ASSERT_EQ(cbRead, kQueue);
    EXPECT_TRUE(std::string(buf.data(), cbRead) == sData.substr(0, kQueue));
    std::string sRest;
    // Reading has made room, and the 1000 bytes left in the tty may follow in several parts. They
    // must continue the stream where the first read ended.
    for (int i = 0; i < 10000 && sRest.size() < 1000; ++i) {
        WaitForQueued(1);
        ASSERT_TRUE(ReadFile(hPort, buf.data(), static_cast<DWORD>(buf.size()), &cbRead));
        sRest.append(buf.data(), cbRead);
    }
    EXPECT_TRUE(sRest == sData.substr(kQueue)) << sRest.size();

    // A purge with the queue full and the tty holding more: nothing of either is read after.
    ASSERT_TRUE(WriteAll(sData));
    ASSERT_EQ(WaitForQueued(kQueue), kQueue);
    ASSERT_TRUE(PurgeComm(hPort, PURGE_RXCLEAR));
    COMSTAT stat;
    ASSERT_TRUE(ClearCommError(hPort, nullptr, &stat));
    EXPECT_EQ(stat.cbInQue, 0u);
    // A single new byte after the purge: if it is the first and only one read, nothing from the
    // queue or the tty has survived.
    ASSERT_TRUE(WriteAll("z"));
    ASSERT_EQ(WaitForPortEvent(), EV_RXCHAR);
    ASSERT_TRUE(ReadFile(hPort, buf.data(), static_cast<DWORD>(buf.size()), &cbRead));
    EXPECT_EQ(cbRead, 1u);
    EXPECT_EQ(buf[0], 'z');
}

TEST(PortEnumeration, PtySlavesAreSerialDevicesAndOtherFilesAreNot) {
    PtyPair pty;
    ASSERT_TRUE(OpenPtyPair(&pty));
    EXPECT_TRUE(IsSerialPortDevice(pty.szSlavePath));
    EXPECT_FALSE(IsSerialPortDevice("/dev/null"));
    EXPECT_FALSE(IsSerialPortDevice("/nonexistent/ttyS0"));
    ClosePtyMaster(&pty);
    std::vector<std::string> names;
    EXPECT_TRUE(EnumerateSerialPorts(&names));
    // The list is empty on a machine without serial ports, and the loop then checks nothing. The
    // names ruled out belong to the console and the pty system, which are terminals but no serial
    // lines.
    for (const std::string& name : names) {
        EXPECT_NE(name, "tty0");
        EXPECT_NE(name, "console");
        EXPECT_NE(name, "ptmx");
        EXPECT_TRUE(IsSerialPortDevice(name.c_str())) << name;
    }
}

TEST(PortEnumeration, MonitorStartsAndStops) {
    HPORTMONITOR hMonitor = StartPortMonitor(nullptr);
    // A system without udev, such as many containers, cannot start the monitor. The test is
    // skipped there, with the error shown, and does not fail.
    if (!hMonitor) GTEST_SKIP() << "no udev monitor here: " << GetLastError();
    StopPortMonitor(hMonitor);
}

} // namespace
