#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "app/app.h"
#include "app/resources.h"
#include "app/settings.h"
#include "kiosk/key_switch.h"
#include "kiosk_fixture.h"
#include "platform/dialog.h"
#include "platform/password_hash.h"
#include "terminal/terminal.h"

namespace {

constexpr char kPassword[] = "Sch1üssel; \"x\" $(id)";

std::string sSent;

void RecordSent(Terminal*, const char* pData, int nLen) {
    sSent.append(pData, static_cast<std::size_t>(nLen));
}

// Runs the tool with the password on standard input; its exit status.
int RunTool(const std::string& sArgs, const std::string& sInput) {
    std::string sCommand = std::string(KS_PASSWD_TOOL) + " " + sArgs + " >/dev/null 2>&1";
    std::FILE* pPipe = popen(sCommand.c_str(), "w");
    if (!pPipe) return -1;
    std::fwrite(sInput.data(), 1, sInput.size(), pPipe);
    int nStatus = pclose(pPipe);
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

class KeySwitch : public KioskTest {
  protected:
    void SetUp() override {
        KioskTest::SetUp();
        t.reset(AllocTerminal(nullptr));
        ASSERT_TRUE(t);
        t->pfnDataSink = RecordSent;
        sSent.clear();
        bSavedTarvik9 = bTarvik9Mode;
        bSavedPraxen = bPraxenMode;
        bTarvik9Mode = true;
        bPraxenMode = false;
    }
    void TearDown() override {
        SetDialogHook({});
        bTarvik9Mode = bSavedTarvik9;
        bPraxenMode = bSavedPraxen;
        t.reset();
        KioskTest::TearDown();
    }

    void StoreHash(const char* szPassword) {
        char szHash[PASSWORD_HASH_TEXT_LEN];
        ASSERT_TRUE(MakePasswordHash(szPassword, std::strlen(szPassword), szHash, sizeof szHash));
        ASSERT_TRUE(
            WritePrivateProfileString(KEY_SWITCH_SECTION, KEY_SWITCH_HASH_KEY, szHash, szIniFile));
    }

    // Answers the dialog: types each text and presses OK after it; then, when a cancel
    // text is given, types it and presses Cancel. Counts the dialogs run.
    void Answer(std::vector<std::string> texts, const char* szCancelText = nullptr) {
        std::string sCancel = szCancelText ? szCancelText : "";
        bool bCancel = szCancelText != nullptr;
        SetDialogHook([this, texts, sCancel, bCancel](HWND hDlg, int nTemplate) {
            ++nDialogs;
            EXPECT_EQ(nTemplate, IDD_KEY_SWITCH);
            for (const std::string& s : texts) {
                TypeDlgItemText(hDlg, IDC_KEY_PASSWORD, s.c_str());
                PressDlgButton(hDlg, IDOK);
            }
            if (!bCancel) return;
            TypeDlgItemText(hDlg, IDC_KEY_PASSWORD, sCancel.c_str());
            PressDlgButton(hDlg, IDCANCEL);
        });
    }

    struct Free {
        void operator()(Terminal* p) const { FreeTerminal(p); }
    };
    std::unique_ptr<Terminal, Free> t;
    int nDialogs = 0;
    bool bSavedTarvik9 = false;
    bool bSavedPraxen = false;
};

struct DialogCase {
    const char* szName;
    bool bHashStored;
    std::vector<std::string> texts; // each confirmed with OK
    const char* szCancelText;       // then in the field when Cancel is pressed; null: no Cancel
    std::intptr_t nResult;          // of the dialog; -1 when it was left open
};

const DialogCase kDialogCases[] = {
    {"RightPassword", true, {kPassword}, nullptr, 1},
    {"WrongPassword", true, {"Schluessel"}, nullptr, 0},
    {"PrefixOfPassword", true, {"Sch1"}, nullptr, 0},
    // OK on an empty field does nothing: the dialog stays open for a text or Cancel.
    {"EmptyStaysOpen", true, {""}, nullptr, -1},
    {"EmptyThenRight", true, {"", kPassword}, nullptr, 1},
    {"EmptyThenCancel", true, {""}, "", 0},
    {"CancelWithRightText", true, {}, kPassword, 0},
    // No hash configured: nothing matches, the key can only go off.
    {"NoHashConfigured", false, {kPassword}, nullptr, 0},
};

class KeySwitchDialog : public KeySwitch, public testing::WithParamInterface<DialogCase> {};

// The dialog's own result, then the same answers through Ctrl+F1: only a match turns the
// key on; everything else, Cancel included, turns it off.
TEST_P(KeySwitchDialog, ResultAndKeyPosition) {
    const DialogCase& c = GetParam();
    if (c.bHashStored) StoreHash(kPassword);
    Answer(c.texts, c.szCancelText);
    const DialogTemplate* pTemplate = LoadDialogTemplate(nullptr, IDD_KEY_SWITCH);
    ASSERT_NE(pTemplate, nullptr);
    EXPECT_EQ(DialogBoxParam(pTemplate, nullptr, KeySwitchDlgProc, 0), c.nResult);

    bool bOn = c.nResult == 1;
    t->bKeyOn = !bOn;
    EXPECT_TRUE(KeySwitchKey(t.get(), VK_F1));
    EXPECT_EQ(nDialogs, 2);
    EXPECT_EQ(t->bKeyOn, bOn);
    EXPECT_EQ(sSent, bOn ? "\xB0" : "\xCF");
}

INSTANTIATE_TEST_SUITE_P(KeySwitch, KeySwitchDialog, testing::ValuesIn(kDialogCases),
                         [](const auto& info) { return std::string(info.param.szName); });

TEST_F(KeySwitch, CtrlF2SwitchesOffWithoutDialog) {
    Answer({});
    t->bKeyOn = true;
    EXPECT_TRUE(KeySwitchKey(t.get(), VK_F1 + 1));
    EXPECT_EQ(nDialogs, 0);
    EXPECT_FALSE(t->bKeyOn);
    EXPECT_EQ(sSent, "\xCF");
}

// Praxen mode (M and R together) and plain mode leave Ctrl+F1 and Ctrl+F2 to others.
TEST_F(KeySwitch, IgnoredOutsideTarvik9OnlyMode) {
    StoreHash(kPassword);
    Answer({kPassword});
    for (bool bPraxen : {true, false}) {
        bPraxenMode = bPraxen;
        bTarvik9Mode = bPraxen;
        t->bKeyOn = true;
        EXPECT_FALSE(KeySwitchKey(t.get(), VK_F1));
        EXPECT_FALSE(KeySwitchKey(t.get(), VK_F1 + 1));
        EXPECT_TRUE(t->bKeyOn);
    }
    EXPECT_EQ(nDialogs, 0);
    EXPECT_EQ(sSent, "");
}

// The dialog takes 79 characters; a longer text is no match, not its first 79.
TEST_F(KeySwitch, LongestPassword) {
    std::string sLongest(KEY_SWITCH_PASSWORD_MAX, 'k');
    StoreHash(sLongest.c_str());
    Answer({sLongest + "x"});
    EXPECT_TRUE(KeySwitchKey(t.get(), VK_F1));
    Answer({sLongest});
    EXPECT_TRUE(KeySwitchKey(t.get(), VK_F1));
    EXPECT_EQ(sSent, "\xCF\xB0");
}

// What the tool stores is what the dialog accepts, and the password itself is nowhere in
// the settings file.
TEST_F(KeySwitch, ToolAndDialogAgree) {
    ASSERT_TRUE(WritePrivateProfileString("COM1", "Baud", "19200", szIniFile));
    ASSERT_EQ(RunTool("-I=" + ini.string(), std::string(kPassword) + "\n"), 0);
    std::string sFile = ReadFile(ini);
    EXPECT_EQ(sFile.find(kPassword), std::string::npos);
    EXPECT_EQ(sFile.find("Sch1"), std::string::npos);
    EXPECT_NE(sFile.find("KeySwitchHash=pbkdf2-sha256$600000$"), std::string::npos);
    EXPECT_NE(sFile.find("Baud=19200"), std::string::npos);

    Answer({"wrong"});
    EXPECT_TRUE(KeySwitchKey(t.get(), VK_F1));
    EXPECT_EQ(sSent, "\xCF");
    Answer({kPassword});
    EXPECT_TRUE(KeySwitchKey(t.get(), VK_F1));
    EXPECT_EQ(sSent, "\xCF\xB0");
    EXPECT_EQ(ReadFile(ini), sFile);

    // A second run gets a fresh salt: a different stored text for the same password.
    ASSERT_EQ(RunTool("-I" + ini.string(), std::string(kPassword) + "\n"), 0);
    EXPECT_NE(ReadFile(ini), sFile);
    EXPECT_TRUE(KeySwitchPasswordMatches(kPassword));
}

// Without -I the tool writes where the program looks.
TEST_F(KeySwitch, ToolUsesTheProgramsSettingsFile) {
    char szDefault[MAX_PATH_LEN];
    ASSERT_GT(LocateSettingsFile(szDefault, sizeof szDefault, "kestrel.ini", "Corax", true), 0);
    ASSERT_EQ(RunTool("", "geheim\n"), 0);
    std::snprintf(szIniFile, sizeof szIniFile, "%s", szDefault);
    EXPECT_TRUE(KeySwitchPasswordMatches("geheim"));
    EXPECT_EQ(ReadFile(szDefault).find("geheim"), std::string::npos);
}

// Refused input leaves the settings file as it was.
TEST_F(KeySwitch, ToolRefusals) {
    StoreHash("old");
    std::string sBefore = ReadFile(ini);
    const std::string kArgs = "-I=" + ini.string();
    EXPECT_EQ(RunTool(kArgs, ""), 1);
    EXPECT_EQ(RunTool(kArgs, "\n"), 1);
    EXPECT_EQ(RunTool(kArgs, std::string(KEY_SWITCH_PASSWORD_MAX + 1, 'k') + "\n"), 1);
    EXPECT_EQ(RunTool("-x", "new\n"), 2);
    EXPECT_EQ(ReadFile(ini), sBefore);
    // A line end of CR LF is no part of the password.
    EXPECT_EQ(RunTool(kArgs, "new\r\n"), 0);
    EXPECT_TRUE(KeySwitchPasswordMatches("new"));
}

// The stored form of a password with a given iteration count, as an earlier release (or
// someone editing the file) may have written it.
std::string HashWithIterations(const char* szPassword, int nIterations) {
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char hash[32];
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(szPassword, static_cast<int>(std::strlen(szPassword)), salt,
                                sizeof salt, nIterations, EVP_sha256(), sizeof hash, hash),
              1);
    auto Hex = [](const unsigned char* p, std::size_t n) {
        std::string s;
        char sz[3];
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(sz, sizeof sz, "%02x", p[i]);
            s += sz;
        }
        return s;
    };
    return "pbkdf2-sha256$" + std::to_string(nIterations) + "$" + Hex(salt, sizeof salt) + "$" +
           Hex(hash, sizeof hash);
}

