// Which serial ports exist and which can be opened now, kept in the order the port menu
// shows them: ports named "COMn" by number of name first, then the others, each group in
// case-insensitive text order (so COM10 comes before COM2).
#pragma once

#include <string>
#include <vector>

struct PortEntry {
    std::string name;
    int comNumber = 0; // the number after "COM", 0 for other names
    int available = 0; // 1 when the port could be opened a moment ago
};

struct PortList {
    std::vector<PortEntry> entries;
    int availableCount = 0;
};

// What discovery asks of the system: whether a name is a serial device, and whether it
// can be opened right now (1) or not (0).
struct PortProbes {
    bool (*pfnIsSerialDevice)(const char* szName) = nullptr;
    int (*pfnProbePort)(const char* szName) = nullptr;
};

constexpr int PORT_MENU_FIRST_ID = 101;
constexpr int PORT_MENU_ITEMS = 9;

// The number after "COM" of a name longer than three characters that starts with "COM".
int PortComNumber(const char* szName);
// The COM server's TCP port when the settings name none, distinct for every port: COMn
// 22220 + n; ttySn the same as the COM port it is (22221 + n); ttyUSBn 22300 + n, ttyACMn
// 22400 + n, ttyAMAn 22500 + n, rfcommn 22600 + n; another device name ending in a number
// below 300 (a path counts by its last part) 22700 + that number. Numbers of up to three
// digits beyond a block go to 30000 + n for ttyS, 31000 + n for ttyUSB and so on to
// 35000 + n for the other names; any other name a port of 40000-49999 picked by the name.
int DefaultServerPort(const char* szName);
// False for device names that are no ports by their look (a device list holds many).
bool IsPortCandidate(const char* szName);

void FreePortList(PortList* pList);
// COM1 to COM9, all available: what is assumed without enumeration.
void MakeFixedPortList(PortList* pList);
// Adds a name unless it is no serial device or already listed; probes it.
void AddPortName(PortList* pList, const char* szName, const PortProbes& probes);
// A new list from the names the system enumerated, candidates only.
void BuildPortList(PortList* pList, const std::vector<std::string>& names,
                   const PortProbes& probes);
// Drops entries that are no serial devices any more and probes the others again.
void RefreshPortList(PortList* pList, const PortProbes& probes);

// One item of the dynamic port menu.
struct PortMenuItem {
    int nId = 0;
    std::string text;
    bool bEnabled = false;
};
// The items in list order, at most nine: available ports, and unavailable ones (grayed)
// too while the list holds fewer than ten entries.
std::vector<PortMenuItem> DynamicPortMenuItems(const PortList& list);
// The menu text of a port name: "COM3" becomes "COM&3".
std::string PortMenuText(const std::string& name);
// Fixed items "COM&1" to "COM&9": whether item i (0 for COM1) is enabled.
std::vector<bool> FixedPortMenuStates(const PortList& list);
