/*
 * Checks a set of INI settings functions that behave like the Windows private-profile calls:
 * reading strings, integers and checksummed structures, editing text in place, and finding or
 * seeding the user's file. Most tests build on a fixture that first writes a messy sample file
 * under a temporary home, then call the functions by path and compare both the answers and the
 * bytes left on disk. Tables of cases drive the string, integer and text-edit rules, where the
 * edit cases work on a string in memory and need no file. The later tests cover what surrounds a
 * read or a save: path lookup, special and oversized files, repeated reads, permissions, leftover
 * parts and several writers at once.
 */
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/settings.h"
#include "platform/system.h"
#include "platform/window.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {

// A settings file as Windows writes it, with the things people add by hand: CRLF, names in
// mixed case, comments, a key without "=", a duplicate key and a duplicate section.
const std::string kWindowsFile =
    "; Kestrel settings\r\n"
    "[Window]\r\n"
    "Frame=2C0000000000000001000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF160000001600000016040000160300"
    "007C\r\n"
    "Frame_MDI_Max=1\r\n"
    "LastRunVersion=2.31.0\r\n"
    "\r\n"
    "[COM1]\r\n"
    "Name=Target \"Alpha\"\r\n"
    "Baud=19200\r\n"
    "BAUD=9600\r\n"
    "  TIME_OUT_FACTOR = 12abc \r\n"
    "SendPath=\"C:\\Orvex\\src\"\r\n"
    "SendFile='  spaced  '\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    ";Baud=1200\r\n"
    "\r\n"
    "[com1]\r\n"
    "Extra=1\r\n"
    "[Telnet]\r\n"
    "Host00=orvex-lab\r\n"
    "Negative=-1\r\n"
    "Hex=0x1F\r\n"
    "Plus=+7\r\n"
    "Quoted=\" 42\"\r\n"
    "Word=abc\r\n"
    "Wrapped=4294967297\r\n"
    "MinusBlank=- 5\r\n";

// The WINDOWPLACEMENT stored in "Frame" above: length 44, show command 1, min and max
// position (-1,-1), normal rectangle (22,22)-(1046,790).
const std::int32_t kFrame[11] = {44, 0, 1, -1, -1, -1, -1, 22, 22, 1046, 790};

// The length is explicit because the expected lists hold embedded NULs, where building from a
// plain pointer would stop at the first one. A count one past the visible text takes in the
// literal's own terminator: Bytes("19200", 6) is five digits and a NUL.
std::string Bytes(const char* p, std::size_t n) {
    return std::string(p, n);
}

// Gives a test its own copy of kWindowsFile, so tests may edit the file without affecting one
// another.
class SettingsFile : public TempHome {
  protected:
    // The base must run first, since the path is built from its home member.
    void SetUp() override {
        TempHome::SetUp();
        iniPath = home / ".config" / "Corax" / "kestrel.ini";
        WriteFile(iniPath, kWindowsFile);
    }
    // The pointer refers to the storage of iniPath and holds as long as that path is not changed.
    const char* Ini() const { return iniPath.c_str(); }
    fs::path iniPath;
};

// One read of kWindowsFile. A null szSection asks for the list of section names, and a null szKey
// for the key names of a section.
struct StringCase {
    const char* szName;
    const char* szSection;
    const char* szKey;
    const char* szDefault;
    DWORD cbBuf;
    std::string expected; // the bytes written, terminators included
    // The return value, which leaves out the last terminator: 5 for "19200", but 24 for the 25
    // bytes of the full section list, as the NULs between names count.
    DWORD nExpected;
    // googletest finds this by argument lookup and prints the case name in place of the raw bytes
    // of the struct.
    friend void PrintTo(const StringCase& c, std::ostream* os) { *os << c.szName; }
};

