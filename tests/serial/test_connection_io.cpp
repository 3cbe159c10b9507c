/*
 * Runs whole terminal windows against pseudo terminals, with the test holding the master as the
 * far end of the line. Bytes written to the master travel through the port and the receive path
 * into the tap, which gathers them in g_sReceived; bytes handed to KsSendData or produced by a
 * command are read back from the master. Opening, receiving and draining go on while messages are
 * pumped, so a test waits with PumpUntil before it checks a result. Message boxes are caught in a
 * list instead of being shown, and an empty list at the end is itself a check. The port menu test
 * at the end needs no line and works on a menu alone.
 */
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/settings.h"
#include "app/timers.h"
#include "platform/dialog.h"
#include "platform/dialog_lamp.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/pty_pair.h"
#include "platform/serial_port.h"
#include "platform/system.h"
#include "platform/window.h"
#include "serial/port_menu.h"
#include "serial/receive.h"
#include "serial/transmit.h"
#include "serial/watcher.h"
#include "support/test_frame.h"
#include "target/error_codes.h"
#include "terminal/screen_ring.h"
#include "terminal/terminal.h"
#include "terminal/terminal_window.h"

namespace {

// Global because Collect has no argument through which it could reach the fixture. SetUp empties
// it, so bytes of an earlier test do not count.
std::string g_sReceived;

// Appends by length and not up to a terminator, so NUL bytes in the stream are kept. The terminal
// is ignored: with two of them receiving, their bytes would mix in the one string.
void Collect(Terminal*, const char* pData, int nLen) {
    g_sReceived.append(pData, static_cast<std::size_t>(nLen));
}

// Bytes of every value in an order that does not repeat within a slot.
std::string Pattern(std::size_t nLen, unsigned nSeed) {
    // The same length and seed give the same bytes again, so a failing comparison can be repeated.
    // Tests use different seeds for different data, which makes swapped directions or blocks show
    // up.
    std::string s(nLen, '\0');
    for (std::size_t i = 0; i < nLen; ++i) {
        // Unsigned arithmetic wraps on overflow, which this generator relies on. Bits 16 to 23 are
        // used because the lowest bits of such a generator repeat after a few steps. With seed 1
        // the first state is 1103527590, shifted right by 16 it is 16838, and its low byte 0xC6 is
        // the first character.
        nSeed = nSeed * 1103515245u + 12345u;
        s[i] = static_cast<char>(nSeed >> 16);
    }
    return s;
}

// A frame with terminal windows whose ports are pty slaves, named through section "Ports"
// of the test's own settings file; the test holds the masters (the far end of the line).
class SerialTerminal : public ::testing::Test {
  protected:
    // The steps depend on each other: the pty must exist before the settings file can name its
    // slave, and the file must be written before the frame is created. The message box hook goes
    // in early, so a box raised during start-up is caught as well.
    void SetUp() override {
        ASSERT_TRUE(RegisterKestrelClasses());
        // Answers IDOK at once, so no test stops at a box waiting for a click.
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
        wLanguage = LANG_ENGLISH_ID;
        // Process id and test name together keep test processes running side by side from sharing
        // a settings file.
        dir = std::filesystem::temp_directory_path() /
              ("kestrel-conn-" + std::to_string(GetProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(OpenPtyPair(&pty));
        // No flow control and no NUL discard: every byte value travels.
        WriteTestSettings(dir / "kestrel.ini", std::string("[Ports]\nCOM3=") + pty.szSlavePath +
                                                   "\n[COM3]\nTXXON=0\nRXXON=0\nNUL=0\n");
        ASSERT_TRUE(StartWatcher());
        ASSERT_NE(CreateTestFrame(), nullptr);
        nOpenTerminals = 0;
        g_sReceived.clear();
        SetReceiveTap(Collect);
    }
    // The windows go first, while the watcher still runs and the far end is still open; closing
    // the master earlier would look like a vanished port. The directory goes last because closing
    // a terminal stores its placement in the settings file there.
    void TearDown() override {
        DestroyTestFrame();
        SetReceiveTap(nullptr);
        StopWatcher();
        ClosePtyMaster(&pty);
        std::filesystem::remove_all(dir);
    }
    // Called before the terminal that uses the key is opened. A failed ASSERT here leaves this
    // helper only; the test itself goes on.
    void SetKey(const char* szSection, const char* szKey, const std::string& sValue) {
        ASSERT_TRUE(WritePrivateProfileString(szSection, szKey, sValue.c_str(), szIniFile));
    }
    // Packs the port number into the low word and the auto start flag into the high word: Open(5,
    // 1) passes 0x00010005. It returns when the window exists, which is before the port is open,
    // so callers have to pump messages before they use the port.
    HWND Open(int nPort, int nAutoStart = 0) {
        return MdiCreateChild(
            hMdiClient, "Kestrel32", "Terminal",
            MAKELPARAM(static_cast<unsigned>(nPort), static_cast<unsigned>(nAutoStart)));
    }
    // Opens COM3 and waits for its connection step.
    Terminal* OpenCom3() {
        HWND h = Open(3);
        if (!h) return nullptr;
        // The window is looked up anew on each round because a failed open closes it while
        // messages are pumped; a pointer taken before the loop could then be stale.
        if (!PumpUntil([h] { return TerminalOfWindow(h) && TerminalOfWindow(h)->bPortOpen; }))
            return nullptr;
        return TerminalOfWindow(h);
    }
    // Takes what is waiting now and stops at the first read that gives nothing or fails. The
    // result may be empty or a part of what was sent, so callers append it to a string inside
    // PumpUntil.
    std::string ReadMaster(PtyPair* p) {
        std::string s;
        char buf[65536];
        long n;
        while ((n = PtyRead(p, buf, sizeof buf)) > 0)
            s.append(buf, static_cast<std::size_t>(n));
        return s;
    }
    std::string Title(HWND h) {
        char sz[600];
        GetWindowText(h, sz, sizeof sz);
        return sz;
    }
    std::filesystem::path dir;
    // TearDown closes this master even when a test has already closed it to let the port vanish,
    // so ClosePtyMaster must accept a pair that is closed.
    PtyPair pty;
    // Filled by the hook in the order the boxes were raised. Tests that go through several cases
    // clear it before each one.
    std::vector<MessageBoxCall> boxes;
};

TEST_F(SerialTerminal, OpensWithTitleSettingsAndStatistic) {
    Terminal* t = OpenCom3();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Title(t->hWnd), "RTOS-Terminal COM3");
    // The settings file of SetUp has no Baud key, so these are the default line settings.
    EXPECT_STREQ(t->szComSettings, "COM3:19200,n,8,1");
    EXPECT_STREQ(StatusFieldText(&t->statusBar, t->nStatusConnection), "COM3:19200,n,8,1");
    PtyLineSettings line;
    ASSERT_TRUE(GetPtyLineSettings(&pty, &line));
    EXPECT_EQ(line.nBaud, 19200u);
    EXPECT_FALSE(line.bXonOutput);

    // The statistics box speaks the user's language.
    struct {
        WORD wLang;
        const char* szStart;
        const char* szIni;
    } const languages[] = {
        {LANG_ENGLISH_ID, "Statistics:\n0 chars in 0 reads (max. 0, cbMax 0)\n", "INI file: "},
        {LANG_GERMAN_ID, "Statistik:\n0 Chars bei 0 Reads (max. 0, cbMax 0)\n", "INI-File: "},
    };
    for (const auto& l : languages) {
        wLanguage = l.wLang;
        boxes.clear();
        // SendMessage returns after the command has been handled, and the hook has recorded the
        // box by then, so nothing needs pumping.
        SendMessage(t->hWnd, WM_COMMAND, 150, 0);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Information");
        EXPECT_NE(boxes[0].text.find("Stats: (256, Buf=0, Tx1=0, Tx2=0)\n"), std::string::npos)
            << boxes[0].text;
        // Searching backwards from position 0 can match at the start alone, so this checks how the
        // text begins. The line tested before it is the same in both languages.
        EXPECT_EQ(boxes[0].text.rfind(l.szStart, 0), 0u) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(l.szIni + std::string(szIniFile) + "\n"), std::string::npos);
    }
    wLanguage = LANG_ENGLISH_ID;
}

TEST_F(SerialTerminal, ReceivedTextReachesTheScreen) {
    Terminal* t = OpenCom3();
    ASSERT_NE(t, nullptr);
    // The 16 bytes are 11 of text, CR, LF, "> " and the closing NUL of the literal. The NUL
    // travels too because the settings switch its removal off, and the wait below counts on it.
    ASSERT_EQ(PtyWrite(&pty, "Orvex ready\r\n> ", 16), 16);
    ASSERT_TRUE(PumpUntil([] { return g_sReceived.size() >= 16; }));
    char szRow[LINE_LEN];
    KsGetLine(t, 0, szRow);
    EXPECT_EQ(std::string(szRow).substr(0, 11), "Orvex ready");
    // The line feed moved the cursor to row 1 and "> " took two columns. The NUL behind it moves
    // nothing, or the column would be 3.
    EXPECT_EQ(t->nCursorRow, 1);
    EXPECT_EQ(t->nCursorCol, 2);
}

TEST_F(SerialTerminal, PortStateDialogDrivesTheOutputsAndRestoresThem) {
    // 2 is the value of RTS_CONTROL_HANDSHAKE. The dialog shows it as "handshake" and keeps three
    // of its controls disabled.
    SetKey("COM3", "RTS", "2");
    Terminal* t = OpenCom3();
    ASSERT_NE(t, nullptr);
    HPORT hPort = static_cast<HPORT>(t->hPort);
    SendMessage(t->hWnd, WM_COMMAND, 40008, 0);
    HWND hDlg = t->hPortStateDlg;
    ASSERT_NE(hDlg, nullptr);
    char sz[64];
    GetWindowText(hDlg, sz, sizeof sz);
    EXPECT_STREQ(sz, "State of COM port COM3");
    GetDlgItemText(hDlg, 1050, sz, sizeof sz);
    EXPECT_STREQ(sz, "handshake");
    for (int nId : {1045, 1046, 1060})
        EXPECT_FALSE(IsDlgItemEnabled(hDlg, nId)) << nId;
    // Sends the tick straight to the dialog, so the length of a pulse is counted in calls and does
    // not depend on the clock.
    auto Tick = [&] { SendMessage(hDlg, WM_TIMER_TICK, TICK_ENGINE, 0); };

    // A DTR pulse drops the line for eight ticks.
    CommOutputState out;
    PressDlgButton(hDlg, 1061);
    // A pty has no modem lines, so the check reads the state the port has recorded for its
    // outputs.
    ASSERT_TRUE(GetCommOutputState(hPort, &out));
    EXPECT_FALSE(out.bDtr);
    EXPECT_EQ(GetDlgItemLamp(hDlg, 1059), 118);
    for (int i = 0; i < 7; ++i)
        Tick();
    // Seven ticks are one short of the end, so the control is still locked. The eighth raises DTR,
    // turns the lamp back from 118 to 117 and unlocks the control.
    EXPECT_FALSE(IsDlgItemEnabled(hDlg, 1047));
    Tick();
    ASSERT_TRUE(GetCommOutputState(hPort, &out));
    EXPECT_TRUE(out.bDtr);
    EXPECT_EQ(GetDlgItemLamp(hDlg, 1059), 117);
    EXPECT_TRUE(IsDlgItemEnabled(hDlg, 1047));

    // A break pulse, then a break left on for closing.
    PressDlgButton(hDlg, 1070);
    EXPECT_EQ(GetDlgItemLamp(hDlg, 1115), 117);
    for (int i = 0; i < 8; ++i)
        Tick();
    // The lamp of the break shows 117 while it is on and 119 when it is off. Afterwards the
    // control that starts a break is enabled and the one beside it is not.
    EXPECT_EQ(GetDlgItemLamp(hDlg, 1115), 119);
    EXPECT_TRUE(IsDlgItemEnabled(hDlg, 1068));
    EXPECT_FALSE(IsDlgItemEnabled(hDlg, 1069));
    PressDlgButton(hDlg, 1068);
    ASSERT_TRUE(GetCommOutputState(hPort, &out));
    EXPECT_TRUE(out.bBreak);

    PressDlgButton(hDlg, 1071);
    std::string sAtMaster;
    ASSERT_TRUE(PumpUntil([&] {
        sAtMaster += ReadMaster(&pty);
        return !sAtMaster.empty();
    }));
    // Built from a count and a character because a string made from the literal "\0" would be
    // empty. The comparison also shows that one byte arrived and no more.
    EXPECT_EQ(sAtMaster, std::string(1, '\0'));
    Tick();
    GetDlgItemText(hDlg, 1056, sz, sizeof sz);
    EXPECT_STREQ(sz, "1");

    // Closing has to undo what the dialog switched on: the break ends on the port and in the
    // terminal's own flag. The terminal must also forget the dialog handle, since the window
    // behind it is destroyed.
    PressDlgButton(hDlg, IDOK);
    EXPECT_EQ(t->hPortStateDlg, nullptr);
    EXPECT_FALSE(IsWindow(hDlg));
    ASSERT_TRUE(GetCommOutputState(hPort, &out));
    EXPECT_FALSE(out.bBreak);
    EXPECT_FALSE(t->bBreak);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SerialTerminal, LineErrorsAreReportedWithTransmitProgressOnly) {
    Terminal* t = OpenCom3();
    ASSERT_NE(t, nullptr);
    struct Case {
        DWORD dwMask;
        std::size_t nBoxes;
    };
    // The same error is presented with two events. With EV_RXCHAR it raises no box; with
    // EV_TXEMPTY it is reported once and then cleared, so the next event does not repeat it.
    for (Case c : {Case{EV_RXCHAR, 0}, Case{EV_TXEMPTY, 1}}) {
        boxes.clear();
        // Set by hand because a pty has no bit framing that could go wrong. CE_FRAME is 0x8, the
        // number in the expected text.
        t->dwCommErrors = CE_FRAME;
        EXPECT_EQ(KsHandleCom(t, c.dwMask), 0);
        // Emptying the queue before the count catches a box raised by a posted message, which
        // matters most where none is expected.
        PumpMessages();
        ASSERT_EQ(boxes.size(), c.nBoxes);
        if (c.nBoxes) {
            EXPECT_EQ(boxes[0].text, "Kestrel: CommErr 0x8!\nFraming error.");
            EXPECT_EQ(t->dwCommErrors, 0u);
        }
    }
}

TEST_F(SerialTerminal, NameKeyIsTheTitle) {
    SetKey("COM3", "Name", "Target rack 2");
    SetKey("COM3", "Baud", "9600,e,7,2");
    Terminal* t = OpenCom3();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Title(t->hWnd), "Target rack 2");
    EXPECT_STREQ(t->szComSettings, "COM3:9600,e,7,2");
    // A pty keeps eight data bits and no parity whatever it is told, so of "9600,e,7,2" the rate
    // and the stop bits are checked on the line and the rest in the settings text.
    PtyLineSettings line;
    ASSERT_TRUE(GetPtyLineSettings(&pty, &line));
    EXPECT_EQ(line.nBaud, 9600u);
    EXPECT_TRUE(line.bTwoStopBits);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SerialTerminal, DataArrivesByteExactBothWays) {
    Terminal* t = OpenCom3();
    ASSERT_NE(t, nullptr);
    const std::size_t nTotal = 1 << 20;
    const std::string sIn = Pattern(nTotal, 1);
    const std::string sOut = Pattern(nTotal, 2);
    std::size_t nWritten = 0;
    std::size_t nSent = 0;
    std::string sAtMaster;
    // Both directions move a little on each round, in one thread. Writing one of them out
    // completely first would stall, since a pty holds far less than a megabyte and the terminal
    // gets its turn only between the rounds.
    bool bDone = PumpUntil([&] {
        if (nWritten < nTotal) {
            long n = PtyWrite(&pty, sIn.data() + nWritten,
                              std::min<std::size_t>(nTotal - nWritten, 4096));
            if (n > 0) nWritten += static_cast<std::size_t>(n);
        }
        while (nSent < nTotal) {
            // Two blocks of 5000 do not fit one slot of 8192 together, so this size makes the
            // sender change between the slots. The last block is 3576 bytes. It cannot become 0,
            // which KsSendData would read as a request to measure the string.
            int nBlock = static_cast<int>(std::min<std::size_t>(nTotal - nSent, 5000));
            // A block is taken whole or refused. After a refusal nSent stays where it is and the
            // same block is offered again in the next round.
            if (!KsSendData(t, sOut.data() + nSent, nBlock)) break;
            nSent += static_cast<std::size_t>(nBlock);
        }
        sAtMaster += ReadMaster(&pty);
        return g_sReceived.size() >= nTotal && sAtMaster.size() >= nTotal;
    });
    ASSERT_TRUE(bDone) << g_sReceived.size() << " received, " << sAtMaster.size() << " sent";
    // Compared inside EXPECT_TRUE so that a difference does not print two megabytes of text.
    EXPECT_TRUE(g_sReceived == sIn);
    EXPECT_TRUE(sAtMaster == sOut);
    EXPECT_EQ(t->nRxTotal, static_cast<long>(nTotal));
    EXPECT_EQ(t->nTxTotal, static_cast<long>(nTotal));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SerialTerminal, TwoSlotsTakeTurns) {
    Terminal* t = OpenCom3();
    ASSERT_NE(t, nullptr);
    // Nobody reads the far end: the line fills until a write stays on it.
    const std::string sBlock = Pattern(TX_BUFFER_LEN, 3);
    std::string sExpected;
    // No messages are pumped here, so nothing completes between the calls. The limit of 1000
    // blocks ends the loop if the line should keep taking data.
    for (int i = 0; i < 1000 && t->nTxState == 0; ++i) {
        ASSERT_EQ(KsSendData(t, sBlock.data(), TX_BUFFER_LEN), 1);
        // The block whose write stays on the line counts too: it was accepted and has to arrive
        // later.
        sExpected += sBlock;
    }
    ASSERT_EQ(t->nTxState, 1);
    const std::string s3000 = Pattern(3000, 4);
    // The first slot is busy with the pending write, so these gather in the second: 3000, then
    // 6000 bytes. A third block would make 9000, more than the 8192 of a slot, and is refused
    // whole without changing the 6000.
    EXPECT_EQ(KsSendData(t, s3000.data(), 3000), 1);
    EXPECT_EQ(KsSendData(t, s3000.data(), 3000), 1);
    EXPECT_EQ(KsSendData(t, s3000.data(), 3000), 0);
    EXPECT_EQ(t->nTxLen2, 6000);
    // A length of 0 stands for the length of the string. Here that is 0 as well, so nothing is
    // sent.
    EXPECT_EQ(KsSendData(t, "", 0), 0);
    std::string s8193(TX_BUFFER_LEN + 1, 'x');
    // More than a slot can hold, so waiting would not help. This refusal raises a message box,
    // while the one for a full slot is silent; hence the single box at the end.
    EXPECT_EQ(KsSendData(t, s8193.data(), TX_BUFFER_LEN + 1), 0);
    sExpected += s3000 + s3000;

    // Both slots drain in order once the far end reads.
    std::string sAtMaster;
    // The last byte can reach the master before the terminal has seen its write complete, so the
    // transmit state is waited for as well.
    ASSERT_TRUE(PumpUntil([&] {
        sAtMaster += ReadMaster(&pty);
        return sAtMaster.size() >= sExpected.size() && t->nTxState == 0;
    }));
    EXPECT_TRUE(sAtMaster == sExpected);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "KsSendData: too many data. TX_BUFFER_LEN < 8193.");
}

