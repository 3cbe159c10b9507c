/*
 * Keeps a sorted list of serial ports, derives menu entries from it and gives a port name its
 * default server port. BuildPortList filters the names by their text, then AddPortName asks the
 * probes whether each is a serial device and whether it is available. RefreshPortList probes the
 * known entries again but finds no new ones. The list has ports with a COM number first and the
 * others after them, and availableCount has to match the entries after each change.
 */
#include "serial/port_discovery.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// Compares character by character, not by number, so "COM10" sorts before "COM2". When one name is
// the start of the other, the shorter comes first. The casts matter because tolower is undefined
// for negative char values.
int CompareNoCase(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void CountAvailable(PortList* pList) {
    pList->availableCount =
        static_cast<int>(std::count_if(pList->entries.begin(), pList->entries.end(),
                                       [](const PortEntry& e) { return e.available; }));
}

} // namespace

// 0 stands for "no COM number": the result for "COM" alone, for "COMx" and for names that begin
// otherwise. The prefix must be in capitals.
int PortComNumber(const char* szName) {
    if (std::strncmp(szName, "COM", 3) != 0 || std::strlen(szName) <= 3) return 0;
    return std::atoi(szName + 3);
}

// COM3 gives 22223. For other names the directory is cut off and the trailing digits are split
// from the family: "/dev/ttyUSB0" gives 22300. The results have to stay the same between versions
// of this table, or a port would move to another default number.
int DefaultServerPort(const char* szName) {
    if (int nCom = PortComNumber(szName); nCom > 0) return 22220 + nCom;
    std::string_view name(szName);
    if (std::size_t nSlash = name.rfind('/'); nSlash != std::string_view::npos)
        name.remove_prefix(nSlash + 1);
    std::size_t nDigits = name.size();
    while (nDigits > 0 && std::isdigit(static_cast<unsigned char>(name[nDigits - 1])))
        --nDigits;
    std::string_view number = name.substr(nDigits);
    // The limit of three digits keeps the number below 1000, so it stays within its family's
    // thousand in the second block. Longer numbers and names without digits go to the hash.
    if (!number.empty() && number.size() <= 3) {
        int n = std::atoi(std::string(number).c_str());
        // Each family has its block of numbers, ttyS continuing the COM ports' block, and a
        // second block of a thousand for the numbers beyond the first.
        static const struct {
            std::string_view family;
            int nBase;
            int nCount;
        } kFamilies[] = {{"ttyS", 22221, 79},    {"ttyUSB", 22300, 100}, {"ttyACM", 22400, 100},
                         {"ttyAMA", 22500, 100}, {"rfcomm", 22600, 100}, {{}, 22700, 300}};
        // The last block takes every other name.
        std::string_view prefix = name.substr(0, nDigits);
        std::size_t i = 0;
        // Stops at the last row at the latest, so i is always a valid index and the last row needs
        // no match.
        while (i + 1 < std::size(kFamilies) && kFamilies[i].family != prefix)
            ++i;
        const auto& f = kFamilies[i];
        // ttyS78 still fits the first block and gives 22299; ttyS79 gives 30079. ttyUSB100 is in
        // row 1 and gives 30000 + 1000 + 100 = 31100.
        return n < f.nCount ? f.nBase + n : 30000 + 1000 * static_cast<int>(i) + n;
    }
    // Any other name: a port of a block of its own picked by the name (FNV-1a), the same
    // every time.
    std::uint32_t nHash = 2166136261u;
    for (char c : name)
        nHash = (nHash ^ static_cast<unsigned char>(c)) * 16777619u;
    // The hash relies on unsigned 32-bit wrap-around; the remainder puts the port between 40000
    // and 49999. Two names can share a port.
    return 40000 + static_cast<int>(nHash % 10000);
}

bool IsPortCandidate(const char* szName) {
    static const char* const kExcluded[] = {"NUL",           "AUX",
                                            "UNC",           "Tcp",
                                            "DISPLAY",       "Global",
                                            "NDIS",          "PIPE",
                                            "IPNAT",         "FltMgr",
                                            "PRN",           "sysaudio",
                                            "CdRom",         "MountPointManager",
                                            "LPT",           "IPMULTICAST",
                                            "GLOBALROOT",    "DmInfo",
                                            "FtControl",     "PAR1284",
                                            "Ndis",          "DmConfig",
                                            "WanArp",        "ProcExp",
                                            "TPPortDev",     "DmIoDaemon",
                                            "WMIData",       "PSched",
                                            "PhysicalDrive", "fsWrap",
                                            "1394BUS",       "DmLoader",
                                            "Shadow",        "FILE"};
    if (std::strpbrk(szName, "#{:$")) return false;
    // "Ip" must match the whole name, while the words of the list exclude a name that contains
    // them anywhere. Both tests respect case, which is why "NDIS" and "Ndis" are both listed.
    if (std::strcmp(szName, "Ip") == 0) return false;
    for (const char* szWord : kExcluded)
        if (std::strstr(szName, szWord)) return false;
    return true;
}

