// The language rule of start-up: the locale environment gives a UI language id, and only
// the German ones select the German resources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "platform/system.h"

namespace {

// Removes the locale variables before each test and puts them back afterwards, so the result
// depends neither on the machine's language nor on the test that ran before.
class LocaleEnvironment : public testing::Test {
  protected:
    // Listed from strongest to weakest, the order FirstVariableSetDecides checks.
    static constexpr const char* kVars[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    void SetUp() override {
        for (const char* v : kVars) {
            const char* s = std::getenv(v);
            // An unset variable is stored as nullopt, apart from one set to an empty text, so
            // TearDown can restore either state. The value is copied because getenv's pointer may
            // not survive a change of the environment.
            saved.emplace_back(v, s ? std::optional<std::string>(s) : std::nullopt);
            unsetenv(v);
        }
    }
    void TearDown() override {
        for (auto& [v, s] : saved) {
            if (s)
                setenv(v, s->c_str(), 1);
            else
                unsetenv(v);
        }
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

// The territory picks the German id, de_CH giving 0x0807, and encoding or "@euro" suffixes don't
// matter. Other locales fall back to 0x0409, en_GB and an empty value included; "dede" shows that
// starting with "de" isn't enough.
TEST_F(LocaleEnvironment, LangSelectsTheLanguage) {
    struct {
        const char* szLang;
        WORD wUi;
        WORD wLanguage;
    } const cases[] = {
        {"de_DE.UTF-8", 0x0407, LANG_GERMAN_ID},  {"de_CH.UTF-8", 0x0807, LANG_GERMAN_ID},
        {"de_AT.UTF-8", 0x0C07, LANG_GERMAN_ID},  {"de_LU.UTF-8", 0x1007, LANG_GERMAN_ID},
        {"de_LI.UTF-8", 0x1407, LANG_GERMAN_ID},  {"de_DE@euro", 0x0407, LANG_GERMAN_ID},
        {"de_AT", 0x0C07, LANG_GERMAN_ID},        {"en_US.UTF-8", 0x0409, LANG_ENGLISH_ID},
        {"en_GB.UTF-8", 0x0409, LANG_ENGLISH_ID}, {"fr_FR.UTF-8", 0x0409, LANG_ENGLISH_ID},
        {"dede", 0x0409, LANG_ENGLISH_ID},        {"C", 0x0409, LANG_ENGLISH_ID},
        {"POSIX", 0x0409, LANG_ENGLISH_ID},       {"", 0x0409, LANG_ENGLISH_ID},
    };
    for (const auto& c : cases) {
        setenv("LANG", c.szLang, 1);
        EXPECT_EQ(GetUserUiLanguage(), c.wUi) << c.szLang;
        EXPECT_EQ(LanguageFromUiLanguage(GetUserUiLanguage()), c.wLanguage) << c.szLang;
    }
}

// Variables are added without removing the earlier ones, so each step shows the new one overruling
// those already set.
TEST_F(LocaleEnvironment, FirstVariableSetDecides) {
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_MESSAGES", "de_CH.UTF-8", 1);
    EXPECT_EQ(GetUserUiLanguage(), 0x0807);
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    EXPECT_EQ(GetUserUiLanguage(), 0x0409);
    // LANGUAGE is a priority list; its first entry counts.
    setenv("LANGUAGE", "de_AT:en", 1);
    EXPECT_EQ(GetUserUiLanguage(), 0x0C07);
    // An empty LANGUAGE counts as not set, so LC_ALL with en_GB decides again.
    setenv("LANGUAGE", "", 1);
    EXPECT_EQ(GetUserUiLanguage(), 0x0409);
}

// The whole id is compared, not just its language part: 0x0007 and 0x1807 share the low bits of
// 0x0407 and still select English.
TEST(LanguageRule, OnlyTheGermanVariantsSelectGerman) {
    for (WORD w : {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407})
        EXPECT_EQ(LanguageFromUiLanguage(w), LANG_GERMAN_ID) << std::hex << w;
    for (WORD w : {0x0409, 0x0809, 0x040C, 0x0007, 0x1807, 0x0000})
        EXPECT_EQ(LanguageFromUiLanguage(w), LANG_ENGLISH_ID) << std::hex << w;
}

} // namespace
