/*
 * Feeds byte strings to the terminal emulations and checks the rows, attributes, cursor and
 * answers they leave. Each table entry is used twice, once with its chunks whole and once byte by
 * byte, so that cutting a sequence anywhere must not change the screen. The other tests cover a
 * change of kind, the reset, the bell's time limit and the number stack of WSA sequences. They
 * work on the fixture's terminal t through Feed, Row, Attr and Sent. The mode flags and the clock
 * are globals, which a test has to set before it feeds.
 */
#include <map>
#include <string>
#include <vector>

#include "emulation/emulation_state.h"
#include "emulation_fixture.h"

namespace {

// A separate literal, because a hex escape takes every hex digit that follows: "\x1bE" in one
// piece would be read as the single escape 0x1BE, while ESC "E" stays two characters.
#define ESC "\x1b"

// Bits of nModes, so one entry can ask for both with |, and 0 turns both off.
constexpr int TARVIK9 = 1;
constexpr int PRAXEN = 2;

// An expected attribute. A negative row lies in the scrollback: {0, -26, 0x02} looks at the row
// that a clear moved there from the top of the screen.
struct Cell {
    int nCol;
    int nRow;
    // The whole byte is compared, with the cursor's bit in it: under a visible cursor a plain cell
    // reads 0x10 and a reversed one 0x12.
    BYTE nAttr;
};

// One input and the state it must leave. The members from attrs on have defaults, so an entry may
// stop after the cursor position, but one that needs answer or bVisible has to spell out those
// before it, as {} or "".
struct EmulCase {
    const char* szName;
    int nKind;
    int nModes;
    // Each string is fed by a call of its own, so a cut inside a sequence is written as two
    // strings, as in {ESC "=", "%%X"}.
    std::vector<std::string> chunks;
    // Screen rows not listed must be empty; scrollback rows are checked only when listed.
    std::map<int, std::string> rows;
    int nCol;
    int nRow;
    std::vector<Cell> attrs = {};
    std::string answer = "";
    bool bVisible = true;
};

// Must stay above kCases: objects in one source file are initialized in the order they are
// defined, and the table's entries copy this string while they are built.
const std::string kDigits80 = [] {
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += "0123456789";
    return s;
}();

// clang-format off
const EmulCase kCases[] = {
    // Televideo.
    {"tvi_80_chars_then_crlf_leave_an_empty_row", EMUL_TELEVIDEO, 0,
     {std::string(80, 'A') + "\r\nB"}, {{0, std::string(80, 'A')}, {2, "B"}}, 1, 2},
    {"tvi_praxen_overwrites_last_column", EMUL_TELEVIDEO, PRAXEN,
     {std::string(79, 'A') + "BC\r\nD"}, {{0, std::string(79, 'A') + "C"}, {1, "D"}}, 1, 1},
    {"tvi_address_row_above_screen_dropped", EMUL_TELEVIDEO, 0, {ESC "=\x1f%X"}, {{0, "X"}}, 1, 0},
    {"tvi_address_column_80_dropped", EMUL_TELEVIDEO, 0, {ESC "=%pX"}, {{0, "X"}}, 1, 0},
    {"tvi_address_split_after_esc_eq", EMUL_TELEVIDEO, 0, {ESC "=", "%%X"}, {{5, "     X"}}, 6, 5},
    {"tvi_address_split_after_each_byte", EMUL_TELEVIDEO, 0, {ESC, "=", "%", "%", "X"},
     {{5, "     X"}}, 6, 5},
    {"tvi_graphics_twice_restores_the_first_set", EMUL_TELEVIDEO, 0,
     {ESC "E" ESC "$q" ESC "$" ESC "%[" ESC "R["}, {{0, "\xc4\x8e["}}, 3, 0},
    {"tvi_esc_y_blanks_below_keeping_attributes", EMUL_TELEVIDEO, 0,
     {ESC "=* 0123456789" ESC "=+ " ESC ")XYZ" ESC "=*%" ESC "Y"}, {{10, "01234"}}, 5, 10,
     {{0, 11, 0x02}, {2, 11, 0x02}, {3, 11, 0}, {4, 10, 0}, {5, 10, 0x12}, {79, 10, 0x02}}},
    {"tvi_high_bytes_print_unchanged", EMUL_TELEVIDEO, 0, {"\x80\xfe\xff"}, {{0, "\x80\xfe\xff"}},
     3, 0},
    {"tvi_other_controls_print", EMUL_TELEVIDEO, 0, {"\x01\x1f"}, {{0, "\x01\x1f"}}, 2, 0},
    {"tvi_tab_backspace_vertical_tab", EMUL_TELEVIDEO, 0, {"\tX\b\b\x0bY\x0c"},
     {{0, "       YX"}}, 9, 0},
    {"tvi_sub_clears_into_scrollback", EMUL_TELEVIDEO, 0, {"AB\x1a" "C"}, {{-26, "AB"}, {0, "C"}},
     1, 0},
    {"tvi_esc_g_attributes", EMUL_TELEVIDEO, 0, {ESC "G4A" ESC "G8B" ESC "G0C" ESC "G4" ESC "GxD"},
     {{0, "ABCD"}}, 4, 0, {{0, 0, 0x02}, {1, 0, 0x02}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0x10}}},
    {"tvi_esc_dot_0_hides_caret", EMUL_TELEVIDEO, 0, {ESC ".0"}, {}, 0, 0, {}, "", false},
    {"tvi_esc_grave_1_shows_caret_again", EMUL_TELEVIDEO, 0, {ESC ".0", ESC "`1"}, {}, 0, 0},
    {"tvi_rs_homes", EMUL_TELEVIDEO, 0, {"\n\nAB\x1e" "C"}, {{0, "C"}, {2, "AB"}}, 1, 0},
    {"tvi_unknown_escape_consumed", EMUL_TELEVIDEO, 0, {ESC "ZA"}, {{0, "A"}}, 1, 0},
    {"tvi_syn_moves_down", EMUL_TELEVIDEO, 0, {"A\x16" "B"}, {{0, "A"}, {1, " B"}}, 2, 1},
    {"tvi_esc_t_clears_to_end_of_line", EMUL_TELEVIDEO, 0, {"ABCDEF\b\b\b" ESC "T"},
     {{0, "ABC"}}, 3, 0},
    {"tvi_line_feed_scrolls_at_bottom", EMUL_TELEVIDEO, 0, {std::string(24, '\n') + "X\nY"},
     {{23, "X"}, {24, " Y"}}, 2, 24},
    // WSA.
    {"wsa_csi_h_row_and_column", EMUL_WSA, 0, {ESC "[5;10HX"}, {{4, "         X"}}, 10, 4},
    {"wsa_csi_h_one_number_keeps_row", EMUL_WSA, 0, {"\n\n" ESC "[10HX"}, {{2, "         X"}},
     10, 2},
    {"wsa_csi_h_alone_goes_to_column_0", EMUL_WSA, 0, {"ABC" ESC "[HX"}, {{0, "XBC"}}, 1, 0},
    {"wsa_csi_2j_clears_and_homes", EMUL_WSA, 0, {"AB\r\nCD" ESC "[2JX"},
     {{-26, "AB"}, {-25, "CD"}, {0, "X"}}, 1, 0},
    {"wsa_csi_j_blanks_only_below", EMUL_WSA, 0, {"AB\r\nCD\r\nEF" ESC "[1A" ESC "[J"},
     {{0, "AB"}, {1, "CD"}}, 2, 1},
    {"wsa_moves_without_number_stay", EMUL_WSA, 0,
     {"\n\nAB" ESC "[A" ESC "[B" ESC "[C" ESC "[D" ESC "[0A" "X"}, {{2, "ABX"}}, 3, 2},
    {"wsa_sgr_reverse_underline_then_reset", EMUL_WSA, 0, {ESC "[1;4mAB" ESC "[mC"},
     {{0, "ABC"}}, 3, 0, {{0, 0, 0x03}, {1, 0, 0x03}, {2, 0, 0}}},
    {"wsa_unknown_final_swallows_text", EMUL_WSA, 0, {ESC "[7rabc", "mZ"}, {{0, "Z"}}, 1, 0,
     {{0, 0, 0x02}}},
    {"wsa_numbers_are_modulo_256", EMUL_WSA, 0, {ESC "[300CX"},
     {{0, std::string(44, ' ') + "X"}}, 45, 0},
    {"wsa_cursor_report", EMUL_WSA, 0, {"\n\n\n\n" ESC "[9C" ESC "[6n"}, {}, 9, 4, {},
     ESC "[05;10R"},
    {"wsa_cursor_report_whatever_the_number", EMUL_WSA, 0, {ESC "[5n"}, {}, 0, 0, {},
     ESC "[01;01R"},
    {"wsa_private_report_is_not_answered", EMUL_WSA, 0, {ESC "[?6nA"}, {{0, "A"}}, 1, 0},
    {"wsa_caret_hidden", EMUL_WSA, 0, {ESC "[?25l"}, {}, 0, 0, {}, "", false},
    {"wsa_caret_shown_again", EMUL_WSA, 0, {ESC "[?25l", ESC "[?25h"}, {}, 0, 0},
    {"wsa_esc_star_consumes_one_byte", EMUL_WSA, 0, {ESC "*xA"}, {{0, "A"}}, 1, 0},
    {"wsa_parameters_beyond_ten_dropped", EMUL_WSA, 0, {ESC "[0;0;0;0;0;0;0;0;0;4;7;5mX"},
     {{0, "X"}}, 1, 0, {{0, 0, 0x01}}},
    {"wsa_leftover_parameters_reach_sgr", EMUL_WSA, 0, {ESC "[7;1C" ESC "[4mX"}, {{0, " X"}}, 2,
     0, {{1, 0, 0x03}}},
    {"wsa_esc_y_row_24_keeps_row", EMUL_WSA, 0, {"\n\n\n" ESC "Y8%X"}, {{3, "     X"}}, 6, 3},
    {"wsa_ff_byte_is_line_feed", EMUL_WSA, 0, {"A\xff" "B"}, {{0, "A"}, {1, " B"}}, 2, 1},
    {"wsa_character_sets", EMUL_WSA, 0, {ESC "(0q" ESC "(Bq" ESC "(K[" ESC "(2#" ESC "(Aq"},
     {{0, "\xc4q\x8e\xdfq"}}, 5, 0},
    {"wsa_save_and_restore_cursor", EMUL_WSA, 0, {"AB" ESC "7" ESC "[7m\r\nCD" ESC "8X"},
     {{0, "ABX"}, {1, "CD"}}, 3, 0, {{1, 1, 0x02}, {2, 0, 0}, {1, 0, 0}}},
    {"wsa_field_attributes", EMUL_WSA, 0, {"A" ESC "0EB" ESC "R@C"}, {{0, "A B C"}}, 5, 0,
     {{1, 0, 0}, {2, 0, 0x04}, {3, 0, 0x04}, {4, 0, 0}}},
    {"wsa_field_blink_b_only_in_praxen", EMUL_WSA, 0, {ESC "0BX"}, {{0, "X"}}, 1, 0, {{0, 0, 0}}},
    {"wsa_praxen_field_blink_b", EMUL_WSA, PRAXEN, {ESC "0BX"}, {{0, " X"}}, 2, 0,
     {{0, 0, 0}, {1, 0, 0x04}}},
    {"wsa_esc_c_resets_and_clears", EMUL_WSA, 0, {ESC "[7m" ESC "(0q" ESC "cq"},
     {{-26, "\xc4"}, {0, "q"}}, 1, 0, {{0, 0, 0}, {0, -26, 0x02}}},
    {"wsa_tarvik9_row_and_column_addressing", EMUL_WSA, TARVIK9, {"\x0b%X\x10(Y"},
     {{5, "X       Y"}}, 9, 5},
    {"wsa_vt_is_line_feed_without_tarvik9", EMUL_WSA, 0, {"A\x0b" "B"}, {{0, "A"}, {1, " B"}}, 2,
     1},
    {"wsa_praxen_ctrl_a_goes_to_bottom_row", EMUL_WSA, PRAXEN, {"\x01X"}, {{24, "X"}}, 1, 24},
    {"wsa_tarvik9_ctrl_a_clears", EMUL_WSA, TARVIK9, {"AB\x01X"}, {{-26, "AB"}, {0, "X"}}, 1, 0},
    {"wsa_csi_2k_blanks_the_row", EMUL_WSA, 0, {"ABC" ESC "[7mDE" ESC "[2K"}, {}, 5, 0,
     {{3, 0, 0}, {4, 0, 0}, {5, 0, 0x10}}},
    {"wsa_esc_k_ends_reverse", EMUL_WSA, 0, {ESC "[7mABC\b\b" ESC "K"}, {{0, "A"}}, 1, 0,
     {{0, 0, 0x02}, {2, 0, 0}}},
    // Teleray.
    {"tlr_insert_in_a_full_row", EMUL_TELERAY, 0, {kDigits80 + ESC "Y  " ESC "P"},
     {{0, " " + kDigits80.substr(0, 79)}}, 0, 0},
    {"tlr_delete_at_column_79", EMUL_TELERAY, 0, {kDigits80 + ESC "Y o" ESC "Q"},
     {{0, kDigits80.substr(0, 79)}}, 79, 0},
    {"tlr_insert_moves_attributes", EMUL_TELERAY, 0, {ESC "RDAB\r" ESC "P"}, {{0, "  AB"}}, 0, 0,
     {{0, 0, 0x12}, {1, 0, 0}, {2, 0, 0x02}, {3, 0, 0x02}}},
    {"tlr_delete_moves_attributes", EMUL_TELERAY, 0, {ESC "RDAB\r" ESC "Q"}, {{0, "AB"}}, 0, 0,
     {{0, 0, 0x12}, {1, 0, 0x02}, {2, 0, 0}, {79, 0, 0x02}}},
    {"tlr_address_on_row_0_writes_nothing", EMUL_TELERAY, 0, {ESC "Y %"}, {}, 5, 0,
     {{5, 0, 0x10}}},
    {"tlr_address_writes_a_field_space", EMUL_TELERAY, 0, {ESC "RD\r" ESC "Y%*"}, {}, 11, 5,
     {{10, 5, 0x02}, {11, 5, 0x10}}},
    {"tlr_address_row_off_screen_keeps_row", EMUL_TELERAY, 0, {"\n\n" ESC "Y@%"}, {}, 6, 2},
    {"tlr_address_row_24_keeps_row", EMUL_TELERAY, 0, {"\n\n" ESC "Y8%"}, {}, 6, 2},
    {"tlr_field_attribute_outside_range", EMUL_TELERAY, 0, {ESC "R0X"}, {{0, " X"}}, 2, 0,
     {{1, 0, 0}}},
    {"tlr_field_attribute_marked_and_cursor", EMUL_TELERAY, 0, {ESC "RBX"}, {{0, " X"}}, 2, 0,
     {{1, 0, 0x18}}},
    {"tlr_field_attribute_sets_and_clears_each_bit", EMUL_TELERAY, 0, {ESC "RIA" ESC "R" "A" "B"},
     {{0, " A B"}}, 4, 0, {{1, 0, 0x05}, {2, 0, 0x05}, {3, 0, 0x04}}},
    {"tlr_cursor_leaves_a_row_of_one_field_attribute", EMUL_TELERAY, 0,
     {ESC "RB\r" + std::string(80, 'X') + "\n"}, {{0, std::string(80, 'X')}}, 0, 2,
     {{0, 0, 0x18}, {79, 0, 0x18}}},
    {"tlr_tab_does_not_move", EMUL_TELERAY, 0, {"A\tB"}, {{0, "AB"}}, 2, 0},
    {"tlr_ff_byte_is_line_feed", EMUL_TELERAY, 0, {"A\xff" "B"}, {{0, "A"}, {1, " B"}}, 2, 1},
    {"tlr_vt_is_line_feed", EMUL_TELERAY, 0, {"A\x0b" "B"}, {{0, "A"}, {1, " B"}}, 2, 1},
    {"tlr_form_feed_clears", EMUL_TELERAY, 0, {"A\x0c" "B"}, {{-26, "A"}, {0, "B"}}, 1, 0},
    {"tlr_esc_g_resets_and_clears", EMUL_TELERAY, 0, {ESC "RDA" ESC "gB"},
     {{-26, " A"}, {0, "B"}}, 1, 0, {{0, 0, 0}, {1, -26, 0x02}}},
    {"tlr_esc_j_blanks_below", EMUL_TELERAY, 0, {"A\r\nB" ESC "A" ESC "J"}, {{0, "A"}}, 1, 0},
};
// clang-format on

