// The localized loaders: strings, menus, dialog templates and accelerator tables in the
// language of the run, and their error boxes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/resources.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/system.h"

namespace {

// Catches message boxes in a list instead of showing them, so a test can check their owner, type
// and text, or that there were none. The run's language is a global that tests set directly.
class Loaders : public testing::Test {
  protected:
    void SetUp() override {
        // Answering IDOK at once keeps a failing loader from blocking the run. The hook captures
        // this fixture, so TearDown has to remove it.
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        wLanguage = LANG_ENGLISH_ID;
    }
    // Text of the item at a zero-based position, as popups are looked up by place here and not by
    // id.
    std::string PopupText(HMENU hMenu, int nPos) {
        char sz[64];
        GetMenuString(hMenu, static_cast<UINT>(nPos), sz, sizeof sz, MF_BYPOSITION);
        return sz;
    }
    std::vector<MessageBoxCall> boxes;
};

TEST_F(Loaders, StringInTheLanguageOfTheRun) {
    char sz[256];
    wLanguage = LANG_GERMAN_ID;
    // Only checked to be above zero: the umlaut takes more than one byte in UTF-8, so the length
    // isn't the number of letters.
    EXPECT_GT(LoadLocalizedString(61868, sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "Kein Speicher für KSX!");
    wLanguage = LANG_ENGLISH_ID;
    int n = LoadLocalizedString(61868, sz, sizeof sz);
    EXPECT_STREQ(sz, "No memory for KSX!");
    // The result is the length without the terminator.
    EXPECT_EQ(n, 18);
}

TEST_F(Loaders, StringThatIsMissingOrDoesNotFitIsEmpty) {
    // 18 characters and the terminator fill this buffer exactly. With a size of 18 the text isn't
    // cut short: the call gives 0 and an empty string.
    char sz[19];
    std::memset(sz, 'x', sizeof sz);
    EXPECT_EQ(LoadLocalizedString(61868, sz, sizeof sz), 18); // exactly fits
    EXPECT_EQ(LoadLocalizedString(61868, sz, 18), 0);         // no room for the terminator
    EXPECT_STREQ(sz, "");
    // Filled again, so the empty string after the next call can't be left over from the one
    // before.
    std::memset(sz, 'x', sizeof sz);
    EXPECT_EQ(LoadLocalizedString(4711, sz, sizeof sz), 0);
    EXPECT_STREQ(sz, "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Loaders, MenusFollowTheLanguage) {
    struct {
        WORD wLang;
        const char* szFile;
        const char* szSend;
        const char* szHelp;
    } const cases[] = {
        {LANG_ENGLISH_ID, "&File", "&Send...\tShift+F3", "&Context help \tF1"},
        {LANG_GERMAN_ID, "&Datei", "&Senden...\tUmschalt+F3", "&Kontext-Hilfe \tF1"},
    };
    // Loads menu 15 in each language and finds items by position and by id. Ids, item count and
    // grayed items must agree, while the texts differ, down to the key name after the tab.
    for (const auto& c : cases) {
        wLanguage = c.wLang;
        HMENU hMenu = LoadLocalizedMenu(15);
        ASSERT_NE(hMenu, nullptr);
        EXPECT_EQ(GetMenuItemCount(hMenu), 6);
        EXPECT_EQ(PopupText(hMenu, 1), c.szFile);
        char sz[64];
        GetMenuString(hMenu, 140, sz, sizeof sz, MF_BYCOMMAND);
        EXPECT_STREQ(sz, c.szSend);
        GetMenuString(hMenu, 322, sz, sizeof sz, MF_BYCOMMAND);
        EXPECT_STREQ(sz, c.szHelp);
        EXPECT_EQ(GetMenuState(hMenu, 145, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
        EXPECT_EQ(GetMenuState(hMenu, 40015, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
        DestroyMenu(hMenu);
    }
    wLanguage = LANG_ENGLISH_ID;
    HMENU hFrame = LoadLocalizedMenu(10);
    char sz[64];
    GetMenuString(hFrame, 322, sz, sizeof sz, MF_BYCOMMAND);
    EXPECT_STREQ(sz, "&Context help \tF1");
    DestroyMenu(hFrame);
    HMENU hMarked = LoadLocalizedMenu(35);
    GetMenuString(hMarked, 40019, sz, sizeof sz, MF_BYCOMMAND);
    // Item 40019 of menu 35 has a text of blanks alone, which the loader must keep as it is.
    EXPECT_STREQ(sz, "                 ");
    DestroyMenu(hMarked);
    EXPECT_TRUE(boxes.empty());
}

// An unknown id gives null and exactly one stop box. There is no window to own it, since the menu
// loader takes no owner.
TEST_F(Loaders, MissingMenuShowsTheSystemErrorBoxWithoutOwner) {
    EXPECT_EQ(LoadLocalizedMenu(77), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].hOwner, nullptr);
    EXPECT_EQ(boxes[0].uType & MB_ICONMASK, MB_ICONSTOP);
    // rfind with position 0 tests for a prefix; what follows the first line is left open.
    EXPECT_EQ(boxes[0].text.rfind("Menu resource for id 77 not found\n", 0), 0u) << boxes[0].text;
}

TEST_F(Loaders, DialogTemplateByIdWithItsOwnerInTheErrorBox) {
    for (WORD wLang : {LANG_ENGLISH_ID, LANG_GERMAN_ID}) {
        wLanguage = wLang;
        const DialogTemplate* p = LoadDialogTemplate(nullptr, 139);
        ASSERT_NE(p, nullptr);
        // This caption holds both languages, so it is the same in either run.
        EXPECT_STREQ(p->szCaption, "Schlüsselschalter/Key Switch");
        bool bPassword = false;
        // Looks for control 1127 by id, as its place in the template may differ between the
        // languages; bPassword stays false if it isn't there.
        for (int i = 0; i < p->nControls; ++i)
            if (p->pControls[i].nId == 1127) bPassword = p->pControls[i].dwStyle & DS_PASSWORD;
        EXPECT_TRUE(bPassword);
    }
    // A made-up handle will do, because the hook only records the owner and the test compares it
    // with this value.
    HWND hOwner = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(LoadDialogTemplate(hOwner, 4711), nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].hOwner, hOwner);
    EXPECT_EQ(boxes[0].uType & MB_ICONMASK, MB_ICONSTOP);
    EXPECT_EQ(boxes[0].text.rfind("Dialog resource for id 4711 not found\n", 0), 0u);
    // The text must go on after the first line, so the box says more than which id was missing.
    EXPECT_GT(boxes[0].text.size(), std::string("Dialog resource for id 4711 not found\n").size());
}

TEST_F(Loaders, AcceleratorsByName) {
    HACCEL h = LoadAccelerators("MdiAccel");
    EXPECT_NE(h, nullptr);
    DestroyAcceleratorTable(h);
    // Cleared first, so that ENOENT below can only come from the failed lookup. An unknown name
    // gives null and sets the error code.
    SetLastError(0);
    EXPECT_EQ(LoadAccelerators("NoSuchAccel"), nullptr);
    EXPECT_EQ(GetLastError(), ENOENT);
}

} // namespace