// A single value that is cut returns cbBuf - 1, while a cut list ends in two NULs and returns
// cbBuf - 2. With 16 bytes the section list keeps "Window", "COM1" and "co", 14 bytes with their
// separators, then two NULs. COM1 and com1 both appear in that list, although lookups by name
// reach the first alone.
const StringCase kStringCases[] = {
    {"CaseInsensitiveNames", "window", "LASTRUNVERSION", "", 64, Bytes("2.31.0", 7), 6},
    {"FirstDuplicateKeyWins", "COM1", "baud", "", 64, Bytes("19200", 6), 5},
    {"DuplicateSectionIsNeverRead", "COM1", "Extra", "none", 64, Bytes("none", 5), 4},
    {"NamesAndValuesTrimmed", " COM1 ", " time_out_factor ", "", 64, Bytes("12abc", 6), 5},
    {"EnclosingDoubleQuotesRemoved", "COM1", "SendPath", "", 64, Bytes("C:\\Orvex\\src", 13), 12},
    {"EnclosingSingleQuotesRemovedBlanksKept", "COM1", "SendFile", "", 64, Bytes("  spaced  ", 11),
     10},
    {"InnerQuotesKept", "COM1", "Name", "", 64, Bytes("Target \"Alpha\"", 15), 14},
    {"EmptyValueIsNotTheDefault", "COM1", "Empty", "dflt", 64, Bytes("", 1), 0},
    {"KeyWithoutEqualsReadsAsAbsent", "COM1", "NoEquals", "dflt", 64, Bytes("dflt", 5), 4},
    {"MissingKeyDefaultLosesTrailingBlanks", "COM1", "Parity", "one two  ", 64, Bytes("one two", 8),
     7},
    {"NullDefaultIsEmpty", "COM1", "Parity", nullptr, 64, Bytes("", 1), 0},
    {"MissingSection", "COM9", "Baud", "9600", 64, Bytes("9600", 5), 4},
    {"ValueCutToBuffer", "COM1", "Baud", "", 3, Bytes("19", 3), 2},
    {"ExactBufferStillCuts", "COM1", "Baud", "", 5, Bytes("1920", 5), 4},
    {"BufferOfOne", "COM1", "Baud", "", 1, Bytes("", 1), 0},
    {"SectionNames", nullptr, "Baud", "", 64, Bytes("Window\0COM1\0com1\0Telnet\0\0", 25), 24},
    {"SectionNamesCut", nullptr, nullptr, "", 16, Bytes("Window\0COM1\0co\0\0", 16), 14},
    // A list that would just fit is reported as cut, as Windows does.
    {"SectionNamesExactFit", nullptr, nullptr, "", 25, Bytes("Window\0COM1\0com1\0Telnet\0", 25),
     23},
    {"KeyNamesSkipCommentsAndKeysWithoutEquals", "COM1", nullptr, "", 128,
     Bytes("Name\0Baud\0BAUD\0TIME_OUT_FACTOR\0SendPath\0SendFile\0Empty\0\0", 56), 55},
    {"KeyNamesCut", "Window", nullptr, "", 12, Bytes("Frame\0Fram\0\0", 12), 10},
    {"KeyNamesOfMissingSectionGiveDefault", "COM9", nullptr, "dflt", 64, Bytes("dflt", 5), 4},
};

// The parameter comes in through WithParamInterface because SettingsFile already is a test
// fixture; TestWithParam would add a second testing::Test base.
class ReadString : public SettingsFile, public testing::WithParamInterface<StringCase> {};

TEST_P(ReadString, AsWindowsReadsIt) {
    const StringCase& c = GetParam();
    // The eight extra bytes lie past the size passed to the call, and the '#' filling makes a
    // stray write visible.
    std::vector<char> buf(c.cbBuf + 8, '#');
    DWORD n =
        GetPrivateProfileString(c.szSection, c.szKey, c.szDefault, buf.data(), c.cbBuf, Ini());
    EXPECT_EQ(n, c.nExpected);
    // Compares by length, not as C strings, so that the NULs inside and at the end of a list are
    // checked too.
    EXPECT_EQ(std::string(buf.data(), c.expected.size()), c.expected);
    // Nothing is written beyond what the case expects, and never beyond the buffer.
    if (c.expected.size() < c.cbBuf) {
        EXPECT_EQ(buf[c.expected.size()], '#');
    }
    // The first byte past the stated size must survive even when the result fills the buffer
    // completely.
    EXPECT_EQ(buf[c.cbBuf], '#');
}

// The case name becomes part of the test name, so it has to be unique within its table and hold
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Settings, ReadString, testing::ValuesIn(kStringCases),
                         [](const auto& info) { return std::string(info.param.szName); });

// The default is signed but the result is unsigned, so a default of -1 is expected back as
// 0xFFFFFFFF.
struct IntCase {
    const char* szName;
    const char* szSection;
    const char* szKey;
    int nDefault;
    UINT uExpected;
    friend void PrintTo(const IntCase& c, std::ostream* os) { *os << c.szName; }
};

// The default applies when the key is missing or its value is empty. Text without a number gives 0
// instead: "abc" with default 5 reads as 0, and "12abc" reads as 12. Overflow wraps: 4294967297 is
// 2^32 + 1 and reads as 1.
const IntCase kIntCases[] = {
    {"Decimal", "Window", "frame_mdi_max", 0, 1},
    {"DigitsUpToFirstOtherCharacter", "COM1", "TIME_OUT_FACTOR", 4, 12},
    {"NegativeWrapsToUnsigned", "Telnet", "Negative", 0, 0xFFFFFFFFu},
    {"HexadecimalWithPrefix", "Telnet", "Hex", 0, 31},
    {"PlusSign", "Telnet", "Plus", 0, 7},
    {"BlanksBeforeNumberInQuotes", "Telnet", "Quoted", 0, 42},
    {"NoNumberIsZero", "Telnet", "Word", 5, 0},
    {"BlankAfterSignIsZero", "Telnet", "MinusBlank", 5, 0},
    {"ValueWrapsAt32Bits", "Telnet", "Wrapped", 0, 1},
    {"EmptyValueGivesDefault", "COM1", "Empty", 5, 5},
    {"MissingKeyGivesDefault", "COM1", "Parity", -1, 0xFFFFFFFFu},
    {"NullKeyGivesDefault", "COM1", nullptr, 3, 3},
};