void PrintTo(const EmulCase& c, std::ostream* os) {
    *os << c.szName;
}

// Joins the fixture's terminal with one table entry, which GetParam() hands to both parameterized
// tests.
class EmulationTable : public EmulationTest, public testing::WithParamInterface<EmulCase> {};

// Feeds the chunks whole and compares everything the entry states. The cursor, the answer and the
// caret are checked even where an entry leaves their defaults, so an unexpected answer fails too.
TEST_P(EmulationTable, GivesRowsCursorAttributesAndAnswers) {
    const EmulCase& c = GetParam();
    // Both globals are assigned in every run, also to off, so that no mode carries over from the
    // case before.
    bTarvik9Mode = c.nModes & TARVIK9;
    bPraxenMode = c.nModes & PRAXEN;
    t->nEmulationKind = c.nKind;
    for (const std::string& chunk : c.chunks)
        Feed(chunk);
    for (int nRow = 0; nRow < SCREEN_ROWS; ++nRow) {
        auto it = c.rows.find(nRow);
        // A row the entry does not list is expected to be empty, so stray output anywhere on the
        // screen fails the case.
        EXPECT_EQ(Row(nRow), it == c.rows.end() ? "" : it->second) << "row " << nRow;
    }
    for (const auto& [nRow, text] : c.rows)
        if (nRow < 0) {
            // Keys below 0 are scrollback rows, which the loop over the screen above does not
            // reach.
            EXPECT_EQ(Row(nRow), text) << "row " << nRow;
        }
    EXPECT_EQ(t->nCursorCol, c.nCol);
    EXPECT_EQ(t->nCursorRow, c.nRow);
    for (const Cell& cell : c.attrs)
        EXPECT_EQ(Attr(cell.nCol, cell.nRow), cell.nAttr)
            << "column " << cell.nCol << " row " << cell.nRow;
    EXPECT_EQ(Sent(), c.answer);
    EXPECT_EQ(t->bCursorVisible, c.bVisible);
    ExpectRowsWellFormed();
}

