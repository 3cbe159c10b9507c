// The Telnet filter: bytes in, data bytes and replies out.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/remote_serial.h"
#include "net/telnet_filter.h"
#include "terminal/terminal.h"

namespace {

// Everything the filter sends back, in sending order and over several calls, so a test can compare
// all replies with one string. Tests that run several inputs clear it between them.
std::string g_sSent;

void RecordSent(Terminal*, const char* pData, int nLen) {
    g_sSent.append(pData, static_cast<std::size_t>(nLen));
}

class TelnetFilterTest : public testing::Test {
  protected:
    // One terminal serves a whole test, so options agreed in one input stay agreed for the next
    // until they are reset.
    std::unique_ptr<Terminal, void (*)(Terminal*)> t{AllocTerminal(nullptr), FreeTerminal};

    void SetUp() override {
        ASSERT_TRUE(t);
        // Replies go to RecordSent through this hook, so the tests can read them without a
        // connection.
        t->pfnDataSink = RecordSent;
        g_sSent.clear();
    }

    // Each chunk filtered in the receive buffer as the receive path does; the data bytes
    // of all chunks in order.
    std::string Filter(const std::vector<std::string>& chunks) {
        std::string sData;
        for (const std::string& sChunk : chunks) {
            char* pBuf = t->pRxBuffer.get();
            sChunk.copy(pBuf, sChunk.size());
            // The NUL sits one byte past the chunk, so the buffer needs room for the chunk's
            // length plus one.
            pBuf[sChunk.size()] = 0;
            // The filter works in place: the n data bytes end up at the front of the buffer. n is
            // 0 for a chunk of pure negotiation and can't exceed the input, as the filter only
            // takes bytes out.
            int n = TelnetFilter(t.get(), pBuf, static_cast<int>(sChunk.size()));
            EXPECT_GE(n, 0);
            EXPECT_LE(n, static_cast<int>(sChunk.size()));
            sData.append(pBuf, static_cast<std::size_t>(n));
        }
        // Checked after the last chunk only: a chunk may end inside a command, but the input as a
        // whole must not.
        EXPECT_EQ(t->nTelnetFilterState, TELNET_STATE_DATA);
        return sData;
    }
};

const std::string IAC = "\xFF";
// The length is given because the string holds a NUL, which would otherwise end it: 4 bytes before
// the name, 6 of name and 2 after make 12.
const std::string kTerminalTypeIs = std::string("\xFF\xFA\x18\x00tvi925\xFF\xF0", 12);

// A chunk of the given length carrying the target's Telnet banner.
std::string Banner(std::size_t nLength) {
    std::string s = "\r\nTELNET_SERVER Orvex (c)Corax\r\n";
    // Pads with dashes to the exact length. The text itself has 32 bytes, so a smaller length
    // would cut it.
    s.resize(nLength, '-');
    return s;
}

TEST_F(TelnetFilterTest, Cases) {
    struct Case {
        const char* szName;
        std::vector<std::string> chunks;
        bool bAutoCmd;
        std::string sData;
        std::string sSent;
    };
    // Chunk boundaries matter here, since each string is a separate filter call. Literals such as
    // "a\xFF" "b" are split because the hex escape would swallow the b. The banner cases pin the
    // range 45 to 54 from both sides; the one behind a NUL has 50 bytes, so its length is not what
    // stops the ^A.
    const Case cases[] = {
        {"plain data with NUL",
         {std::string("a\0b\r\n", 5)},
         false,
         std::string("a\0b\r\n", 5),
         ""},
        {"IAC IAC is one data byte 255",
         {"a" + IAC + IAC + "b"},
         false,
         "a\xFF"
         "b",
         ""},
        {"DO 24 then SB 24 1",
         {IAC + "\xFD\x18", IAC + "\xFA\x18\x01" + IAC + "\xF0"},
         false,
         "",
         "\xFF\xFB\x18" + kTerminalTypeIs},
        {"DO 31 refused", {IAC + "\xFD\x1F"}, false, "", "\xFF\xFC\x1F"},
        {"DO 1 and DO 3 agreed",
         {IAC + "\xFD\x01" + IAC + "\xFD\x03"},
         false,
         "",
         "\xFF\xFB\x01\xFF\xFB\x03"},
        {"WILL 1 agreed", {IAC + "\xFB\x01"}, false, "", "\xFF\xFD\x01"},
        {"WILL 3 agreed", {IAC + "\xFB\x03"}, false, "", "\xFF\xFD\x03"},
        {"WILL 5 refused", {IAC + "\xFB\x05"}, false, "", "\xFF\xFE\x05"},
        {"WONT and DONT unanswered", {IAC + "\xFC\x01" + IAC + "\xFE\x18" + "x"}, false, "x", ""},
        {"IAC 0 WILL 1", {IAC + std::string("\0", 1) + "\xFB\x01"}, false, "", "\xFF\xFD\x01"},
        {"a repeated request is answered once",
         {IAC + "\xFB\x01" + IAC + "\xFB\x01", IAC + "\xFB\x01" + IAC + "\xFD\x1F" + IAC +
                                                   "\xFD\x1F" + IAC + "\xFB\x05" + IAC +
                                                   "\xFB\x05"},
         false,
         "",
         "\xFF\xFD\x01\xFF\xFC\x1F\xFF\xFE\x05"},
        {"after WONT the request counts again",
         {IAC + "\xFB\x01" + IAC + "\xFC\x01" + IAC + "\xFB\x01" + IAC + "\xFD\x18" + IAC +
          "\xFE\x18" + IAC + "\xFD\x18"},
         false,
         "",
         "\xFF\xFD\x01\xFF\xFD\x01\xFF\xFB\x18\xFF\xFB\x18"},
        {"two-byte command dropped", {"a" + IAC + "\xF1" + "b"}, false, "ab", ""},
        {"split IAC WILL goes on in the next chunk",
         {"x" + IAC, "\xFB\x01y"},
         false,
         "xy",
         "\xFF\xFD\x01"},
        {"split IAC IAC is one data byte 255",
         {"a" + IAC, IAC + "b"},
         false,
         "a\xFF"
         "b",
         ""},
        {"lone 240 ends SB", {IAC + "\xFA\x05" + "abc\xF0" + "rest"}, false, "rest", ""},
        {"240 right after SB", {IAC + "\xFA\xF0z"}, false, "z", ""},
        {"SB 24 other than SEND",
         {IAC + "\xFA\x18\x00" + "xyz" + IAC + "\xF0" + "q"},
         false,
         "q",
         ""},
        {"50-byte banner sends ^A", {Banner(50)}, true, Banner(50), "\x01"},
        {"banner without autoCmd", {Banner(50)}, false, Banner(50), ""},
        {"60-byte banner", {Banner(60)}, true, Banner(60), ""},
        {"45 and 54 bytes are banners",
         {Banner(45), Banner(54)},
         true,
         Banner(45) + Banner(54),
         "\x01\x01"},
        {"44 and 55 bytes are not", {Banner(44), Banner(55)}, true, Banner(44) + Banner(55), ""},
        {"banner text behind a NUL",
         {std::string("\0", 1) + Banner(49)},
         true,
         std::string("\0", 1) + Banner(49),
         ""},
        {"^A after the replies of the banner chunk",
         {IAC + "\xFD\x18" + Banner(47)},
         true,
         Banner(47),
         "\xFF\xFB\x18\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        g_sSent.clear();
        // Without the reset, a request agreed in an earlier case would count as repeated: "WILL 3
        // agreed" and "IAC 0 WILL 1" rely on a fresh answer.
        ResetTelnetOptions(t.get());
        t->bTelnetAutoCmd = c.bAutoCmd;
        // This has to run before the next check, as filtering is what fills g_sSent.
        EXPECT_EQ(Filter(c.chunks), c.sData);
        EXPECT_EQ(g_sSent, c.sSent);
    }
}

// Binary data over Telnet: every byte the target sent as data arrives exactly, with
// nothing in place of the protocol bytes around it.
TEST_F(TelnetFilterTest, BinaryDataArrivesByteExact) {
    std::string sPayload;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            sPayload.push_back(static_cast<char>(b));
    // Ends with adjacent 255s, a NUL and a final 255, so doubling is also tested back to back and
    // at the very end of the chunk.
    sPayload += std::string("\xFF\xFF\x00\xFF", 4);

    std::string sWire;
    for (std::size_t i = 0; i < sPayload.size(); ++i) {
        // Requests go in before a payload byte, never between a 255 and its double, which would
        // change the meaning of both.
        if (i % 97 == 0) sWire += IAC + "\xFD\x18";                     // DO TERMINAL-TYPE
        if (i % 131 == 0) sWire += IAC + "\xFA\x18\x01" + IAC + "\xF0"; // SB ... SEND
        sWire += sPayload[i];
        if (sPayload[i] == '\xFF') sWire += '\xFF';
    }
    // Filter copies the chunk without checking its size. The wire has 772 payload bytes, 8
    // requests of 3, 6 of 6 and 6 doubled 255s, 838 in all.
    ASSERT_LE(sWire.size(), static_cast<std::size_t>(RX_BUFFER_LEN));
    // With the automatic ^A on, a false banner match would show up as an extra byte in the
    // replies.
    t->bTelnetAutoCmd = true;

    std::string sData = Filter({sWire});
    EXPECT_EQ(sData.size(), sPayload.size());
    EXPECT_EQ(sData, sPayload);
    // DO TERMINAL-TYPE is agreed once; every SEND is answered.
    std::string sReplies;
    // SEND occurs at 0, 131, 262, 393, 524 and 655, which gives six answers after the single
    // agreement.
    for (std::size_t i = 0; i < sPayload.size(); ++i) {
        if (i == 0) sReplies += "\xFF\xFB\x18";
        if (i % 131 == 0) sReplies += kTerminalTypeIs;
    }
    EXPECT_EQ(g_sSent, sReplies);
}

} // namespace

// A remote serial port's answers hold any byte, 240 and a doubled 255 included: cut
// anywhere, they are read as the server sent them and none of their bytes reach the data.
TEST_F(TelnetFilterTest, RemoteSerialAnswersAtEveryCut) {
    t->bRemoteSerial = true;
    // The body is not escaped here, so a 255 in it must be passed doubled, as in the baud rate
    // answer.
    auto Sub = [](const std::string& sBody) { return IAC + "\xFA\x2C" + sBody + IAC + "\xF0"; };
    // The server agrees, keeps a baud rate of 0x0001F0FF instead of 115200, takes the rest
    // and reports CTS, DSR and DCD.
    const std::string sServer =
        "a" + IAC + "\xFD\x2C" + Sub(std::string("\x65\x00\x01\xF0\xFF\xFF", 6)) + Sub("\x66\x08") +
        Sub("\x67\x01") + Sub("\x68\x01") + Sub("\x69\x01") + Sub("\x6B\xB0") + "b" + IAC + IAC;
    // 115200 is 0x0001C200, sent high byte first. The server answers each request under its code
    // plus 100, so 0x01 comes back as 0x65.
    const std::string sAsked = Sub(std::string("\x01\x00\x01\xC2\x00", 5)) + Sub("\x02\x08") +
                               Sub("\x03\x01") + Sub("\x04\x01") + Sub("\x05\x01");
    // Both ends are included, so the first and last rounds also filter an empty chunk.
    for (std::size_t nCut = 0; nCut <= sServer.size(); ++nCut) {
        ResetTelnetOptions(t.get());
        t->dcb = DCB{};
        // The round before left the server's rate in the dcb, so the asked rate is put back before
        // connecting.
        t->dcb.BaudRate = 115200;
        RemoteSerialConnected(t.get());
        // Cleared after connecting, so that only what the server's bytes trigger is compared.
        g_sSent.clear();
        EXPECT_EQ(Filter({sServer.substr(0, nCut), sServer.substr(nCut)}), "ab\xFF") << nCut;
        EXPECT_EQ(g_sSent, sAsked) << nCut;
        EXPECT_EQ(t->dcb.BaudRate, 0x0001F0FFu) << nCut;
        DWORD dwModem = 0;
        EXPECT_TRUE(RemoteSerialModemStatus(t.get(), &dwModem));
        // 0xB0 is 0x80 + 0x20 + 0x10, the bits of DCD, DSR and CTS.
        EXPECT_EQ(dwModem, MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON) << nCut;
    }
    RemoteSerialForget(t.get());
}
