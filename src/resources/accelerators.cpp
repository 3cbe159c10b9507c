// The accelerator tables. "TarvikAccel" holds only the clipboard keys of "MdiAccel".
#include <cstring>
#include <iterator>

#include "resources/resources.h"

namespace {

// Maps key combinations to command ids in constant tables that are looked up by name. Rows with
// FVIRTKEY hold a virtual key and its modifiers, rows without it a character code. An id that
// occurs in both tables has the same keys in each.
constexpr BYTE V = FVIRTKEY;
// Ctrl with a letter yields the letter's place in the alphabet: C is 3, V is 22.
constexpr WORD CHAR_CTRL_C = 3;
constexpr WORD CHAR_CTRL_V = 22;

const ACCEL kMdiAccel[] = {
    {V | FCONTROL | FSHIFT, 'C', 40013},
    {V | FCONTROL | FSHIFT, 'F', 41600},
    {V, VK_F1, 322},
    {V | FSHIFT, VK_F1, 141},
    {V | FSHIFT, VK_F1 + 1, 142},
    {V | FSHIFT, VK_F1 + 2, 140},
    {V | FSHIFT, VK_F1 + 3, 301},
    {V | FSHIFT, VK_F1 + 4, 300},
    {0, CHAR_CTRL_C, 160},
    {0, CHAR_CTRL_V, 161},
};

const ACCEL kTarvikAccel[] = {
    {V | FCONTROL | FSHIFT, 'C', 40013},
    {0, CHAR_CTRL_C, 160},
    {0, CHAR_CTRL_V, 161},
};

const AcceleratorResource kAccelerators[] = {
    {"MdiAccel", kMdiAccel, static_cast<int>(std::size(kMdiAccel))},
    {"TarvikAccel", kTarvikAccel, static_cast<int>(std::size(kTarvikAccel))},
};

} // namespace

// The comparison is case-sensitive; a null or unknown name gives nullptr.
const AcceleratorResource* FindAcceleratorResource(const char* szName) {
    for (const AcceleratorResource& a : kAccelerators)
        if (szName && std::strcmp(a.szName, szName) == 0) return &a;
    return nullptr;
}