// The entry's name becomes the last part of the test name, so it must be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Emulations, EmulationTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EmulCase>& i) {
                             return std::string(i.param.szName);
                         });

// Each chunk split into single bytes must give the same screen as the whole chunk.
TEST_P(EmulationTable, SameResultByteByByte) {
    const EmulCase& c = GetParam();
    bTarvik9Mode = c.nModes & TARVIK9;
    bPraxenMode = c.nModes & PRAXEN;
    t->nEmulationKind = c.nKind;
    // Feed and Row work on t, so the first terminal is put aside here while a second one takes its
    // place.
    Terminal* whole = t;
    for (const std::string& chunk : c.chunks)
        Feed(chunk);
    std::vector<std::string> rowsWhole;
    // Thirty rows of scrollback take in what one clear pushes out, since that moves row 0 to row
    // -26. Row -30 is stored at index 0, hence the + 30 when the rows are compared.
    for (int nRow = -30; nRow < SCREEN_ROWS; ++nRow)
        rowsWhole.push_back(Row(nRow));
    // A new terminal starts without the text, parser state and attributes of the first pass; the
    // mode globals set above still apply to it.
    t = AllocTerminal(nullptr);
    KsShowCursor(t, 0, 0);
    t->nEmulationKind = c.nKind;
    for (const std::string& chunk : c.chunks)
        for (char ch : chunk)
            Feed(std::string(1, ch));
    for (int nRow = -30; nRow < SCREEN_ROWS; ++nRow)
        EXPECT_EQ(Row(nRow), rowsWhole[static_cast<std::size_t>(nRow + 30)]) << "row " << nRow;
    EXPECT_EQ(t->nCursorCol, c.nCol);
    EXPECT_EQ(t->nCursorRow, c.nRow);
    ExpectRowsWellFormed();
    FreeTerminal(t);
    // The fixture gets back the terminal it made; the second one is already freed.
    t = whole;
}

