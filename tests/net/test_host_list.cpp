/*
 * Drives the host list, the port parser, the resolver and the Telnet dialog against a settings
 * file on disk. The fixture creates that file in the temp directory, loads the list from it and
 * records message boxes; a test then saves hosts, reloads and compares the global hostList. Dialog
 * tests install a hook that plays the user, reading and filling controls and pressing buttons, and
 * RunTelnetDialog returns 1 for a connection and 0 for none. The list and the bDefault flags
 * outlive a test, so SetUp has to read the fresh file before the body runs.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/settings.h"
#include "net/host_list.h"
#include "net/telnet_dialog.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/system.h"
#include "terminal/terminal.h"

namespace {

// Every test runs on a settings file of its own.
class HostList : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side on separate files; tests
        // within one process reuse the name one after another.
        std::snprintf(szIniFile, sizeof szIniFile, "%s/kestrel-hostlist-test-%d.ini",
                      std::filesystem::temp_directory_path().c_str(), GetProcessId());
        // Creates the file or empties a leftover one. The temporary stream closes at the end of
        // this statement, before ReadHostList reads the file.
        std::ofstream(szIniFile) << "";
        ReadHostList();
        // nBoxAnswer is read when a box comes up, so a test may change the answer between two
        // dialogs.
        SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c.text);
            return nBoxAnswer;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        // The dialog hooks capture locals of the test body by reference, and those are gone by
        // now.
        SetDialogHook({});
        std::filesystem::remove(szIniFile);
    }
    static HostRecord Record(const char* szHost, const char* szPort = "Telnet") {
        HostRecord r;
        std::snprintf(r.szHost, sizeof r.szHost, "%s", szHost);
        std::snprintf(r.szPortText, sizeof r.szPortText, "%s", szPort);
        std::strcpy(r.szTermType, "tvi925");
        r.nPort = static_cast<std::uint16_t>(ParsePort(szPort));
        return r;
    }
    static void Save(const HostRecord& r) { SaveHostList(&r); }
    static std::vector<std::string> Hosts() {
        std::vector<std::string> v;
        for (const HostRecord& r : hostList)
            v.push_back(r.szHost);
        return v;
    }
    std::vector<std::string> boxes;
    // With Cancel, an unexpected box ends the dialog instead of keeping it open for another try.
    int nBoxAnswer = IDCANCEL;
};

} // namespace

TEST_F(HostList, FreshFileHasTheTestHostAndDefaults) {
    EXPECT_STREQ(hostList[0].szHost, "test");
    EXPECT_EQ(hostList[0].nPort, 23);
    EXPECT_STREQ(hostList[0].szTermType, "tvi925");
    for (int i = 1; i < HOST_LIST_LEN; ++i)
        EXPECT_STREQ(hostList[i].szHost, "----");
    EXPECT_EQ(bDefaultClearArp, 1);
    EXPECT_EQ(bDefaultAutoCmd, 1);
    EXPECT_EQ(bDefaultDontNagle, 0);
    EXPECT_EQ(bDefaultUseKeepAlive, 0);
}

TEST_F(HostList, RoundTripThroughTheSettingsFile) {
    bDefaultUseKeepAlive = 1;
    bDefaultClearArp = 0;
    bDefaultDontNagle = 1;
    Save(Record("alpha", "2323"));
    Save(Record("beta", "Echo"));
    // Connecting to a listed host moves it to the front without a second copy.
    Save(Record("ALPHA", "2424"));
    // Wiping the list in memory makes the host checks below depend on what ReadHostList gets from
    // the file.
    for (HostRecord& r : hostList)
        r = HostRecord();
    ReadHostList();
    // Names match without regard to case: "ALPHA" replaced "alpha", taking its own spelling and
    // port 2424, and "beta" and "test" follow. Unused slots hold "----", so the list has eight
    // entries.
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"ALPHA", "beta", "test", "----", "----", "----",
                                                 "----", "----"}));
    EXPECT_STREQ(hostList[0].szPortText, "2424");
    EXPECT_EQ(hostList[0].nPort, 2424);
    EXPECT_STREQ(hostList[1].szPortText, "Echo");
    EXPECT_EQ(hostList[1].nPort, 7);
    EXPECT_EQ(bDefaultUseKeepAlive, 1);
    EXPECT_EQ(bDefaultClearArp, 0);
    // Set to 1 before the saves, yet 0 both here and in the file: this flag is not carried over,
    // unlike the two above.
    EXPECT_EQ(bDefaultDontNagle, 0);
    char sz[16];
    GetPrivateProfileString("Telnet", "DontNagle", "?", sz, sizeof sz, szIniFile);
    EXPECT_STREQ(sz, "0");
    GetPrivateProfileString("beta", "TelnetTerm", "?", sz, sizeof sz, szIniFile);
    EXPECT_STREQ(sz, "tvi925");
}

TEST_F(HostList, NinthHostPushesTheOldestOut) {
    // Nine saves and the initial "test" make ten names for eight slots, so "test" and "h1" drop
    // off the end.
    for (int i = 1; i <= 9; ++i)
        Save(Record(("h" + std::to_string(i)).c_str()));
    ReadHostList();
    EXPECT_EQ(Hosts(), (std::vector<std::string>{"h9", "h8", "h7", "h6", "h5", "h4", "h3", "h2"}));
}

TEST_F(HostList, ParsePortTakesServiceNamesAndNumbers) {
    // Names are taken in either case and numbers up to 65535. Everything else here falls back to
    // 23: zero, empty text, an unknown word, and 70000, which does not fit in 16 bits.
    struct Case {
        const char* szText;
        int nPort;
    } const cases[] = {
        {"Telnet", 23},   {"Daytime", 13}, {"Echo", 7}, {"echo", 7},      {"2047", 2047},
        {"65535", 65535}, {"0", 23},       {"", 23},    {"nonsense", 23}, {"70000", 23},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePort(c.szText), c.nPort) << c.szText;
}

TEST_F(HostList, ResolveHostOutcomes) {
    SOCKADDR_IN sin;
    HostRecord r = Record("127.0.0.1", "4711");
    std::strcpy(r.szTermType, "TVI925");
    ASSERT_EQ(ResolveHost(&sin, &r), RESOLVE_OK);
    EXPECT_EQ(sin.sin_addr, HostToNet32(0x7F000001));
    EXPECT_EQ(NetToHost16(sin.sin_port), 4711);
    EXPECT_EQ(r.nPort, 4711);
    r = Record("localhost");
    ASSERT_EQ(ResolveHost(&sin, &r), RESOLVE_OK);
    EXPECT_EQ(NetToHost16(sin.sin_port), 23);
    // The .invalid domain is reserved and never resolves, so the outcome does not depend on the
    // network.
    r = Record("no-such-host.invalid");
    EXPECT_EQ(ResolveHost(&sin, &r), RESOLVE_BAD_ADDRESS);
    r = Record("127.0.0.1");
    std::strcpy(r.szTermType, "vt100");
    EXPECT_EQ(ResolveHost(&sin, &r), RESOLVE_BAD_TERMINAL);
}

TEST_F(HostList, HostFromListTakesEntryN) {
    Save(Record("127.0.0.1", "2300"));
    Save(Record("no-such-host.invalid"));
    Terminal* t = AllocTerminal(nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(HostFromList(t, 2), 1);
    EXPECT_STREQ(t->telnetHost.szHost, "127.0.0.1");
    EXPECT_EQ(NetToHost16(t->netTelnet.sinAddress.sin_port), 2300);
    EXPECT_EQ(HostFromList(t, 1), 0);
    EXPECT_EQ(HostFromList(t, 0), 0);
    EXPECT_EQ(HostFromList(t, 9), 0);
    FreeTerminal(t);
}

TEST_F(HostList, DialogProposesTheTestHostOnAFreshFile) {
    Terminal* t = AllocTerminal(nullptr);
    TelnetCopyDefaults(t);
    char szHost[80] = {}, szPort[80] = {}, szTerm[16] = {};
    int nPorts = 0;
    // Both flags start as the opposite of what is expected, so a hook that never ran would fail
    // the checks.
    bool bNagleEnabled = true, bArp = false;
    SetDialogHook([&](HWND hDlg, int nId) {
        EXPECT_EQ(nId, 500);
        GetDlgItemText(hDlg, 500, szHost, sizeof szHost);
        GetDlgItemText(hDlg, 510, szPort, sizeof szPort);
        GetDlgItemText(hDlg, 520, szTerm, sizeof szTerm);
        nPorts = GetDlgItemCount(hDlg, 510);
        bNagleEnabled = IsDlgItemEnabled(hDlg, 1078);
        bArp = IsDlgButtonChecked(hDlg, 1075);
        PressDlgButton(hDlg, IDCANCEL);
    });
    EXPECT_EQ(RunTelnetDialog(t), 0);
    EXPECT_STREQ(szHost, "test");
    EXPECT_STREQ(szPort, "Telnet");
    EXPECT_STREQ(szTerm, "tvi925");
    EXPECT_EQ(nPorts, 3);
    EXPECT_FALSE(bNagleEnabled);
    EXPECT_TRUE(bArp);
    FreeTerminal(t);
}

TEST_F(HostList, DialogListsHostsAndConnects) {
    Save(Record("127.0.0.1", "2323"));
    Save(Record("localhost", "Echo"));
    Save(Record("127.0.0.2", "2323"));
    Terminal* t = AllocTerminal(nullptr);
    TelnetCopyDefaults(t);
    std::vector<std::string> ports;
    char szPort[80] = {};
    SetDialogHook([&](HWND hDlg, int) {
        // Standard ports once, each other port once.
        for (int i = 0; i < GetDlgItemCount(hDlg, 510); ++i) {
            char sz[80];
            GetDlgItemString(hDlg, 510, i, sz, sizeof sz);
            ports.push_back(sz);
        }
        GetDlgItemText(hDlg, 510, szPort, sizeof szPort);
        // The three saved hosts and "test"; the "----" slots are not offered.
        EXPECT_EQ(GetDlgItemCount(hDlg, 500), 4);
        TypeDlgItemText(hDlg, 500, "127.0.0.1");
        TypeDlgItemText(hDlg, 510, "4711");
        // Each press flips a box from its default: 1125 turns keep-alive on and 1075 turns ARP
        // clearing off. OK carries both to the terminal and to the defaults.
        PressDlgButton(hDlg, 1125);
        PressDlgButton(hDlg, 1075);
        PressDlgButton(hDlg, IDOK);
    });
    EXPECT_EQ(RunTelnetDialog(t), 1);
    EXPECT_EQ(ports, (std::vector<std::string>{"Telnet", "Daytime", "Echo", "2323"}));
    EXPECT_STREQ(szPort, "2323");
    EXPECT_EQ(NetToHost16(t->netTelnet.sinAddress.sin_port), 4711);
    EXPECT_EQ(t->bTelnetUseKeepAlive, 1);
    EXPECT_EQ(t->bTelnetClearArp, 0);
    EXPECT_EQ(bDefaultUseKeepAlive, 1);
    EXPECT_EQ(bDefaultClearArp, 0);
    EXPECT_TRUE(boxes.empty());
    FreeTerminal(t);
}

TEST_F(HostList, DialogRefusesBadHostsAndTypes) {
    Terminal* t = AllocTerminal(nullptr);
    TelnetCopyDefaults(t);
    // Retry keeps the dialog open, so one run goes through two refusals, each followed by a
    // corrected field, before the third OK connects.
    nBoxAnswer = IDRETRY;
    SetDialogHook([&](HWND hDlg, int) {
        TypeDlgItemText(hDlg, 500, "no-such-host.invalid");
        PressDlgButton(hDlg, IDOK);
        TypeDlgItemText(hDlg, 500, "127.0.0.1");
        TypeDlgItemText(hDlg, 520, "vt100");
        PressDlgButton(hDlg, IDOK);
        TypeDlgItemText(hDlg, 520, "TVI925");
        PressDlgButton(hDlg, IDOK);
    });
    EXPECT_EQ(RunTelnetDialog(t), 1);
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"IP_Adress invalid!", "Terminaltyp not supported!"}));
    // Cancel in the box ends the dialog without connecting.
    boxes.clear();
    nBoxAnswer = IDCANCEL;
    SetDialogHook([&](HWND hDlg, int) {
        TypeDlgItemText(hDlg, 500, "no-such-host.invalid");
        PressDlgButton(hDlg, IDOK);
    });
    EXPECT_EQ(RunTelnetDialog(t), 0);
    EXPECT_EQ(boxes.size(), 1u);
    FreeTerminal(t);
}