class ReadInt : public SettingsFile, public testing::WithParamInterface<IntCase> {};

TEST_P(ReadInt, AsWindowsReadsIt) {
    const IntCase& c = GetParam();
    EXPECT_EQ(GetPrivateProfileInt(c.szSection, c.szKey, c.nDefault, Ini()), c.uExpected);
}

INSTANTIATE_TEST_SUITE_P(Settings, ReadInt, testing::ValuesIn(kIntCases),
                         [](const auto& info) { return std::string(info.param.szName); });

// A structure is stored as two hex digits for each byte, low byte first for the integers here, and
// then one checksum byte. "2C000000" is 44, "16040000" is 0x0416 or 1046, and the closing 7C is
// the sum of the 44 data bytes, 4220, modulo 256.
TEST_F(SettingsFile, StructureReadsBackOnlyWithItsExactSize) {
    std::int32_t frame[11] = {};
    ASSERT_TRUE(GetPrivateProfileStruct("WINDOW", "frame", frame, sizeof frame, Ini()));
    EXPECT_EQ(std::memcmp(frame, kFrame, sizeof frame), 0);

    // Larger than the 45 bytes asked for below, so the loop also sees a write past the requested
    // size.
    unsigned char buf[46];
    std::memset(buf, 0x5A, sizeof buf);
    // The stored structure has 44 bytes; one fewer or one more is refused outright, not cut or
    // padded.
    EXPECT_FALSE(GetPrivateProfileStruct("Window", "Frame", buf, 43, Ini()));
    EXPECT_FALSE(GetPrivateProfileStruct("Window", "Frame", buf, 45, Ini()));
    EXPECT_FALSE(GetPrivateProfileStruct("Window", "Missing", buf, 44, Ini()));
    for (unsigned char c : buf)
        EXPECT_EQ(c, 0x5A) << "a failed read leaves the buffer alone";
}

// The data bytes 01 and AB add up to AC, so "01ABAC" is valid. "Sum" ends in AD and "Digit"
// contains a G, and each must fail by itself. Lower-case digits are accepted on reading.
TEST_F(SettingsFile, StructureWithWrongChecksumOrDigitsReadsAsAbsent) {
    unsigned char buf[2] = {7, 7};
    ASSERT_TRUE(WritePrivateProfileString("S", "Good", "01ABAC", Ini()));
    ASSERT_TRUE(WritePrivateProfileString("S", "Lower", "01abac", Ini()));
    ASSERT_TRUE(WritePrivateProfileString("S", "Sum", "01ABAD", Ini()));
    ASSERT_TRUE(WritePrivateProfileString("S", "Digit", "01AGAC", Ini()));
    EXPECT_TRUE(GetPrivateProfileStruct("S", "Good", buf, 2, Ini()));
    EXPECT_EQ(buf[0], 0x01);
    EXPECT_EQ(buf[1], 0xAB);
    EXPECT_TRUE(GetPrivateProfileStruct("S", "Lower", buf, 2, Ini()));
    // Clears the result of the good reads, so that the check at the end shows whether a failed
    // read touched the buffer.
    buf[0] = buf[1] = 7;
    EXPECT_FALSE(GetPrivateProfileStruct("S", "Sum", buf, 2, Ini()));
    EXPECT_FALSE(GetPrivateProfileStruct("S", "Digit", buf, 2, Ini()));
    EXPECT_EQ(buf[0], 7);
}

TEST_F(SettingsFile, StructureIsWrittenAsUpperCaseHexWithChecksum) {
    const unsigned char data[] = {0x01, 0xAB, 0xFF, 0x00};
    ASSERT_TRUE(WritePrivateProfileStruct("S", "Data", data, sizeof data, Ini()));
    char buf[32];
    GetPrivateProfileString("S", "Data", "", buf, sizeof buf, Ini());
    // 01 + AB + FF + 00 is 0x1AB, and the low byte AB is appended as the checksum.
    EXPECT_STREQ(buf, "01ABFF00AB");

    std::int32_t frame[11];
    std::memcpy(frame, kFrame, sizeof frame);
    // Moves the left edge of the normal rectangle from 22 to 100, so the data differs from the
    // sample's Frame and a read of the wrong section would show.
    frame[7] = 100;
    ASSERT_TRUE(WritePrivateProfileStruct("COM3", "Frame", frame, sizeof frame, Ini()));
    std::int32_t back[11] = {};
    ASSERT_TRUE(GetPrivateProfileStruct("COM3", "Frame", back, sizeof back, Ini()));
    EXPECT_EQ(std::memcmp(frame, back, sizeof frame), 0);
}