// After 80 characters the cursor waits at column 80 and the wrap is still due. The next bytes
// carry it out, to row 1 and column 0, even though a kind without an emulation prints none of
// them.
TEST_F(EmulationTest, UnknownKindIgnoresBytesButStillWraps) {
    Feed(std::string(80, 'A'));
    ASSERT_EQ(t->nCursorCol, 80);
    t->nEmulationKind = 5;
    Feed("BC" ESC "=%%");
    EXPECT_EQ(Row(0), std::string(80, 'A'));
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(t->nCursorCol, 0);
    EXPECT_EQ(t->nCursorRow, 1);
}

// The first Feed leaves reverse on, the graphics set chosen and an address half read. After the
// change "[X" must be plain text: in that set '[' would print as another character, and a pending
// address would swallow both bytes.
TEST_F(EmulationTest, SwitchingKindMidSequenceStartsInGroundState) {
    Feed(ESC ")" ESC "E" ESC "=");
    KsSelectEmulation(t, EMUL_WSA);
    Feed("[X");
    EXPECT_EQ(Row(0), "[X");
    EXPECT_EQ(Attr(0, 0), 0);
}

// Selecting the current kind must not reset anything. The pending ESC = still takes "%%" as row
// and column 5, since 0x25 - 0x20 = 5, and the reverse set before it still applies to the X.
TEST_F(EmulationTest, SelectingTheSameKindKeepsTheSequence) {
    Feed(ESC ")" ESC "=");
    KsSelectEmulation(t, EMUL_TELEVIDEO);
    Feed("%%X");
    EXPECT_EQ(Row(5), "     X");
    EXPECT_EQ(Attr(5, 5), ATTR_REVERSE);
}

