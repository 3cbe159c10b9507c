/*
 * Feeds key messages with chosen modifiers into KsKeyInputWith and checks the return value, the
 * bytes that arrive at the terminal's data sink and the state left in the Terminal. A table covers
 * key codes in four mode combinations; the tests after it take keys that scroll the view, switch
 * colour schemes, open a dialog or set a break. The modes are global flags and the sent bytes sit
 * in one shared buffer, so the fixture empties the buffer before a test and resets the flags after
 * it.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/app.h"
#include "kiosk/key_switch.h"
#include "net/net_socket.h"
#include "platform/dialog.h"
#include "render_support.h"
#include "terminal/keyboard.h"
#include "terminal/terminal_services.h"

namespace {

// The values index kModeNames and KeyCase::szSent, so the order here, there and in the table
// columns must agree.
enum Mode { NORMAL, M, MR, R };
const char* const kModeNames[] = {"normal", "M", "M+R", "R"};

// KeyModifiers is filled by position: shift, control, alt.
constexpr KeyModifiers NONE{};
constexpr KeyModifiers SHIFT{true, false, false};
constexpr KeyModifiers CTRL{false, true, false};
constexpr KeyModifiers ALT{false, false, true};
constexpr KeyModifiers SHIFT_CTRL{true, true, false};

// -1 marks a key left to the default processing; otherwise the bytes sent.
struct KeyCase {
    const char* szName;
    int nKey;
    UINT uMsg;
    KeyModifiers mods;
    // An empty string differs from nullptr: the key must be consumed, with return value 1, yet
    // send nothing.
    const char* szSent[4]; // normal, M, M+R, R; nullptr: not consumed
};

// Some literals are split because a hex escape takes in every hex digit that follows: "\x18D"
// would be read as the single value 0x18D, which does not fit a char, while "\x18S" ends by itself
// at the S. A new row needs the same split when the next character is 0-9, A-F or a-f.
const KeyCase kKeys[] = {
    {"Up", VK_UP, WM_KEYDOWN, NONE, {"\x0B", "\x81", "\x0B", "\x0B"}},
    {"Down", VK_DOWN, WM_KEYDOWN, NONE, {"\x16", "\x82", "\x16", "\x16"}},
    {"Left", VK_LEFT, WM_KEYDOWN, NONE, {"\x08", "\x83", "\x08", "\x08"}},
    {"Right", VK_RIGHT, WM_KEYDOWN, NONE, {"\x0C", "\x84", "\x0C", "\x0C"}},
    {"End",
     VK_END,
     WM_KEYDOWN,
     NONE,
     {"\x18"
      "D",
      "\x8D",
      "\x18"
      "D",
      "\x18"
      "D"}},
    {"Home", VK_HOME, WM_KEYDOWN, NONE, {"\x18S", "\x18S", "\x18S", "\x18S"}},
    {"Insert", VK_INSERT, WM_KEYDOWN, NONE, {"\x1BQ", "\x1BQ", "\x1BQ", "\x1BQ"}},
    {"Delete", VK_DELETE, WM_KEYDOWN, NONE, {"\x1BW", "\x1BW", "\x1BW", "\x1BW"}},
    {"PgUp", VK_PRIOR, WM_KEYDOWN, NONE, {"\x12", "+\r", "+\r", "\x12"}},
    {"PgDn", VK_NEXT, WM_KEYDOWN, NONE, {"\x03", "-\r", "-\r", "\x03"}},
    {"Break", VK_CANCEL, WM_KEYDOWN, NONE, {"", "", "", ""}},
    {"F1", VK_F1, WM_KEYDOWN, NONE, {nullptr, "\xB1", "", nullptr}},
    {"F3", VK_F1 + 2, WM_KEYDOWN, NONE, {nullptr, "\xB4", "", nullptr}},
    {"F8", VK_F1 + 7, WM_KEYDOWN, NONE, {nullptr, "\xBA", "", nullptr}},
    {"F9", VK_F9, WM_KEYDOWN, NONE, {nullptr, "\xBE", "", nullptr}},
    {"F10", VK_F10, WM_KEYDOWN, NONE, {nullptr, nullptr, nullptr, nullptr}},
    {"F11", VK_F11, WM_KEYDOWN, NONE, {nullptr, "\xC2", "", nullptr}},
    {"F12", VK_F12, WM_KEYDOWN, NONE, {nullptr, "\xC3", "", nullptr}},
    {"Shift+F1", VK_F1, WM_KEYDOWN, SHIFT, {nullptr, nullptr, nullptr, nullptr}},
    {"Shift+Break", VK_CANCEL, WM_KEYDOWN, SHIFT, {"\x03", "\x03", "\x03", "\x03"}},
    {"Shift+Insert", VK_INSERT, WM_KEYDOWN, SHIFT, {nullptr, nullptr, nullptr, nullptr}},
    {"Shift+Delete", VK_DELETE, WM_KEYDOWN, SHIFT, {nullptr, nullptr, nullptr, nullptr}},
    {"Shift+Up", VK_UP, WM_KEYDOWN, SHIFT, {"", "", "", ""}},
    {"Shift+Ctrl+Up", VK_UP, WM_KEYDOWN, SHIFT_CTRL, {nullptr, nullptr, nullptr, nullptr}},
    {"Ctrl+PgUp", VK_PRIOR, WM_KEYDOWN, CTRL, {nullptr, "\xC1", nullptr, nullptr}},
    {"Ctrl+PgDn", VK_NEXT, WM_KEYDOWN, CTRL, {nullptr, "\xC0", nullptr, nullptr}},
    {"Ctrl+Home", VK_HOME, WM_KEYDOWN, CTRL, {"\x18R", "\x18R", "\x18R", "\x18R"}},
    {"Ctrl+End",
     VK_END,
     WM_KEYDOWN,
     CTRL,
     {"\x18"
      "C",
      "\x18"
      "C",
      "\x18"
      "C",
      "\x18"
      "C"}},
    {"Ctrl+Left", VK_LEFT, WM_KEYDOWN, CTRL, {"\x01", "\x01", "\x01", "\x01"}},
    {"Ctrl+Right", VK_RIGHT, WM_KEYDOWN, CTRL, {"\x06", "\x06", "\x06", "\x06"}},
    {"Ctrl+Up", VK_UP, WM_KEYDOWN, CTRL, {nullptr, nullptr, nullptr, nullptr}},
    {"Ctrl+Insert",
     VK_INSERT,
     WM_KEYDOWN,
     CTRL,
     {"\x1B"
      "E",
      "\x1B"
      "E",
      "\x1B"
      "E",
      "\x1B"
      "E"}},
    {"Ctrl+Delete", VK_DELETE, WM_KEYDOWN, CTRL, {"\x1BR", "\x1BR", "\x1BR", "\x1BR"}},
    {"Ctrl+F2", VK_F2, WM_KEYDOWN, CTRL, {nullptr, "\xCF", nullptr, nullptr}},
    {"Ctrl+F3", VK_F1 + 2, WM_KEYDOWN, CTRL, {nullptr, nullptr, nullptr, nullptr}},
    {"Char a", 'a', WM_CHAR, NONE, {"a", "a", "a", "a"}},
    {"Char ä", 0xE4, WM_CHAR, NONE, {"ae", "ae", "ae", "ae"}},
    {"Char ö", 0xF6, WM_CHAR, NONE, {"oe", "oe", "oe", "oe"}},
    {"Char ü", 0xFC, WM_CHAR, NONE, {"ue", "ue", "ue", "ue"}},
    {"Char Ä", 0xC4, WM_CHAR, NONE, {"Ae", "Ae", "Ae", "Ae"}},
    {"Char Ö", 0xD6, WM_CHAR, NONE, {"Oe", "Oe", "Oe", "Oe"}},
    {"Char Ü", 0xDC, WM_CHAR, NONE, {"Ue", "Ue", "Ue", "Ue"}},
    {"Char ß", 0xDF, WM_CHAR, NONE, {"~", "~", "~", "~"}},
    {"Char é", 0xE9, WM_CHAR, NONE, {"\xE9", "\xE9", "\xE9", "\xE9"}},
    {"Char Backspace", 0x08, WM_CHAR, NONE, {"\x08", "\x08", "\x08", "\x08"}},
    {"Char 0", 0, WM_CHAR, NONE, {"", "", "", ""}},
    {"Sys Alt+F1", VK_F1, WM_SYSKEYDOWN, ALT, {nullptr, nullptr, nullptr, nullptr}},
};

class Keys : public ::testing::Test {
  protected:
    void SetUp() override {
        t = MakeLaidOutTerminal();
        t->pfnDataSink = SentBytes::Sink;
        // With this kind, keys reach the sink without any connection state being set; KIND_TELNET
        // needs NET_STATE_CONNECTED first.
        t->nKind = 103;
        // The buffer does not belong to the terminal, so bytes left by an earlier test would turn
        // up in the first Sent() of this one.
        SentBytes::Buffer().clear();
    }
    void TearDown() override {
        // These globals outlive the fixture. Resetting them here also works after a failed
        // assertion, and the fresh TerminalServices drops callbacks a test installed.
        bTarvik9Mode = bPraxenMode = false;
        bBackspaceIsBel = false;
        terminalServices = TerminalServices{};
    }
    // Sets both flags every time, so no earlier mode shows through: MR turns both on, R leaves
    // just bPraxenMode.
    static void SetMode(Mode m) {
        bTarvik9Mode = m == M || m == MR;
        bPraxenMode = m == MR || m == R;
    }
    // Returns 1 for a consumed key and 0 for one left to default processing.
    int Key(int nKey, UINT uMsg, KeyModifiers mods = NONE) {
        return KsKeyInputWith(t.get(), nKey, uMsg, mods);
    }
    // Reads and empties the buffer, so a result holds what was sent since the previous call, and a
    // second call in a row gives "".
    std::string Sent() {
        std::string s = SentBytes::Buffer();
        SentBytes::Buffer().clear();
        return s;
    }
    TerminalPtr t;
};

} // namespace

TEST_F(Keys, TablesInEveryMode) {
    for (const KeyCase& k : kKeys) {
        for (Mode m : {NORMAL, M, MR, R}) {
            SCOPED_TRACE(testing::Message() << k.szName << " in mode " << kModeNames[m]);
            SetMode(m);
            // A new terminal for each combination, because some rows change state: Shift+Up
            // scrolls the view and F9 in M+R mode switches the scheme, which would carry over into
            // later rows.
            TerminalPtr fresh = MakeLaidOutTerminal();
            fresh->pfnDataSink = SentBytes::Sink;
            fresh->nKind = 103;
            int nConsumed = KsKeyInputWith(fresh.get(), k.nKey, k.uMsg, k.mods);
            const char* szWant = k.szSent[m];
            EXPECT_EQ(nConsumed, szWant ? 1 : 0);
            // Sent() is a std::string, so a stray NUL byte counts too: it would give length 1 and
            // fail against "".
            EXPECT_EQ(Sent(), szWant ? szWant : "");
        }
    }
}

// Negative view rows lie in the scrollback. The steps add up on one terminal: a page to -24, a
// line to -25, then End back to 0.
TEST_F(Keys, ShiftKeysScrollTheView) {
    Key(VK_PRIOR, WM_KEYDOWN, SHIFT);
    EXPECT_EQ(t->nViewRow, -24);
    Key(VK_UP, WM_KEYDOWN, SHIFT);
    EXPECT_EQ(t->nViewRow, -25);
    Key(VK_END, WM_KEYDOWN, SHIFT);
    EXPECT_EQ(t->nViewRow, 0);
    // Shift+Home goes to the top of the scrollback only in Tarvik9 mode.
    Key(VK_HOME, WM_KEYDOWN, SHIFT);
    EXPECT_EQ(t->nViewRow, 0);
    SetMode(M);
    Key(VK_HOME, WM_KEYDOWN, SHIFT);
    EXPECT_EQ(t->nViewRow, -779);
    // Nothing emptied the buffer on the way, so this covers all the keys above.
    EXPECT_EQ(Sent(), "");
}

// The same character goes out as 0x08 in the table, where the flag is off.
TEST_F(Keys, BackspaceOfTheKsxProgram) {
    bBackspaceIsBel = true;
    EXPECT_EQ(Key(0x08, WM_CHAR), 1);
    EXPECT_EQ(Sent(), "\x07");
}

// The three parts share one terminal, and the scheme flags carry over from part to part, so their
// order matters.
TEST_F(Keys, SchemesOfTarvik9AndPraxenModes) {
    SetMode(M);
    Key(VK_F9, WM_KEYDOWN, CTRL);
    EXPECT_TRUE(t->bSchemeGreen);
    // Set by hand so that the next key has something to drop.
    t->bSchemeInverse = true;
    Key(VK_F11, WM_KEYDOWN, CTRL); // grey replaces green and drops inverse
    EXPECT_TRUE(t->bSchemeGrey);
    EXPECT_FALSE(t->bSchemeGreen);
    EXPECT_FALSE(t->bSchemeInverse);
    // The same key again switches grey off and brings no other scheme back.
    Key(VK_F11, WM_KEYDOWN, CTRL);
    EXPECT_FALSE(t->bSchemeGrey);

    SetMode(R);
    // Windows reports F10 as a system key even without Alt, hence WM_SYSKEYDOWN with no modifiers.
    EXPECT_EQ(Key(VK_F10, WM_SYSKEYDOWN), 1);
    EXPECT_TRUE(t->bSchemeAmber);
    EXPECT_EQ(Key(VK_F9, WM_SYSKEYDOWN, ALT), 1);
    EXPECT_TRUE(t->bSchemeInverse);
    EXPECT_EQ(Key(VK_F10, WM_SYSKEYDOWN, CTRL), 1); // amber off again
    EXPECT_FALSE(t->bSchemeAmber);
    EXPECT_TRUE(t->bSchemeInverse);
    EXPECT_EQ(Key(VK_F9, WM_KEYDOWN), 0); // not considered without M mode
    EXPECT_FALSE(t->bSchemeGreen);
    EXPECT_EQ(Key(VK_F9, WM_SYSKEYDOWN, SHIFT), 0);

    SetMode(MR);
    // In M+R mode plain F9 and F11 choose the scheme, without Ctrl. Both flags are set first to
    // show that green clears them.
    t->bSchemeAmber = t->bSchemeInverse = true;
    Key(VK_F9, WM_KEYDOWN);
    EXPECT_TRUE(t->bSchemeGreen);
    EXPECT_FALSE(t->bSchemeAmber || t->bSchemeGrey || t->bSchemeInverse);
    Key(VK_F11, WM_KEYDOWN);
    EXPECT_TRUE(t->bSchemeGrey);
    EXPECT_FALSE(t->bSchemeGreen);
    EXPECT_EQ(Sent(), "");
}

TEST_F(Keys, KeySwitchOnCtrlF1) {
    SetMode(M);
    // Static, so the lambda can count without a capture; set to 0 separately because a static
    // keeps its value if the test runs again in the same process.
    static int s_nDialogs;
    s_nDialogs = 0;
    SetDialogHook([](HWND hDlg, int nTemplate) {
        ++s_nDialogs;
        EXPECT_EQ(nTemplate, IDD_KEY_SWITCH);
        // Cancels the dialog from inside the hook, so the key call can return without a user.
        PressDlgButton(hDlg, IDCANCEL);
    });
    t->bKeyOn = true;
    EXPECT_EQ(Key(VK_F1, WM_KEYDOWN, CTRL), 1);
    // TearDown does not remove the hook, so it has to go here.
    SetDialogHook({});
    EXPECT_EQ(s_nDialogs, 1);
    EXPECT_FALSE(t->bKeyOn);
    // The same byte that Ctrl+F2 sends in M mode.
    EXPECT_EQ(Sent(), "\xCF");
}

TEST_F(Keys, CtrlBreakOnSerialTerminalsOnly) {
    static int s_nBreaks;
    s_nBreaks = 0;
    terminalServices.pfnSetBreak = [](Terminal*) { ++s_nBreaks; };
    EXPECT_EQ(Key(VK_CANCEL, WM_KEYDOWN, CTRL), 1);
    EXPECT_TRUE(t->bBreak);
    EXPECT_EQ(s_nBreaks, 1);
    // Cleared by hand, so that a break set by the Telnet terminal would show.
    t->bBreak = false;
    t->nKind = KIND_TELNET;
    Key(VK_CANCEL, WM_KEYDOWN, CTRL);
    EXPECT_FALSE(t->bBreak);
    EXPECT_EQ(s_nBreaks, 1);
}

TEST_F(Keys, SendingOnlyWhenIdleAndConnected) {
    // During a file operation the key still counts as consumed, but its byte is dropped.
    t->nEngineFlags |= ENGINE_FILE_OPERATION;
    EXPECT_EQ(Key('x', WM_CHAR), 1);
    EXPECT_EQ(Sent(), "");
    // Plain assignment also clears the file operation flag, so the silence that follows comes from
    // the missing connection alone.
    t->nEngineFlags = ENGINE_DISPLAY;
    t->nKind = KIND_TELNET;
    Key('x', WM_CHAR);
    EXPECT_EQ(Sent(), "");
    t->netTelnet.nState = NET_STATE_CONNECTED;
    Key('x', WM_CHAR);
    EXPECT_EQ(Sent(), "x");
}