TEST_F(SerialTerminal, VanishedPortReopensByItselfOnArrival) {
    // The link gives the port a name that stays the same while the device behind it is exchanged,
    // as when an adapter is plugged in again.
    std::filesystem::path link = dir / "ttyLINK";
    std::filesystem::create_symlink(pty.szSlavePath, link);
    SetKey("Ports", "COM4", link.string());
    HWND h = Open(4);
    ASSERT_NE(h, nullptr);
    Terminal* t = TerminalOfWindow(h);
    ASSERT_TRUE(PumpUntil([t] { return t->bPortOpen; }));

    ClosePtyMaster(&pty);
    // The handle must be released as well as the loss noticed, since an open handle would still
    // belong to the old device.
    ASSERT_TRUE(PumpUntil([t] { return t->bPortLost && !t->hPort; }));
    // Nothing comes back without the system reporting a new port.
    for (int i = 0; i < 5; ++i) {
        PumpMessages(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(t->hPort, nullptr);

    PtyPair pty2;
    ASSERT_TRUE(OpenPtyPair(&pty2));
    // The new link must be in place before the system messages are sent, because they make the
    // terminal open the name again. An existing link has to be removed first, as create_symlink
    // does not replace it.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(pty2.szSlavePath, link);
    SendMessage(hFrame, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT);
    SendMessage(hFrame, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    ASSERT_TRUE(PumpUntil([t] { return t->hPort && !t->bPortLost && !t->bAutoReopen; }));

    ASSERT_EQ(PtyWrite(&pty2, "back", 4), 4);
    ASSERT_TRUE(PumpUntil([] { return g_sReceived.size() >= 4; }));
    EXPECT_EQ(g_sReceived, "back");
    // With length 0 the string is measured, so five bytes are sent.
    ASSERT_EQ(KsSendData(t, "again", 0), 1);
    std::string sAtMaster;
    ASSERT_TRUE(PumpUntil([&] {
        sAtMaster += ReadMaster(&pty2);
        return sAtMaster.size() >= 5;
    }));
    EXPECT_EQ(sAtMaster, "again");
    EXPECT_TRUE(boxes.empty());
    // The window and its port go while the second pty is still open, so its closing is not taken
    // for another loss. TearDown then finds the frame already destroyed.
    if (hFrame) DestroyWindow(hFrame);
    ClosePtyMaster(&pty2);
}

TEST_F(SerialTerminal, FailedOpenClosesTheWindowAndStoresItsPlacement) {
    struct Case {
        int nAutoStart;
        std::size_t nBoxes;
    };
    SetKey("Ports", "COM5", (dir / "no-such-device").string());
    // A terminal opened by hand reports the failure in a box; one opened by auto start closes
    // silently.
    for (Case c : {Case{0, 1}, Case{1, 0}}) {
        boxes.clear();
        // A null key deletes the whole section, so a placement stored in the first round cannot
        // satisfy the check in the second.
        WritePrivateProfileString("COM5", nullptr, nullptr, szIniFile);
        HWND h = Open(5, c.nAutoStart);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(PumpUntil([h] { return !IsWindow(h); }));
        PumpMessages();
        ASSERT_EQ(boxes.size(), c.nBoxes);
        if (c.nBoxes) {
            EXPECT_EQ(boxes[0].text,
                      "Kestrel: Error in CreateFile (COM5)\n" + std::string(std::strerror(ENOENT)));
        }
        WINDOWPLACEMENT wp;
        EXPECT_TRUE(GetPrivateProfileStruct("COM5", "Frame", &wp, sizeof wp, szIniFile));
    }
}

TEST_F(SerialTerminal, SecondTerminalOnThePortIsTurnedAwayBusy) {
    // Both names lead to one device. The first terminal must have it open before the second tries,
    // which OpenCom3 sees to by waiting.
    SetKey("Ports", "COM6", pty.szSlavePath);
    ASSERT_NE(OpenCom3(), nullptr);
    HWND h = Open(6);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(PumpUntil([h] { return !IsWindow(h); }));
    PumpMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Kestrel: Error in CreateFile (COM6)\n" + std::string(std::strerror(EBUSY)));
}

TEST_F(SerialTerminal, PermissionErrorNamesTheGroupToJoin) {
    char szGroup[256];
    // The group is read from the device because its name differs between systems. The error text
    // is asked for directly, so no open has to fail.
    ASSERT_TRUE(PortDeviceGroup(pty.szSlavePath, szGroup, sizeof szGroup));
    std::string sText = TerminalErrorText("COM3", 39, EACCES);
    EXPECT_EQ(sText, "Kestrel: Error in CreateFile (COM3)\n" + std::string(std::strerror(EACCES)) +
                         "\nJoin the group \"" + szGroup +
                         "\" (and log in again) to use this port.");
}

TEST_F(SerialTerminal, PortResetEmptiesTheSlotsAndReopens) {
    Terminal* t = OpenCom3();
    ASSERT_NE(t, nullptr);
    const std::string sBlock = Pattern(TX_BUFFER_LEN, 5);
    for (int i = 0; i < 1000 && t->nTxState == 0; ++i)
        ASSERT_EQ(KsSendData(t, sBlock.data(), TX_BUFFER_LEN), 1);
    // The slot in front is busy with a write the line does not take, so this text is waiting when
    // the reset comes.
    ASSERT_EQ(KsSendData(t, "queued", 0), 1);
    SendMessage(t->hWnd, WM_COMMAND, 130, 0);
    EXPECT_EQ(t->nTxState, 0);
    EXPECT_EQ(t->nTxLen1 + t->nTxLen2, 0);
    EXPECT_NE(t->hPort, nullptr);
    // Throws away what had reached the line before the reset. The two bytes written next then show
    // that the reopened port is being watched again.
    ReadMaster(&pty);
    ASSERT_EQ(PtyWrite(&pty, "ok", 2), 2);
    ASSERT_TRUE(PumpUntil([] { return g_sReceived.size() >= 2; }));
    EXPECT_EQ(g_sReceived, "ok");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SerialTerminal, HeldTransmissionGetsXonAfterTheTimeOut) {
    // With this factor the limit is 120 ticks, 12 seconds at 100 ms each. The test sends the ticks
    // itself and does not wait that long.
    SetKey("COM3", "TIME_OUT_FACTOR", "2");
    Terminal* t = OpenCom3();
    ASSERT_NE(t, nullptr);
    const std::string sBlock = Pattern(TX_BUFFER_LEN, 6);
    for (int i = 0; i < 1000 && t->nTxState == 0; ++i)
        ASSERT_EQ(KsSendData(t, sBlock.data(), TX_BUFFER_LEN), 1);
    ASSERT_NE(t->nTxState, 0);
    // Releases are compared with this count, so one made before the ticks begin does not matter.
    CommOutputState before;
    ASSERT_TRUE(GetCommOutputState(static_cast<HPORT>(t->hPort), &before));
    // 120 ticks without progress are tolerated, the 121st releases the line.
    for (int i = 0; i < 120; ++i)
        SendMessage(t->hWnd, WM_TIMER_TICK, TICK_100MS, 0);
    CommOutputState state;
    ASSERT_TRUE(GetCommOutputState(static_cast<HPORT>(t->hPort), &state));
    EXPECT_EQ(state.nXonReleases, before.nXonReleases);
    EXPECT_EQ(t->nXoffTicks, 120);
    SendMessage(t->hWnd, WM_TIMER_TICK, TICK_100MS, 0);
    ASSERT_TRUE(GetCommOutputState(static_cast<HPORT>(t->hPort), &state));
    EXPECT_EQ(state.nXonReleases, before.nXonReleases + 1);
    EXPECT_EQ(t->nXoffTicks, 0);
    // Progress starts the count again.
    SendMessage(t->hWnd, WM_TIMER_TICK, TICK_100MS, 0);
    ASSERT_TRUE(PumpUntil([&] {
        ReadMaster(&pty);
        return t->nTxState == 0;
    }));
    EXPECT_EQ(t->nXoffTicks, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SerialTerminal, BreakEndsOnItsTick) {
    Terminal* t = OpenCom3();
    ASSERT_NE(t, nullptr);
    HPORT hPort = static_cast<HPORT>(t->hPort);
    // Sets up by hand the three things that make a running break: the state of the line, the
    // terminal's flag and the tick subscription that ends it.
    ASSERT_TRUE(EscapeCommFunction(hPort, SETBREAK));
    t->bBreak = true;
    SubscribeTicks(t->hWnd, TICK_BREAK, 1);
    SendMessage(t->hWnd, WM_TIMER_TICK, TICK_BREAK, 0);
    CommOutputState state;
    ASSERT_TRUE(GetCommOutputState(hPort, &state));
    EXPECT_FALSE(state.bBreak);
    EXPECT_FALSE(t->bBreak);
    // The terminal keeps its 100 ms work, the break bit is gone.
    EXPECT_EQ(UnsubscribeTicks(t->hWnd, TICK_BREAK), 0);
}

TEST_F(SerialTerminal, DialUpAndTarvik9SendTheirBytes) {
    SetKey("COM3", "ModemInitString", "ATZ");
    std::strcpy(szDefaultModemPort, "COM3");
    std::strcpy(szDialNumber, "0815");
    bTarvik9Mode = true;
    // The kind takes the place of a port number; the port comes from szDefaultModemPort, as the
    // title checked below shows.
    HWND h = MdiCreateChild(hMdiClient, "Kestrel32", "Terminal", KIND_DIAL);
    ASSERT_NE(h, nullptr);
    std::string sAtMaster;
    bool bSent = PumpUntil([&] {
        sAtMaster += ReadMaster(&pty);
        // The 13 bytes are "ATZ" with LF and CR (5), "ATD" (3), the number (4) and one closing
        // byte 0xCF.
        return sAtMaster.size() >= 13;
    });
    // Reset before the ASSERT, because a failure there leaves the test and the mode would stay on
    // for the tests that follow.
    bTarvik9Mode = false;
    ASSERT_TRUE(bSent) << sAtMaster;
    EXPECT_EQ(sAtMaster, "ATZ\n\rATD0815\xCF");
    EXPECT_EQ(Title(h), "RTOS-Terminal COM3");
    szDefaultModemPort[0] = szDialNumber[0] = 0;
}

TEST_F(SerialTerminal, OpensMaximizedLikeTheOthersUnlessItsPlacementSaysOtherwise) {
    bChildrenMaximized = true;
    Terminal* t = OpenCom3();
    bChildrenMaximized = false;
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(IsZoomed(t->hWnd));
    // Closing stores the placement; it brings the next window back maximized.
    HWND h = t->hWnd;
    SendMessage(hMdiClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    // The flag is off by now, so this window can be maximized through the stored placement alone.
    t = OpenCom3();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(IsZoomed(t->hWnd));
}

TEST_F(SerialTerminal, FullWatcherTableClosesTheWindow) {
    StopWatcher();
    // The failure must be set before the watcher starts and is lifted after it has answered a
    // command, so that it covers the whole start-up.
    SetWatcherAllocationFailure(true);
    ASSERT_TRUE(StartWatcher());
    EXPECT_EQ(SendThreadCommand(CTC_CHECK, nullptr, nullptr), 1);
    SetWatcherAllocationFailure(false);
    HWND h = Open(3);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(PumpUntil([h] { return !IsWindow(h); }));
    PumpMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Kestrel: Error in CTC_NEWCOM\n", 0), 0u) << boxes[0].text;
    // The port was given back: another terminal may take it.
    HPORT hPort = OpenCommPort(pty.szSlavePath);
    EXPECT_NE(hPort, nullptr);
    CloseCommPort(hPort);
}

TEST_F(SerialTerminal, SelectPortOpensATypedName) {
    struct Case {
        int nButton;
        int nTerminals;
    };
    // Cancel comes first, while no terminal exists, so the count of 0 shows that the typed name
    // was dropped.
    for (Case c : {Case{IDCANCEL, 0}, Case{IDOK, 1}}) {
        SetDialogHook([this, c](HWND hDlg, int nId) {
            ASSERT_EQ(nId, 122);
            TypeDlgItemText(hDlg, 1077, pty.szSlavePath);
            PressDlgButton(hDlg, c.nButton);
        });
        SendMessage(hFrame, WM_COMMAND, 40017, 0);
        // Removed in each round because the hook holds this round's button and would press it in a
        // later dialog.
        SetDialogHook({});
        ASSERT_EQ(static_cast<int>(MdiChildren(hMdiClient).size()), c.nTerminals);
    }
    Terminal* t = TerminalOfWindow(MdiChildren(hMdiClient).front());
    ASSERT_TRUE(PumpUntil([t] { return t->bPortOpen; }));
    EXPECT_STREQ(t->szName, pty.szSlavePath);
    EXPECT_EQ(Title(t->hWnd), "RTOS-Terminal " + std::string(pty.szSlavePath));
    EXPECT_TRUE(boxes.empty());
}

TEST(PortMenu, FixedListFillsTheItems) {
    const MenuItemDef kPopup[] = {
        {0, 101, "COM&1", 0},          {0, 102, "COM&2", 0},     {0, 103, "COM&3", 0},
        {0, 104, "COM&4", 0},          {0, 105, "COM&5", 0},     {0, 106, "COM&6", 0},
        {0, 107, "COM&7", 0},          {0, 108, "COM&8", 0},     {0, 109, "COM&9", 0},
        {0, 0, nullptr, MF_SEPARATOR}, {0, 40017, "&More...", 0}};
    // These switches are global to the program, so their values are kept and put back at the end.
    bool bScreen = bDynamicPortScreen;
    bool bMenu = bDynamicPortMenu;
    bDynamicPortScreen = false;
    for (bool bDynamic : {false, true}) {
        HMENU hPopup = CreateMenuFromTable(kPopup, 11);
        ASSERT_NE(hPopup, nullptr);
        // Grayed beforehand, so the update has to enable the item again and not merely leave it
        // alone. With the screen switch off, both values of the menu switch must give the same
        // fixed list.
        EnableMenuItem(hPopup, 104, MF_BYCOMMAND | MF_GRAYED);
        bDynamicPortMenu = bDynamic;
        UpdatePortMenu(nullptr, hPopup);
        ASSERT_EQ(GetMenuItemCount(hPopup), 11);
        for (int i = 0; i < 9; ++i) {
            char sz[32];
            EXPECT_EQ(GetMenuItemID(hPopup, i), 101 + i);
            GetMenuString(hPopup, static_cast<UINT>(i), sz, sizeof sz, MF_BYPOSITION);
            EXPECT_EQ(std::string(sz), "COM&" + std::to_string(i + 1));
            EXPECT_EQ(GetMenuState(hPopup, static_cast<UINT>(101 + i), MF_BYCOMMAND) & MF_GRAYED,
                      0);
        }
        EXPECT_EQ(GetMenuItemID(hPopup, 10), 40017);
        DestroyMenu(hPopup);
    }
    bDynamicPortScreen = bScreen;
    bDynamicPortMenu = bMenu;
}

} // namespace