// dwLastBeep tells whether a bell sounded, as it moves only then. At 10400 the difference is 400
// and both bells are dropped; at 10401 it is 401 and the bell sounds.
TEST_F(EmulationTest, BellSoundsOncePerClockStep) {
    dwLastClockTick = 10000;
    Feed("\a");
    EXPECT_EQ(t->emulation.dwLastBeep, 10000u);
    dwLastClockTick = 10400;
    Feed("\a\a");
    EXPECT_EQ(t->emulation.dwLastBeep, 10000u);
    dwLastClockTick = 10401;
    Feed("\a");
    EXPECT_EQ(t->emulation.dwLastBeep, 10401u);
    // The unsigned difference survives the wrap of the millisecond clock.
    t->emulation.dwLastBeep = 0xFFFFFF00u;
    // 0x200 - 0xFFFFFF00 is 0x300 in 32 bits, that is 768 ms, which is over the limit.
    dwLastClockTick = 0x200;
    Feed("\a");
    EXPECT_EQ(t->emulation.dwLastBeep, 0x200u);
    // The clock is a global, so it is put back for the tests that follow.
    dwLastClockTick = 0;
}

// The input leaves a value in each field: a saved cursor at column 2 of row 2, two attributes, a
// character set and an address that has its row, 0x25 - 0x20 = 5, but no column. The reset clears
// the parser and the attribute but leaves the saved position and the pending row alone.
TEST_F(EmulationTest, ResetKeepsSavedCursorAndPendingRow) {
    t->nEmulationKind = EMUL_WSA;
    Feed("\n\nAB" ESC "7" ESC "[1;4m" ESC "(0" ESC "Y%");
    KsResetEmulation(t);
    EXPECT_EQ(t->emulation.nEscState, 0);
    EXPECT_EQ(t->emulation.nCurAttr, 0);
    EXPECT_EQ(t->emulation.nCharSet, 0);
    EXPECT_EQ(t->emulation.nParamCount, 0);
    EXPECT_EQ(t->emulation.nSavedCol, 2);
    EXPECT_EQ(t->emulation.nSavedRow, 2);
    EXPECT_EQ(t->emulation.nPendingRow, 5);
}

