/*
 * Finds a menu's item list by its number. A list is flat: the first field of an item is its depth,
 * so items of depth 1 belong to the popup of depth 0 above them. The result points into static
 * tables, and the caller must not free it.
 */
#include <iterator>

#include "resources/resources.h"

namespace {

constexpr UINT P = MF_POPUP;
constexpr UINT S = MF_SEPARATOR;

// Menu 10: the frame menu while no terminal is open.
const MenuItemDef kMenu10En[] = {
    {0, 99, "&Terminal", P},
    {1, 101, "COM&1", 0},
    {1, 102, "COM&2", 0},
    {1, 103, "COM&3", 0},
    {1, 104, "COM&4", 0},
    {1, 105, "COM&5", 0},
    {1, 106, "COM&6", 0},
    {1, 107, "COM&7", 0},
    {1, 108, "COM&8", 0},
    {1, 109, "COM&9", 0},
    {1, 40017, "&More...", 0},
    {1, 0, nullptr, S},
    {1, 200, "&Telnet...", 0},
    {1, 0, nullptr, S},
    {1, 119, "&End Kestrel", 0},
    {1, 0, nullptr, S},
    {1, 40004, "&Autostart...", 0},
    {1, 40010, "&Live-Update", 0},
    {0, 309, "&?", P},
    {1, 310, "Info...", 0},
    {1, 0, nullptr, S},
    {1, 320, "&Help", 0},
    {1, 321, "He&lp about help", 0},
    {1, 322, "&context-help \tF1", 0},
};

// Menu 10 has no German list: the pointer is null and the count 0, so a caller has to test it
// before use.
const MenuResource kMenus[] = {
    {10, kMenu10En, static_cast<int>(std::size(kMenu10En)), nullptr, 0},
};

} // namespace

const MenuResource* FindMenuResource(int nId) {
    for (const MenuResource& m : kMenus)
        if (m.nId == nId) return &m;
    // An unknown id gives null, not a default menu.
    return nullptr;
}
