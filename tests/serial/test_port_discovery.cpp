/*
 * Checks how serial ports are found, sorted and offered in the menu, without touching a device.
 * Two global sets play the system: Build fills them and hands the candidate names to
 * BuildPortList, which asks the probe functions about each name. The tests then read the resulting
 * list directly or through the functions that derive menu items from it. The name tests at the end
 * need neither the sets nor a list.
 */
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "serial/port_discovery.h"

namespace {

// The system as discovery sees it: the serial devices present and those in use.
std::set<std::string> g_devices;
// Names in here count as present but in use. Both sets are global because the probe functions take
// a name and nothing else.
std::set<std::string> g_busy;

bool IsDevice(const char* szName) {
    return g_devices.count(szName) != 0;
}
// Gives 1 for a port that can be opened and 0 for one that is in use or absent, so a vanished port
// does not count as free.
int Probe(const char* szName) {
    return IsDevice(szName) && !g_busy.count(szName) ? 1 : 0;
}

class PortDiscoveryTest : public testing::Test {
  protected:
    void SetUp() override {
        g_devices.clear();
        g_busy.clear();
        probes.pfnIsSerialDevice = IsDevice;
        probes.pfnProbePort = Probe;
    }
    // Makes every candidate a present device. A test that needs candidates without a device fills
    // the set itself and calls BuildPortList.
    void Build(const std::vector<std::string>& devices, const std::set<std::string>& busy) {
        g_devices = {devices.begin(), devices.end()};
        g_busy = busy;
        BuildPortList(&list, devices, probes);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> v;
        for (const PortEntry& e : list.entries)
            v.push_back(e.name);
        return v;
    }
    PortProbes probes;
    PortList list;
};

TEST_F(PortDiscoveryTest, NumberedPortsComeFirstInTextOrder) {
    Build({"ttyUSB0", "COMX", "COM12", "COM1", "COM3", "ttyACM0"}, {"COM3"});
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"COM1", "COM12", "COM3", "COMX", "ttyACM0", "ttyUSB0"}));
    // Text order puts COM12 before COM3. COMX has no number and comes after the numbered ports; of
    // the six, COM3 is busy, which leaves five available.
    EXPECT_EQ(list.entries[1].comNumber, 12);
    EXPECT_EQ(list.entries[3].comNumber, 0);
    EXPECT_EQ(list.availableCount, 5);
}

TEST_F(PortDiscoveryTest, MenuShowsABusyPortGrayedWhileTheListIsShort) {
    Build({"COM1", "COM3", "COM12"}, {"COM3"});
    std::vector<PortMenuItem> items = DynamicPortMenuItems(list);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "COM&1");
    EXPECT_EQ(items[1].text, "COM12");
    EXPECT_EQ(items[2].text, "COM&3");
    // Ids follow the place in the menu and not the port number: COM3 is third and gets 103. The
    // ampersand marks the digit as the access key, which a number of two digits does not get.
    EXPECT_EQ(items[0].nId, 101);
    EXPECT_EQ(items[2].nId, 103);
    EXPECT_TRUE(items[0].bEnabled);
    EXPECT_TRUE(items[1].bEnabled);
    EXPECT_FALSE(items[2].bEnabled);
}

TEST_F(PortDiscoveryTest, ElevenPortsOfWhichThreeAreFreeShowOnlyTheFree) {
    std::vector<std::string> devices;
    for (int i = 1; i <= 11; ++i)
        devices.push_back("COM" + std::to_string(i));
    // All eleven start as busy and three are taken out again. Eleven do not fit the nine places of
    // the menu, so the busy ones are dropped instead of grayed.
    std::set<std::string> busy(devices.begin(), devices.end());
    busy.erase("COM2");
    busy.erase("COM5");
    busy.erase("COM11");
    Build(devices, busy);
    std::vector<PortMenuItem> items = DynamicPortMenuItems(list);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "COM11");
    EXPECT_EQ(items[1].text, "COM&2");
    EXPECT_EQ(items[2].text, "COM&5");
    for (const PortMenuItem& item : items)
        EXPECT_TRUE(item.bEnabled);
    EXPECT_EQ(list.availableCount, 3);
}

TEST_F(PortDiscoveryTest, MenuTakesAtMostNineItems) {
    std::vector<std::string> devices;
    for (int i = 1; i <= 12; ++i)
        devices.push_back("COM" + std::to_string(i));
    Build(devices, {});
    std::vector<PortMenuItem> items = DynamicPortMenuItems(list);
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[8].nId, 109);
    EXPECT_EQ(items[8].text, "COM&6"); // COM1, COM10, COM11, COM12, COM2, ... COM6
}