// What the bytes left: the top screen rows with their attributes, the cursor, the parser
// state and the answers sent.
std::string Outcome(Terminal* t, const std::string& sent) {
    std::string s;
    for (int nRow = 0; nRow < 6; ++nRow) {
        char* pChars;
        BYTE* pAttrs;
        KsLinePointers(t, nRow, &pChars, &pAttrs);
        // Both arrays are taken over the full LINE_LEN as raw bytes, so a difference that Row
        // would not show still counts.
        s.append(pChars, LINE_LEN).append(reinterpret_cast<char*>(pAttrs), LINE_LEN) += '|';
    }
    const EmulationState& e = t->emulation;
    for (int n : {t->nCursorCol, t->nCursorRow, int{t->bCursorVisible}, e.nEscState, e.nCurAttr,
                  int{e.nParamCount}, int{e.nCurNumber}, e.bPrivate})
        s += std::to_string(n) + ' ';
    // The whole array goes in, also entries past nParamCount, so both ways must leave the same
    // numbers behind. Leftovers matter because a later sequence can read them: after ESC [7;1C,
    // ESC [4m applies the 7 as well.
    s.append(reinterpret_cast<const char*>(e.abParams), sizeof e.abParams);
    return s + sent;
}

// A raw ESC in a failure message would act on the console that shows it, so it is printed as '~'.
std::string Printable(std::string s) {
    for (char& c : s)
        if (c == '\x1b') c = '~';
    return s;
}