TEST_F(SettingsFile, WriteChangesOnlyThatKeyByteForByte) {
    // The names differ in case from the file on purpose. The write goes to the first matching
    // section and the first matching key, and the file's own spelling "Baud" stays.
    ASSERT_TRUE(WritePrivateProfileString("com1", "baud", "38400", Ini()));
    std::string expected = kWindowsFile;
    expected.replace(expected.find("Baud=19200"), 10, "Baud=38400");
    EXPECT_EQ(ReadFile(iniPath), expected);

    // The structure key reads back exactly as before.
    std::int32_t frame[11] = {};
    ASSERT_TRUE(GetPrivateProfileStruct("Window", "Frame", frame, sizeof frame, Ini()));
    EXPECT_EQ(std::memcmp(frame, kFrame, sizeof frame), 0);

    // A new key lands after the section's last line, with the file's line end.
    ASSERT_TRUE(WritePrivateProfileString("Window", "LastTerminals", "COM1", Ini()));
    // "LastRunVersion=2.31.0" is 21 characters and CRLF two more, so the insertion point is 23
    // past the match, ahead of the blank line that ends the section.
    expected.insert(expected.find("LastRunVersion=2.31.0\r\n") + 23, "LastTerminals=COM1\r\n");
    EXPECT_EQ(ReadFile(iniPath), expected);

    // Writing a value the file already holds leaves the file untouched.
    auto mtime = fs::last_write_time(iniPath);
    // Setting the time back an hour makes a rewrite show up, which two writes close together might
    // not do with a coarse file clock.
    fs::last_write_time(iniPath, mtime - std::chrono::hours(1));
    ASSERT_TRUE(WritePrivateProfileString("COM1", "Baud", "38400", Ini()));
    EXPECT_EQ(fs::last_write_time(iniPath), mtime - std::chrono::hours(1));
}

// Each default is the opposite of the value expected, so neither read can pass by falling back to
// it.
TEST_F(SettingsFile, EveryReadSeesTheFileAsItIsNow) {
    EXPECT_EQ(GetPrivateProfileInt("Window", "Frame_MDI_Max", 0, Ini()), 1u);
    WriteFile(iniPath, "[Window]\nFrame_MDI_Max=0\n");
    EXPECT_EQ(GetPrivateProfileInt("Window", "Frame_MDI_Max", 1, Ini()), 0u);
}

TEST_F(SettingsFile, NegativeIntegerReadsBackAsWritten) {
    WriteProfileInt("COM2", "TIME_OUT_FACTOR", -1, Ini());
    char buf[16];
    GetPrivateProfileString("COM2", "TIME_OUT_FACTOR", "", buf, sizeof buf, Ini());
    EXPECT_STREQ(buf, "-1");
    // The read returns the unsigned value 0xFFFFFFFF; callers that store signed numbers need this
    // cast to get -1 back.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("COM2", "TIME_OUT_FACTOR", 4, Ini())), -1);
}

// One edit of a text in memory. A null szValue deletes the key, a null szKey deletes the whole
// section, and equal before and after mark an edit that must be refused.
struct EditCase {
    const char* szName;
    std::string before;
    const char* szSection;
    const char* szKey;
    const char* szValue;
    std::string after;
    friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.szName; }
};