void FreePortList(PortList* pList) {
    pList->entries.clear();
    pList->entries.shrink_to_fit();
    pList->availableCount = 0;
}

void MakeFixedPortList(PortList* pList) {
    FreePortList(pList);
    // The entries are marked available without any probing.
    for (int i = 1; i <= PORT_MENU_ITEMS; ++i)
        pList->entries.push_back({"COM" + std::to_string(i), i, 1});
    pList->availableCount = PORT_MENU_ITEMS;
}

void AddPortName(PortList* pList, const char* szName, const PortProbes& probes) {
    if (!probes.pfnIsSerialDevice(szName)) return;
    auto& v = pList->entries;
    // Duplicates are dropped before the port is probed, so a name that occurs twice is probed for
    // availability once.
    if (std::any_of(v.begin(), v.end(), [szName](const PortEntry& e) { return e.name == szName; }))
        return;
    PortEntry entry{szName, PortComNumber(szName), probes.pfnProbePort(szName)};
    bool bNumbered = entry.comNumber != 0;
    // Finds the first entry the new one must precede. A numbered port stops at the first
    // unnumbered entry at the latest; an unnumbered one passes over all numbered entries. With
    // COM1, COM10 and ttyS0 in the list, COM2 goes in before ttyS0.
    auto it = std::find_if(v.begin(), v.end(), [&](const PortEntry& e) {
        bool bOther = e.comNumber != 0;
        if (bOther != bNumbered) return !bOther; // the numbered group ends here
        return CompareNoCase(e.name, entry.name) >= 0;
    });
    v.insert(it, entry);
    if (entry.available) ++pList->availableCount;
}

void BuildPortList(PortList* pList, const std::vector<std::string>& names,
                   const PortProbes& probes) {
    FreePortList(pList);
    for (const std::string& name : names)
        if (IsPortCandidate(name.c_str())) AddPortName(pList, name.c_str(), probes);
}

void RefreshPortList(PortList* pList, const PortProbes& probes) {
    auto& v = pList->entries;
    // Vanished devices are removed first, so only those still present are probed. remove_if keeps
    // the order of the rest, and the list stays sorted without another sort.
    v.erase(std::remove_if(
                v.begin(), v.end(),
                [&](const PortEntry& e) { return !probes.pfnIsSerialDevice(e.name.c_str()); }),
            v.end());
    for (PortEntry& e : v)
        e.available = probes.pfnProbePort(e.name.c_str());
    CountAvailable(pList);
}

std::string PortMenuText(const std::string& name) {
    // Only a single character after "COM" gets the menu's access key: "COM3" becomes "COM&3",
    // "COM10" stays as it is.
    if (name.size() == 4 && name.compare(0, 3, "COM") == 0) return "COM&" + name.substr(3);
    return name;
}

std::vector<PortMenuItem> DynamicPortMenuItems(const PortList& list) {
    std::vector<PortMenuItem> items;
    // With fewer than ten entries the unavailable ports are listed too, marked by the item's last
    // member; from ten on they are left out.
    bool bShowAll = list.entries.size() < 10;
    for (const PortEntry& e : list.entries) {
        if (static_cast<int>(items.size()) == PORT_MENU_ITEMS) break;
        if (!e.available && !bShowAll) continue;
        // Ids count the items shown, not the list entries, so a port left out uses up no id and
        // the ids have no gaps.
        items.push_back({PORT_MENU_FIRST_ID + static_cast<int>(items.size()), PortMenuText(e.name),
                         e.available != 0});
    }
    return items;
}

std::vector<bool> FixedPortMenuStates(const PortList& list) {
    std::vector<bool> states(PORT_MENU_ITEMS, false);
    for (int i = 0; i < PORT_MENU_ITEMS; ++i) {
        // Position i stands for COM i+1; a port missing from the list counts as unavailable.
        auto it = std::find_if(list.entries.begin(), list.entries.end(),
                               [i](const PortEntry& e) { return e.comNumber == i + 1; });
        states[i] = it != list.entries.end() && it->available;
    }
    return states;
}