// A stored count below what the tool has ever written is refused, however right the
// password; an older hash of at least that count works until the tool sets a new one,
// which has the current count and says what it replaced.
TEST_F(KeySwitch, IterationCountOfTheStoredHash) {
    const struct {
        int nIterations;
        bool bAccepted;
    } cases[] = {{1, false},
                 {1000, false},
                 {PASSWORD_HASH_MIN_ITERATIONS - 1, false},
                 {PASSWORD_HASH_MIN_ITERATIONS, true},
                 {PASSWORD_HASH_ITERATIONS, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nIterations);
        ASSERT_TRUE(WritePrivateProfileString(KEY_SWITCH_SECTION, KEY_SWITCH_HASH_KEY,
                                              HashWithIterations("old", c.nIterations).c_str(),
                                              szIniFile));
        sSent.clear();
        Answer({"old"});
        EXPECT_TRUE(KeySwitchKey(t.get(), VK_F1));
        EXPECT_EQ(sSent, c.bAccepted ? "\xB0" : "\xCF");
    }
    ASSERT_TRUE(WritePrivateProfileString(
        KEY_SWITCH_SECTION, KEY_SWITCH_HASH_KEY,
        HashWithIterations("old", PASSWORD_HASH_MIN_ITERATIONS).c_str(), szIniFile));
    std::string sCommand = std::string(KS_PASSWD_TOOL) + " -I=" + ini.string() + " 2>&1";
    std::string sCommandLine = "printf 'new\\n' | " + sCommand;
    std::FILE* pPipe = popen(sCommandLine.c_str(), "r");
    ASSERT_NE(pPipe, nullptr);
    std::string sOutput;
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pPipe)) > 0;)
        sOutput.append(buf, n);
    EXPECT_EQ(pclose(pPipe), 0);
    EXPECT_NE(sOutput.find("The previous hash had 200000 iterations and was accepted until now; "
                           "the new one has 600000."),
              std::string::npos)
        << sOutput;
    EXPECT_NE(ReadFile(ini).find("KeySwitchHash=pbkdf2-sha256$600000$"), std::string::npos);
    EXPECT_TRUE(KeySwitchPasswordMatches("new"));
}

TEST(PasswordHash, MalformedStoredFormsMatchNothing) {
    char szHash[PASSWORD_HASH_TEXT_LEN];
    ASSERT_TRUE(MakePasswordHash("pw", 2, szHash, sizeof szHash));
    ASSERT_TRUE(PasswordMatchesHash("pw", 2, szHash));
    EXPECT_FALSE(PasswordMatchesHash("pW", 2, szHash));
    EXPECT_FALSE(PasswordMatchesHash("", 0, szHash));
    std::string s = szHash;
    std::size_t nLast = s.rfind('$');
    const std::string kForms[] = {
        "",
        "pw",
        "sha256$200000$00$" + s.substr(nLast + 1),
        "pbkdf2-sha256$0" + s.substr(s.find('$', 14)),
        "pbkdf2-sha256$99999999999" + s.substr(s.find('$', 14)),
        s.substr(0, s.size() - 2),
        s.substr(0, s.size() - 1) + "g",
        s + "00",
        s.substr(0, nLast),
    };
    for (const std::string& sForm : kForms)
        EXPECT_FALSE(PasswordMatchesHash("pw", 2, sForm.c_str())) << sForm;
}

} // namespace