// Added lines take the line end the text already uses, and LF when the text is empty. A replaced
// value drops the rest of its line, trailing "; x" included, but keeps the indent and the blank
// before "=". A value with a line break or a key with "=" is refused because it would read back as
// different lines or a different key: "2\n[B]" would open a section.
const EditCase kEditCases[] = {
    {"NewFileUsesLf", "", "Window", "Frame_MDI_Max", "1", "[Window]\nFrame_MDI_Max=1\n"},
    {"NewSectionAtEnd", "[A]\r\nk=1\r\n", "B", "k", "2", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n"},
    {"LastLineWithoutLineEnd", "[A]\nk=1", "A", "j", "2", "[A]\nk=1\nj=2\n"},
    {"NewKeyBeforeBlankLines", "[A]\nk=1\n\n[B]\n", "a", "j", "2", "[A]\nk=1\nj=2\n\n[B]\n"},
    {"NewKeyInEmptySection", "[A]\n[B]\n", "A", "j", "2", "[A]\nj=2\n[B]\n"},
    {"ReplaceKeepsTextUpToEquals", "[A]\n  Key = old ; x\n", "A", "key", "new",
     "[A]\n  Key =new\n"},
    {"KeyWithoutEqualsGetsValue", "[A]\nflag\n", "A", "FLAG", "1", "[A]\nflag=1\n"},
    {"OnlyFirstDuplicateChanges", "[A]\nk=1\nk=2\n", "A", "k", "3", "[A]\nk=3\nk=2\n"},
    {"DeleteKey", "[A]\r\nk=1\r\nj=2\r\n", "A", "k", nullptr, "[A]\r\nj=2\r\n"},
    {"DeleteSection", "[A]\nk=1\n; c\n[B]\nj=2\n", "a", nullptr, nullptr, "[B]\nj=2\n"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", "2", "\xEF\xBB\xBF[A]\nk=2\n"},
    {"LoneCrLineEnds", "[A]\rk=1\r", "A", "j", "2", "[A]\rk=1\rj=2\r"},
    {"LineBreakInValueRefused", "[A]\nk=1\n", "A", "k", "2\n[B]", "[A]\nk=1\n"},
    {"EqualsInKeyRefused", "[A]\nk=1\n", "A", "k=x", "2", "[A]\nk=1\n"},
};

// These cases touch no file, so the temporary home is not needed.
class EditText : public testing::TestWithParam<EditCase> {};

TEST_P(EditText, ChangesOnlyWhatIsWritten) {
    const EditCase& c = GetParam();
    std::string sText = c.before;
    // The return value tells whether the text changed, so a refused edit must give false and leave
    // sText as it was.
    EXPECT_EQ(ProfileSetString(&sText, c.szSection, c.szKey, c.szValue), c.after != c.before);
    EXPECT_EQ(sText, c.after);
}

INSTANTIATE_TEST_SUITE_P(Settings, EditText, testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST_F(SettingsFile, FileThatCannotBeWrittenKeepsDefaults) {
    // A folder in place of a file: its parent exists but nothing can be written there.
    WriteFile(root / "blocker", "x");
    // "blocker" is a regular file, so no path below it can exist or be created. The read then
    // falls back to its default, 19200.
    std::string sPath = (root / "blocker" / "kestrel.ini").string();
    EXPECT_FALSE(WritePrivateProfileString("COM1", "Baud", "9600", sPath.c_str()));
    EXPECT_EQ(GetPrivateProfileInt("COM1", "Baud", 19200, sPath.c_str()), 19200u);

    // A settings path that is a folder is neither read nor replaced.
    fs::create_directories(root / "dir.ini");
    std::string sDir = (root / "dir.ini").string();
    // The write has to fail and the folder must still be there, so a save may not put a file in
    // its place.
    EXPECT_FALSE(WritePrivateProfileString("COM1", "Baud", "9600", sDir.c_str()));
    EXPECT_TRUE(fs::is_directory(sDir));
}

// Writes through a symbolic link. Renaming a new file onto the link's own path would turn the link
// into a regular file and leave the real settings unchanged, so the target has to be the one
// replaced.
TEST_F(SettingsFile, ReplaceKeepsModeAndSymbolicLink) {
    // Group read without read for others is a mode that a newly created file would hardly get by
    // chance, so losing it in the replacement shows up.
    fs::permissions(iniPath,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::path link = root / "link.ini";
    fs::create_symlink(iniPath, link);
    ASSERT_TRUE(WritePrivateProfileString("COM1", "Baud", "1200", link.c_str()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(GetPrivateProfileInt("COM1", "Baud", 0, Ini()), 1200u);
    EXPECT_EQ(fs::status(iniPath).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary file is left beside it.
    int nFiles = 0;
    // Counts the folder of the real file, where the sample is the sole entry; the link lies in
    // root and is not counted.
    for (const auto& entry : fs::directory_iterator(iniPath.parent_path())) {
        (void)entry;
        ++nFiles;
    }
    EXPECT_EQ(nFiles, 1);
}

// A name without any folder part is taken relative to the system folder and not to the current
// directory.
TEST_F(SettingsFile, BareNameIsLookedForInTheSystemFolder) {
    WriteFile(sysconf / "seed.ini", "[Modem]\nDefaultModemPort=COM2\n");
    char buf[16];
    GetPrivateProfileString("Modem", "DefaultModemPort", "", buf, sizeof buf, "seed.ini");
    EXPECT_STREQ(buf, "COM2");
}

// Runs the search for the settings file and keeps the path found in szOut. Unlike SettingsFile it
// writes no file beforehand, so each test sets up the user file, the seed, both or neither.
class Locate : public TempHome {
  protected:
    // Passes on the return value, which is the length of the path without its terminator. With
    // bCopy false the seed may be used in place but not copied.
    int Run(bool bCopy = true) {
        return LocateSettingsFile(szOut, sizeof szOut, "kestrel.ini", "Corax", bCopy);
    }
    std::string UserFile() const { return (home / ".config" / "Corax" / "kestrel.ini").string(); }
    std::string SeedFile() const { return (sysconf / "kestrel.ini").string(); }
    // Limits the path to 516 characters and a terminator.
    char szOut[517] = {};
};

TEST_F(Locate, FreshUserGetsACopyOfTheSeed) {
    WriteFile(SeedFile(), "[Window]\r\nFrame_MDI_Max=1\r\n");
    EXPECT_EQ(Run(), static_cast<int>(UserFile().size()));
    EXPECT_EQ(std::string(szOut), UserFile());
    EXPECT_EQ(ReadFile(UserFile()), "[Window]\r\nFrame_MDI_Max=1\r\n");
    // Writing to the path found must leave the seed alone, which proves that the user got a
    // separate copy and not a link to the shared file.
    WritePrivateProfileString("Window", "Frame_MDI_Max", "0", szOut);
    EXPECT_EQ(ReadFile(SeedFile()), "[Window]\r\nFrame_MDI_Max=1\r\n");
}

TEST_F(Locate, UserFileWinsOverSeed) {
    WriteFile(SeedFile(), "seed");
    WriteFile(UserFile(), "user");
    Run();
    EXPECT_EQ(std::string(szOut), UserFile());
    EXPECT_EQ(ReadFile(UserFile()), "user");
}

// The folder is created but the file is not, so a first save to the returned path has a place to
// go.
TEST_F(Locate, NeitherFileGivesUserPathWithItsFolder) {
    Run();
    EXPECT_EQ(std::string(szOut), UserFile());
    EXPECT_TRUE(fs::is_directory(home / ".config" / "Corax"));
    EXPECT_FALSE(fs::exists(UserFile()));
}

TEST_F(Locate, WithoutCopyTheSeedIsUsed) {
    WriteFile(SeedFile(), "seed");
    Run(false);
    EXPECT_EQ(std::string(szOut), SeedFile());
    EXPECT_FALSE(fs::exists(UserFile()));
}

// The seed is readable but the copy has no valid target, so the search returns the seed's path and
// not a user path that cannot hold settings.
TEST_F(Locate, FailedCopyFallsBackToSeed) {
    WriteFile(SeedFile(), "seed");
    fs::create_directories(UserFile()); // a folder where the copy should go
    Run();
    EXPECT_EQ(std::string(szOut), SeedFile());
}

TEST_F(Locate, UserPathTooLongFallsBackToSeed) {
    fs::path deep = home;
    // Each round adds a slash and 100 letters, until the folder alone has at least 520 characters
    // and can no longer fit in the 517 bytes of szOut.
    while (deep.string().size() < 520)
        deep /= std::string(100, 'd');
    setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
    Run();
    EXPECT_EQ(std::string(szOut), SeedFile());
}

TEST_F(Locate, FolderWithTrailingSlashGetsNoSecond) {
    // Joined as strings to keep the closing slash. The comparison below is also on strings, so a
    // doubled slash in the result would fail it.
    setenv("XDG_CONFIG_HOME", (home.string() + "/cfg/").c_str(), 1);
    Run();
    EXPECT_EQ(std::string(szOut), home.string() + "/cfg/Corax/kestrel.ini");
}

TEST_F(Locate, DefaultConfigFolderIsUnderHome) {
    unsetenv("XDG_CONFIG_HOME");
    Run();
    EXPECT_EQ(std::string(szOut), UserFile());
}

TEST_F(Locate, UncreatableUserFolderIsSkipped) {
    WriteFile(home / "file", "x");
    setenv("XDG_CONFIG_HOME", (home / "file" / "cfg").c_str(), 1);
    // Starts at -1 to show that the call itself sets the length to 0 when it returns null.
    int nLength = -1;
    EXPECT_EQ(AppDataFolder(&nLength), nullptr);
    EXPECT_EQ(nLength, 0);
    Run();
    EXPECT_EQ(std::string(szOut), SeedFile());
}

// The last part of the path is taken as a file name, and the folders above it are created. Folders
// that already exist count as success, so a second call also returns 1, while a bare name has no
// folder to make and gives 0.
TEST_F(Locate, MakeDirectoriesCreatesEveryLevel) {
    EXPECT_EQ(MakeDirectories((root / "a" / "b" / "c" / "x.ini").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
    EXPECT_EQ(MakeDirectories((root / "a" / "b" / "c" / "x.ini").c_str()), 1);
    WriteFile(root / "f", "x");
    // An existing file counts as an existing folder, as on Windows; below it nothing goes.
    EXPECT_EQ(MakeDirectories((root / "f" / "sub" / "x.ini").c_str()), 0);
    EXPECT_EQ(MakeDirectories("x.ini"), 0);
}

} // namespace

namespace {

// What the reader refuses, and what it and the writer then do: every key reads as its
// default, nothing is written, the file stays as it was, and nothing blocks.
TEST_F(SettingsFile, ReaderTakesOnlyRegularFilesOfBoundedSize) {
    // Opening a FIFO for reading normally waits for a writer, so a reader that opened it without a
    // check would hang the test.
    fs::path fifo = root / "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::path dir = root / "dir.ini";
    fs::create_directories(dir);
    fs::path huge = root / "huge.ini";
    WriteFile(huge, "[COM1]\nBaud=9600\n");
    // Extends the file to 200 MiB without writing that data, which keeps the test quick and cheap
    // on disk.
    fs::resize_file(huge, 200u << 20); // sparse
    fs::path over = root / "over.ini";
    // The two lines before the filler take 7 + 10 = 17 bytes, so this file is 17 over the limit.
    // The semicolons form a comment line and leave Baud readable as far as the syntax goes; the
    // size alone decides.
    WriteFile(over, "[COM1]\nBaud=9600\n" + std::string(SETTINGS_FILE_LIMIT, ';'));
    fs::path limit = root / "limit.ini";
    std::string sLimit = "[COM1]\nBaud=9600\n";
    // Exactly at the limit, which still counts as usable.
    WriteFile(limit, sLimit + std::string(SETTINGS_FILE_LIMIT - sLimit.size(), ';'));
    struct Case {
        fs::path path;
        SettingsFileState state;
        std::uint64_t nSize;
    };
    const Case cases[] = {
        {"/dev/zero", SettingsFileState::NotRegular, 0},
        {fifo, SettingsFileState::NotRegular, 0},
        {dir, SettingsFileState::NotRegular, 0},
        {huge, SettingsFileState::TooLarge, 200u << 20},
        {over, SettingsFileState::TooLarge, SETTINGS_FILE_LIMIT + 17},
        {limit, SettingsFileState::Usable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // Starts at 1, so the cases that expect 0 show that the size is reset and not merely left
        // alone.
        std::uint64_t nSize = 1;
        EXPECT_EQ(CheckSettingsFile(c.path.c_str(), &nSize), c.state);
        EXPECT_EQ(nSize, c.nSize);
        bool bUsable = c.state == SettingsFileState::Usable;
        EXPECT_EQ(GetPrivateProfileInt("COM1", "Baud", 7, c.path.c_str()), bUsable ? 9600u : 7u);
        char buf[16];
        GetPrivateProfileString("COM1", "Baud", "none", buf, sizeof buf, c.path.c_str());
        EXPECT_STREQ(buf, bUsable ? "9600" : "none");
        WINDOWPLACEMENT wp;
        // Fails for the usable file too, since it has no Window section.
        EXPECT_FALSE(GetPrivateProfileStruct("Window", "Frame", &wp, sizeof wp, c.path.c_str()));
        // This is a device of the system and not one of the test's own files, so no write is tried
        // on it.
        if (c.path == "/dev/zero") continue;
        auto before = fs::status(c.path).type();
        // file_size is defined for regular files, so the FIFO and the folder are compared by type
        // alone.
        std::uintmax_t nBefore = before == fs::file_type::regular ? fs::file_size(c.path) : 0;
        // A write that would take the file past the limit is refused as well.
        EXPECT_FALSE(WritePrivateProfileString("COM1", "Baud", "115200", c.path.c_str()));
        EXPECT_EQ(fs::status(c.path).type(), before);
        if (before == fs::file_type::regular) {
            EXPECT_EQ(fs::file_size(c.path), nBefore);
        }
    }
}

// A file read many times (its sections looked up by name) answers as its text does.
TEST_F(SettingsFile, RepeatedReadsAnswerAsTheTextDoes) {
    const std::string kText =
        "[ Spaced ]\nk=1\n[spaced]\nk=2\n[Dup]\nk=3\n[DUP]\nk=4\nj=5\n[]\nk=6\n";
    WriteFile(iniPath, kText);
    // Gives the file an old write time before the first read, so neither round meets a file that
    // has just changed. The next test covers that other case.
    fs::last_write_time(iniPath, fs::last_write_time(iniPath) - std::chrono::hours(1));
    const char* kSections[] = {" Spaced ", "Spaced", "spaced", "dup", "DUP", "", nullptr};
    // The second round repeats the same questions, so an answer that changes once the file has
    // been read before is caught.
    for (int nRound = 0; nRound < 2; ++nRound) {
        for (const char* szSection : kSections) {
            // The cast gives all three items the type const char*; a bare nullptr would keep the
            // list's type from being deduced.
            for (const char* szKey : {"k", "j", static_cast<const char*>(nullptr)}) {
                char szFile[64], szText[64];
                DWORD nFile =
                    GetPrivateProfileString(szSection, szKey, "-", szFile, sizeof szFile, Ini());
                DWORD nText = ProfileGetString(kText, szSection, szKey, "-", szText, sizeof szText);
                // Compares as many bytes as each call reported, so separators inside the name
                // lists count as well.
                EXPECT_EQ(Bytes(szFile, nFile), Bytes(szText, nText))
                    << (szSection ? szSection : "(all)") << "/" << (szKey ? szKey : "(all)");
            }
        }
    }
}

// An edit in place that keeps the size, made right after a read, is seen by the next read.
TEST_F(SettingsFile, EditOfTheSameSizeIsSeenAtOnce) {
    WriteFile(iniPath, "[A]\nk=1\n");
    for (char c : std::string("23456789")) {
        // Expects the value from the round before: for '2' the file still holds 1, and only then
        // is '2' written.
        EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, Ini()), static_cast<UINT>(c - '1'));
        std::fstream f(iniPath, std::ios::in | std::ios::out | std::ios::binary);
        // Offset 6 is the digit: "[A]" and its line end take 0 to 3, "k" is 4 and "=" is 5. The
        // stream closes at the end of the round, so the digit has reached the file before the next
        // read.
        f.seekp(6);
        f.put(c);
    }
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 0, Ini()), 9u);
}

// A read-only file cannot be written, as on Windows: the rename must not get around that.
TEST_F(SettingsFile, ReadOnlyFileIsNotReplaced) {
    // Replacing a file by rename needs write permission on the folder and not on the file, so the
    // save has to look at the file's own mode.
    fs::permissions(iniPath,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string sBefore = ReadFile(iniPath);
    EXPECT_FALSE(WritePrivateProfileString("COM1", "Baud", "1200", Ini()));
    EXPECT_EQ(ReadFile(iniPath), sBefore);
    EXPECT_EQ(fs::status(iniPath).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// What a save cut short leaves is removed at the next start; nothing else is.
TEST_F(SettingsFile, StalePartsOfASaveAreRemoved) {
    fs::path folder = iniPath.parent_path();
    // An old part is dated an hour before the settings file; the others keep the time of their
    // creation.
    auto Make = [&](const std::string& sName, bool bOld) {
        WriteFile(folder / sName, "[A]\n");
        if (bOld)
            fs::last_write_time(folder / sName,
                                fs::last_write_time(iniPath) - std::chrono::hours(1));
    };
    // A leftover part is the settings file's name, a dot and six letters or digits. These first
    // two match and are old. The rest each miss one condition: NEW123 is recent, "bak" and "Ab12Y"
    // are too short, "Ab12Y." ends in a dot, and other.ini belongs to another file.
    Make("kestrel.ini.Ab12Yz", true);
    Make("kestrel.ini.000000", true);
    Make("kestrel.ini.NEW123", false);
    Make("kestrel.ini.bak", true);
    Make("kestrel.ini.Ab12Y", true);
    Make("kestrel.ini.Ab12Y.", true);
    Make("other.ini.Ab12Yz", true);
    // Name and age both fit here, so being a folder is all that keeps it from removal.
    fs::create_directories(folder / "kestrel.ini.dir123");
    fs::last_write_time(folder / "kestrel.ini.dir123",
                        fs::last_write_time(iniPath) - std::chrono::hours(1));
    std::int64_t nStart = GetUnixSeconds();
    EXPECT_EQ(RemoveStaleSettingsParts(Ini(), nStart), 2);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    // A directory iterator returns entries in no fixed order, so they are sorted before the
    // comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"kestrel.ini", "kestrel.ini.Ab12Y", "kestrel.ini.Ab12Y.",
                                        "kestrel.ini.NEW123", "kestrel.ini.bak",
                                        "kestrel.ini.dir123", "other.ini.Ab12Yz"}));
}

// Writers on several threads at once (the update worker writes while the window does):
// every key each of them wrote is there afterwards.
TEST_F(SettingsFile, ConcurrentWritersLoseNoKey) {
    constexpr int THREADS = 4;
    constexpr int KEYS = 20;
    std::vector<std::thread> writers;
    for (int n = 0; n < THREADS; ++n)
        writers.emplace_back([this, n] {
            // The value names its writer and key, for example 2005 for thread 2 and key 5, so a
            // value that ended up in the wrong place also counts as missing.
            for (int k = 0; k < KEYS; ++k)
                WriteProfileInt(("T" + std::to_string(n)).c_str(),
                                ("K" + std::to_string(k)).c_str(), n * 1000 + k, Ini());
        });
    // All writers must have finished before the count, or keys still to be written would be taken
    // for lost.
    for (std::thread& w : writers)
        w.join();
    int nMissing = 0;
    for (int n = 0; n < THREADS; ++n)
        for (int k = 0; k < KEYS; ++k)
            if (static_cast<int>(GetPrivateProfileInt(("T" + std::to_string(n)).c_str(),
                                                      ("K" + std::to_string(k)).c_str(), -1,
                                                      Ini())) != n * 1000 + k)
                ++nMissing;
    EXPECT_EQ(nMissing, 0);
    // The keys that were in the file before the writers started must have survived too.
    EXPECT_EQ(GetPrivateProfileInt("Window", "Frame_MDI_Max", 0, Ini()), 1u);
}

} // namespace