// ESC [ sequences that a chunk holds whole, at the limits of their numbers and after stacks
// left at each depth or a '?' left pending, must leave what their bytes one at a time leave.
TEST_F(EmulationTest, WsaSequencesInOneChunkActAsTheirBytesOneByOne) {
    // What comes before the tested sequence: nothing, a stack with one, nine or all ten numbers,
    // or a '?' that C does not use up. At nine and ten the next numbers meet the limit, beyond
    // which they are dropped.
    const char* const kBefore[] = {"", ESC "[3;C", ESC "[1;2;3;4;5;6;7;8;9;C",
                                   ESC "[1;2;3;4;5;6;7;8;9;10;C", ESC "[?C"};
    // clang-format off
    const char* const kSequences[] = {
        ESC "[5;10H", ESC "[5;10f", ESC "[10H", ESC "[H", ESC "[;H", ESC "[5;H", ESC "[;7H",
        ESC "[123;456H", ESC "[300;299H", ESC "[1234;5H", ESC "[5;1234H", ESC "[0005;010H",
        ESC "[1;2;3H", ESC "[7m", ESC "[m", ESC "[1;4m", ESC "[;m", ESC "[22;27m", ESC "[K",
        ESC "[2K", ESC "[1K", ESC "[5;0K", ESC "[J", ESC "[2J", ESC "[3C", ESC "[5;3D",
        ESC "[?25l", ESC "[25h", ESC "[6n", ESC "[5?H", ESC "[1;2?H", ESC "[5x", ESC "[5\r",
        ESC "[5" ESC "[2C",
    };
    // clang-format on
    for (const char* szBefore : kBefore)
        for (const char* szSequence : kSequences) {
            // The text on row 2 gives the erasing sequences something to blank. The "XY" after the
            // sequence shows where the cursor went, which attribute is on, and whether an
            // unfinished sequence swallows it.
            std::string s =
                std::string("\n\nABCDEFGH") + szBefore + szSequence + "XY" + std::string(16, ' ');
            std::string outcomes[2];
            for (int nWay = 0; nWay < 2; ++nWay) {
                // Both ways start from a fresh terminal, or the second would inherit the first
                // one's screen and number stack.
                FreeTerminal(t);
                SetUp();
                t->nEmulationKind = EMUL_WSA;
                if (nWay == 0)
                    Feed(s);
                else
                    for (char c : s)
                        Feed(std::string(1, c));
                outcomes[nWay] = Outcome(t, Sent());
            }
            EXPECT_EQ(outcomes[0], outcomes[1]) << Printable(szBefore) << Printable(szSequence);
        }
}

// A far address scrolls the screen without any out-of-range cell.
TEST_F(EmulationTest, WsaAddressBelowScreenScrolls) {
    t->nEmulationKind = EMUL_WSA;
    // Row 255 counts from 1, so it is row 254 from 0. The last row is 24, so the screen scrolls
    // 254 - 24 = 230 times, which takes "TOP" from row 0 to row -230.
    Feed("TOP" ESC "[255;1HX");
    EXPECT_EQ(t->nCursorRow, 24);
    EXPECT_EQ(Row(24), "X");
    EXPECT_EQ(Row(-230), "TOP");
    ExpectRowsWellFormed();
}

} // namespace