TEST_F(PortDiscoveryTest, NamesThatAreNoPortsOrRepeatsAreLeftOut) {
    // Everything but ttyS1 is a device here, so LPT1, Global, COM2: and Ip are turned down by
    // their names. ttyS1 fails the probe, and the second COM1 is a repeat.
    g_devices = {"COM1", "LPT1", "Global", "COM2:", "Ip", "Ipx", "ttyS0"};
    BuildPortList(&list, {"COM1", "LPT1", "Global", "COM2:", "Ip", "Ipx", "ttyS0", "COM1", "ttyS1"},
                  probes);
    EXPECT_EQ(Names(), (std::vector<std::string>{"COM1", "Ipx", "ttyS0"}));
}

TEST_F(PortDiscoveryTest, RefreshDropsVanishedPortsAndProbesAgain) {
    Build({"COM1", "COM3", "ttyUSB0"}, {"COM3"});
    // The refresh must notice both changes: a device that is gone loses its entry, and COM1 and
    // COM3 swap their states.
    g_devices.erase("ttyUSB0");
    g_busy = {"COM1"};
    RefreshPortList(&list, probes);
    ASSERT_EQ(Names(), (std::vector<std::string>{"COM1", "COM3"}));
    EXPECT_EQ(list.entries[0].available, 0);
    EXPECT_EQ(list.entries[1].available, 1);
    EXPECT_EQ(list.availableCount, 1);
}

TEST_F(PortDiscoveryTest, FixedItemsFollowTheNumberedEntries) {
    Build({"COM1", "COM3", "COM12", "ttyS4"}, {"COM3"});
    // Place n - 1 stands for COMn. COM3 is busy, COM12 lies beyond the nine places, and ttyS4 has
    // no COM number and so does not enable COM5.
    std::vector<bool> states = FixedPortMenuStates(list);
    EXPECT_EQ(states,
              (std::vector<bool>{true, false, false, false, false, false, false, false, false}));
    MakeFixedPortList(&list);
    EXPECT_EQ(FixedPortMenuStates(list), std::vector<bool>(9, true));
    EXPECT_EQ(list.entries[3].name, "COM4");
}

TEST(PortNames, ComNumberAndMenuText) {
    EXPECT_EQ(PortComNumber("COM12"), 12);
    EXPECT_EQ(PortComNumber("COMX"), 0);
    EXPECT_EQ(PortComNumber("COM"), 0);
    EXPECT_EQ(PortComNumber("ttyS0"), 0);
    EXPECT_EQ(PortMenuText("COM3"), "COM&3");
    EXPECT_EQ(PortMenuText("COM12"), "COM12");
    EXPECT_EQ(PortMenuText("ttyS0"), "ttyS0");
}

// Each port gets its own COM server port, so two adapters can serve at once; ttyS0 is COM1.
TEST(PortNames, DefaultServerPortsDiffer) {
    // COMn gives 22220 + n and ttySn the same as COM(n + 1). The families start at round numbers
    // above that: ttyUSB7 gives 22300 + 7. ttyS78 would get 22299, the last before ttyUSB0, so
    // ttyS79 moves to the second block as 30000 + 79.
    const std::pair<const char*, int> kCases[] = {
        {"COM1", 22221},
        {"COM12", 22232},
        {"ttyS0", 22221},
        {"ttyS3", 22224},
        {"ttyUSB0", 22300},
        {"ttyUSB1", 22301},
        {"/dev/ttyUSB7", 22307},
        {"ttyACM0", 22400},
        {"ttyAMA2", 22502},
        {"rfcomm1", 22601},
        {"/dev/pts/5", 22705},
        {"ttyXR0", 22700},
        // Beyond a family's block: a second block of the family.
        {"ttyS79", 30079},
        {"ttyUSB100", 31100},
        {"/dev/ttyUSB999", 31999},
        {"ttyACM100", 32100},
        {"ttyAMA250", 33250},
        {"rfcomm100", 34100},
        {"ttyXR300", 35300},
        // No number, or one of four digits: a port picked by the name.
        {"modem", 43341},
        {"/dev/modem", 43341},
        {"COMX", 49650},
        {"ttyUSB1000", 42023},
        {"ttyGS", 41806},
        {"console", 48458},
    };
    std::set<int> ports;
    for (const auto& [szName, nPort] : kCases) {
        EXPECT_EQ(DefaultServerPort(szName), nPort) << szName;
        // The bounds keep the results within the range of TCP ports and clear of the lowest ones.
        EXPECT_GE(nPort, 2048);
        EXPECT_LE(nPort, 65535);
        ports.insert(nPort);
    }
    // COM1 and ttyS0 are one device, and so are modem and /dev/modem.
    EXPECT_EQ(ports.size(), std::size(kCases) - 2);
}

} // namespace
