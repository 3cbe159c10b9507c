// Invariants of the resource data: string tables sorted and unique with the same printf
// conversions in both languages, menus and dialogs of the same shape in both languages.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "resources/resources.h"

namespace {

// Returns the printf conversions in order of appearance, with flags, width, precision and length,
// so that %d and %ld differ. A space counts as a flag: a bare percent sign followed by a space and
// a d would be taken for a conversion, so literal ones are written as %%.
std::vector<std::string> Conversions(const char* sz) {
    static const std::regex re(
        "%[-+ #0]*[0-9*]*(\\.[0-9*]+)?(hh|h|ll|l|L|z|j|t)?[diouxXcspfeEgG%]");
    std::vector<std::string> v;
    // The iterator refers to the characters of this string, so it has to outlive the loop; a
    // temporary would not.
    std::string s(sz);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
        v.push_back(it->str());
    return v;
}

TEST(StringTables, SortedUniqueAndComplete) {
    // Collected over all tables: the order is checked within one table, but an id may not occur
    // twice in any of them.
    std::set<UINT> ids;
    for (std::span<const StringResource> table : StringTables()) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            const StringResource& r = table[i];
            if (i > 0) {
                EXPECT_LT(table[i - 1].uId, r.uId) << "table not sorted at " << r.uId;
            }
            EXPECT_TRUE(ids.insert(r.uId).second) << "id " << r.uId << " twice";
            // Stops the test here, because the lines below read through both pointers.
            ASSERT_NE(r.szEnglish, nullptr) << r.uId;
            ASSERT_NE(r.szGerman, nullptr) << r.uId;
            EXPECT_NE(r.szGerman[0], 0) << "empty German text for " << r.uId;
            EXPECT_EQ(Conversions(r.szEnglish), Conversions(r.szGerman))
                << "placeholders differ for " << r.uId << ": " << r.szGerman;
            // 0x0407 and 0x0409 are the Windows language ids for German and English. Looking up
            // each entry shows that the search reaches every row, including the first and last of
            // a table.
            EXPECT_EQ(FindStringResource(r.uId, 0x0407), r.szGerman);
            EXPECT_EQ(FindStringResource(r.uId, 0x0409), r.szEnglish);
        }
    }
    // The help ids of the popups, the port-item prefix and the system-menu texts.
    for (UINT uId : {99u, 129u, 139u, 162u, 299u, 309u, 40019u, 61440u, 61744u})
        EXPECT_TRUE(ids.count(uId)) << uId;
}

TEST(StringTables, PlaceholderCheckSeesOrderAndKind) {
    // Order counts because both languages are formatted with the same arguments: with %s and %d
    // swapped, printf would read a number as a string pointer.
    EXPECT_NE(Conversions("%s und %d"), Conversions("%d and %s"));
    EXPECT_EQ(Conversions("0x%08x %lx %%"), (std::vector<std::string>{"%08x", "%lx", "%%"}));
}

TEST(MenuTables, BothLanguagesHaveTheSameShape) {
    ASSERT_EQ(MenuResources().size(), 4u);
    for (const MenuResource& m : MenuResources()) {
        SCOPED_TRACE(m.nId);
        // The loop indexes both arrays with the English count, so a different length has to end
        // the test first.
        ASSERT_EQ(m.nEnglish, m.nGerman);
        for (int i = 0; i < m.nEnglish; ++i) {
            const MenuItemDef& en = m.pEnglish[i];
            const MenuItemDef& de = m.pGerman[i];
            EXPECT_EQ(en.nLevel, de.nLevel) << i;
            EXPECT_EQ(en.uId, de.uId) << i;
            EXPECT_EQ(en.uFlags, de.uFlags) << i;
            // A null text must be null in both languages, since the key check below builds strings
            // from both.
            EXPECT_EQ(en.szText == nullptr, de.szText == nullptr) << i;
            // The key hint after the tab names the same key in both languages.
            if (en.szText && std::string(en.szText).find('\t') != std::string::npos) {
                std::string sEn(en.szText), sDe(de.szText);
                EXPECT_NE(sDe.find('\t'), std::string::npos) << sDe;
                // Only the last character is compared, because the names of the modifier keys
                // before it are translated.
                EXPECT_EQ(sEn.back(), sDe.back()) << sDe;
                // ... in the words of its language.
                std::string sKeyEn = sEn.substr(sEn.find('\t'));
                // Cutting at the tab limits the word search to the key hint, so the wording of the
                // item itself cannot trip it.
                std::string sKeyDe = sDe.substr(sDe.find('\t'));
                for (const char* szGerman : {"Strg", "Umschalt"})
                    EXPECT_EQ(sKeyEn.find(szGerman), std::string::npos) << sEn;
                for (const char* szEnglish : {"Ctrl", "Shift"})
                    EXPECT_EQ(sKeyDe.find(szEnglish), std::string::npos) << sDe;
            }
        }
        // The tables must also build into real menus. They are attached to no window, so the test
        // destroys them itself.
        HMENU hEn = CreateMenuFromTable(m.pEnglish, m.nEnglish);
        HMENU hDe = CreateMenuFromTable(m.pGerman, m.nGerman);
        EXPECT_NE(hEn, nullptr);
        EXPECT_NE(hDe, nullptr);
        DestroyMenu(hEn);
        DestroyMenu(hDe);
    }
}

TEST(DialogTables, BothLanguagesHaveTheSameControls) {
    for (const DialogResource& d : DialogResources()) {
        SCOPED_TRACE(d.nId);
        ASSERT_NE(d.pEnglish, nullptr);
        ASSERT_NE(d.pGerman, nullptr);
        ASSERT_EQ(d.pEnglish->nControls, d.pGerman->nControls);
        for (int i = 0; i < d.pEnglish->nControls; ++i) {
            // Controls are compared by index, so both languages must list them in the same order.
            EXPECT_EQ(d.pEnglish->pControls[i].nId, d.pGerman->pControls[i].nId);
            EXPECT_EQ(d.pEnglish->pControls[i].kind, d.pGerman->pControls[i].kind);
        }
        // Compares addresses, so the lookup must return this very entry. Two dialogs with the same
        // id would fail here, as only one of them can be found.
        EXPECT_EQ(FindDialogResource(d.nId), &d);
    }
}

TEST(AcceleratorTables, EveryKeyCanBeBound) {
    for (const char* szName : {"MdiAccel", "TarvikAccel"}) {
        const AcceleratorResource* p = FindAcceleratorResource(szName);
        ASSERT_NE(p, nullptr) << szName;
        HACCEL h = CreateAcceleratorTable(p->pEntries, p->nEntries);
        EXPECT_NE(h, nullptr) << szName;
        DestroyAcceleratorTable(h);
    }
    // Names are matched with case: MdiAccel exists, mdiaccel does not.
    EXPECT_EQ(FindAcceleratorResource("mdiaccel"), nullptr);
    // Escape without a modifier is refused and the whole table comes back null. This shows that
    // the non-null check above can really fail.
    const ACCEL bad[] = {{FVIRTKEY, VK_ESCAPE, 1}};
    EXPECT_EQ(CreateAcceleratorTable(bad, 1), nullptr);
}

} // namespace
