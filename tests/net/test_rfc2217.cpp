// The COM-PORT-OPTION of the access server: the client's stream split, negotiations
// answered, commands served against a line record and the replies' bytes.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/rfc2217.h"

namespace {

std::string Sub(int nCommand, const std::string& sPayload) {
    std::string s;
    Rfc2217AppendSub(static_cast<unsigned char>(nCommand), sPayload, &s);
    return s;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

// The data and events of a stream fed in pieces of nChunk bytes.
std::string Parse(Rfc2217Session* s, const std::string& sIn, std::size_t nChunk,
                  std::vector<Rfc2217Event>* pEvents) {
    std::string sData;
    for (std::size_t i = 0; i < sIn.size(); i += nChunk) {
        std::string sPiece = sIn.substr(i, nChunk);
        auto* p = reinterpret_cast<unsigned char*>(sPiece.data());
        int n = Rfc2217Parse(s, p, static_cast<int>(sPiece.size()), p, pEvents);
        sData.append(sPiece, 0, static_cast<std::size_t>(n));
    }
    return sData;
}

std::string Hex(const std::string& s) {
    std::string sHex;
    char sz[4];
    for (unsigned char c : s) {
        std::snprintf(sz, sizeof sz, "%02x ", c);
        sHex += sz;
    }
    return sHex;
}

} // namespace

// However the stream is cut, data comes out undoubled and in order, and commands whole.
TEST(Rfc2217, ParseIsIndependentOfTheCut) {
    const std::string sStream = "a" + Bytes({255, 255}) + "b" + Bytes({255, 251, 44}) + "c" +
                                Bytes({255, 241}) + Sub(1, Bytes({0, 0, 255, 0})) + "d" +
                                Bytes({255, 255, 255, 255});
    for (std::size_t nChunk = 1; nChunk <= sStream.size(); ++nChunk) {
        Rfc2217Session s;
        std::vector<Rfc2217Event> events;
        EXPECT_EQ(Parse(&s, sStream, nChunk, &events), "a\xFF"
                                                       "bcd\xFF\xFF")
            << nChunk;
        ASSERT_EQ(events.size(), 2u) << nChunk;
        EXPECT_EQ(events[0].cVerb, TELNET_WILL);
        EXPECT_EQ(events[0].cOption, TELOPT_COM_PORT);
        EXPECT_EQ(events[1].cVerb, TELNET_SB);
        EXPECT_EQ(events[1].sData, Bytes({1, 0, 0, 255, 0})) << nChunk;
    }
}

TEST(Rfc2217, NegotiationAgreesToItsOptionsOnce) {
    Rfc2217Session s;
    std::string sOut;
    Rfc2217Greeting(&s, &sOut);
    EXPECT_EQ(sOut, Bytes({255, 251, 0, 255, 253, 0}));
    const struct {
        unsigned char cVerb, cOption;
        std::string sAnswer;
        bool bComPort;
    } kCases[] = {
        {TELNET_WILL, TELOPT_BINARY, "", false}, // agreed by the greeting already
        {TELNET_DO, TELOPT_BINARY, "", false},
        {TELNET_WILL, TELOPT_COM_PORT, Bytes({255, 253, 44}), true},
        {TELNET_WILL, TELOPT_COM_PORT, "", false},
        {TELNET_DO, TELOPT_COM_PORT, Bytes({255, 251, 44}), false},
        {TELNET_DO, TELOPT_SGA, Bytes({255, 251, 3}), false},
        {TELNET_DO, TELOPT_ECHO, Bytes({255, 252, 1}), false},
        {TELNET_WILL, 24, Bytes({255, 254, 24}), false},
        {TELNET_DONT, TELOPT_SGA, Bytes({255, 252, 3}), false},
        {TELNET_DONT, TELOPT_SGA, "", false},
        {TELNET_WONT, TELOPT_BINARY, Bytes({255, 254, 0}), false},
    };
    for (const auto& c : kCases) {
        sOut.clear();
        EXPECT_EQ(Rfc2217Negotiate(&s, {c.cVerb, c.cOption, {}}, &sOut), c.bComPort);
        EXPECT_EQ(sOut, c.sAnswer) << int(c.cVerb) << " " << int(c.cOption);
    }
}

// Each command with the server's answer when the port takes every value asked for, and
// the answer when it keeps the line as it was (a refused value is answered by the real one).
TEST(Rfc2217, CommandsAreAnsweredWithTheServersValue) {
    const struct {
        std::string sCommand;
        std::string sTaken;
        std::string sKept;
        unsigned nActions;
    } kCases[] = {
        {Bytes({0}), Sub(100, "Kestrel 1.2.3"), Sub(100, "Kestrel 1.2.3"), CPA_NONE},
        {Bytes({0}) + "other", "", "", CPA_NONE},
        {Bytes({1, 0, 0, 0x25, 0x80}), Sub(101, Bytes({0, 0, 0x25, 0x80})),
         Sub(101, Bytes({0, 0, 0x4B, 0})), CPA_LINE},
        {Bytes({1, 0, 0, 0, 0}), Sub(101, Bytes({0, 0, 0x4B, 0})), Sub(101, Bytes({0, 0, 0x4B, 0})),
         CPA_NONE},
        {Bytes({1, 0, 0}), "", "", CPA_NONE},
        {Bytes({2, 7}), Sub(102, Bytes({7})), Sub(102, Bytes({8})), CPA_LINE},
        {Bytes({2, 9}), Sub(102, Bytes({8})), Sub(102, Bytes({8})), CPA_NONE},
        {Bytes({3, 3}), Sub(103, Bytes({3})), Sub(103, Bytes({1})), CPA_LINE},
        {Bytes({4, 2}), Sub(104, Bytes({2})), Sub(104, Bytes({1})), CPA_LINE},
        {Bytes({5, 0}), Sub(105, Bytes({1})), Sub(105, Bytes({1})), CPA_NONE},
        {Bytes({5, 3}), Sub(105, Bytes({3})), Sub(105, Bytes({1})), CPA_LINE},
        {Bytes({5, 5}), Sub(105, Bytes({5})), Sub(105, Bytes({6})), CPA_OUTPUTS},
        {Bytes({5, 9}), Sub(105, Bytes({9})), Sub(105, Bytes({8})), CPA_OUTPUTS},
        {Bytes({5, 10}), Sub(105, Bytes({11})), Sub(105, Bytes({11})), CPA_NONE},
        {Bytes({5, 12}), Sub(105, Bytes({12})), Sub(105, Bytes({11})), CPA_OUTPUTS},
        {Bytes({5, 16}), Sub(105, Bytes({16})), Sub(105, Bytes({14})), CPA_LINE},
        {Bytes({5, 18}), Sub(105, Bytes({14})), Sub(105, Bytes({14})), CPA_NONE},
        {Bytes({5, 20}), "", "", CPA_NONE},
        {Bytes({6}), Sub(106, Bytes({0})), Sub(106, Bytes({0})), CPA_NONE},
        {Bytes({7}), "", "", CPA_MODEMSTATE},
        {Bytes({8}), "", "", CPA_SUSPEND},
        {Bytes({9}), "", "", CPA_RESUME},
        {Bytes({10, 0x1E}), Sub(110, Bytes({0x1E})), Sub(110, Bytes({0x1E})), CPA_NONE},
        {Bytes({11, 0x30}), Sub(111, Bytes({0x30})), Sub(111, Bytes({0x30})), CPA_NONE},
        {Bytes({12, 3}), Sub(112, Bytes({3})), Sub(112, Bytes({3})), CPA_PURGE_RX | CPA_PURGE_TX},
        {Bytes({12, 4}), "", "", CPA_NONE},
        {Bytes({13, 1}), "", "", CPA_NONE},
    };
    Rfc2217Line local;
    local.dwBaud = 19200;
    for (const auto& c : kCases) {
        Rfc2217Session s;
        Rfc2217Event e{TELNET_SB, TELOPT_COM_PORT, c.sCommand};
        Rfc2217Line line = local;
        EXPECT_EQ(Rfc2217Serve(&s, e, &line), c.nActions) << Hex(c.sCommand);
        std::string sTaken;
        Rfc2217Reply(s, e, line, "Kestrel 1.2.3", &sTaken);
        EXPECT_EQ(sTaken, c.sTaken) << Hex(c.sCommand);
        std::string sKept;
        Rfc2217Reply(s, e, local, "Kestrel 1.2.3", &sKept);
        EXPECT_EQ(sKept, c.sKept) << Hex(c.sCommand);
    }
}

// Modem lines are reported with their change bits as the mask asks; line errors each time.
TEST(Rfc2217, NotificationsFollowTheMasks) {
    Rfc2217Session s;
    std::string sOut;
    Rfc2217NotifyModem(&s, 0x30, true, &sOut); // the first report: CTS and DSR came up
    EXPECT_EQ(sOut, Sub(107, Bytes({0x33})));
    const struct {
        unsigned char cLines;
        unsigned char cMask;
        std::string sOut;
    } kModem[] = {
        {0x30, 255, ""},                      // nothing changed
        {0x70, 255, Sub(107, Bytes({0x70}))}, // RI rises: no change bit for a leading edge
        {0x30, 255, Sub(107, Bytes({0x34}))}, // RI falls
        {0xB0, 0x10, ""},                     // DCD is not asked for
        {0xA0, 0x10, Sub(107, Bytes({0xA1}))},
    };
    for (const auto& c : kModem) {
        s.cModemMask = c.cMask;
        sOut.clear();
        Rfc2217NotifyModem(&s, c.cLines, false, &sOut);
        EXPECT_EQ(sOut, c.sOut) << int(c.cLines);
    }
    sOut.clear();
    Rfc2217NotifyLine(&s, 0x62, &sOut); // the default mask asks for nothing
    EXPECT_EQ(sOut, "");
    s.cLineMask = 0x02;
    for (int i = 0; i < 2; ++i)
        Rfc2217NotifyLine(&s, 0x62, &sOut);
    EXPECT_EQ(sOut, Sub(106, Bytes({0x62})) + Sub(106, Bytes({0x62})));
    sOut.clear();
    Rfc2217NotifyLine(&s, 0x60, &sOut); // the overrun has cleared: a change
    Rfc2217NotifyLine(&s, 0x60, &sOut);
    EXPECT_EQ(sOut, Sub(106, Bytes({0x60})));
}
