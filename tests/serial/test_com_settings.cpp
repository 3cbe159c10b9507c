/*
 * Checks the conversions between the text form of serial settings, the flow-control keys of the
 * settings file and the fields of a DCB. Parsing and formatting are tested separately with tables
 * of cases, then together by reading back what was written. The flow flags go from keys to a bit
 * mask and into a DCB, and back again. The functions work on the values passed in, so no port is
 * opened.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "serial/com_settings.h"

namespace {

struct ParseCase {
    const char* szText;
    DWORD dwBaud;
    BYTE nParity;
    BYTE nDataBits;
    BYTE nStopBits;
};

class ParseComSettingsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseComSettingsTest, GivesTheFields) {
    const ParseCase& c = GetParam();
    // Start values that no case expects, so an output the parser leaves untouched is noticed.
    DWORD dwBaud = 1;
    BYTE nParity = 9, nDataBits = 9, nStopBits = 9;
    ParseComSettings(c.szText, &dwBaud, &nParity, &nDataBits, &nStopBits);
    EXPECT_EQ(dwBaud, c.dwBaud);
    EXPECT_EQ(nParity, c.nParity);
    EXPECT_EQ(nDataBits, c.nDataBits);
    EXPECT_EQ(nStopBits, c.nStopBits);
}

// Numbers follow the C prefixes: 0x4B00 is 19200 and 010 is 8. Parity letters are matched in lower
// case only, so E gives none, as does x. Both 1.5 and 15 mean one and a half stop bits, and an
// unknown 3 falls back to one. Empty fields between commas are still parsed and give 0 data bits.
INSTANTIATE_TEST_SUITE_P(Cases, ParseComSettingsTest,
                         testing::Values(ParseCase{"19200,n,8,1", 19200, NOPARITY, 8, ONESTOPBIT},
                                         ParseCase{"9600,e,7,2", 9600, EVENPARITY, 7, TWOSTOPBITS},
                                         ParseCase{"9600,x,8,1.5", 9600, NOPARITY, 8, ONE5STOPBITS},
                                         ParseCase{"300,o,5,15", 300, ODDPARITY, 5, ONE5STOPBITS},
                                         ParseCase{"0x4B00,n,8,1", 19200, NOPARITY, 8, ONESTOPBIT},
                                         // After a leading 0 the digit 9 ends the octal number.
                                         ParseCase{"09600,n,8,1", 0, NOPARITY, 8, ONESTOPBIT},
                                         ParseCase{"1200,E,010,3", 1200, NOPARITY, 8, ONESTOPBIT},
                                         ParseCase{"250000,,,", 250000, NOPARITY, 0, ONESTOPBIT},
                                         ParseCase{"abc,e,7,2", 0, EVENPARITY, 7, TWOSTOPBITS}));

// A text that ends early differs from one with empty fields: "4800,o" leaves data and stop bits
// alone, while "250000,,," above overwrites them.
TEST(ParseComSettings, FieldsMissingFromTheTextKeepTheirValues) {
    DWORD dwBaud = 19200;
    BYTE nParity = EVENPARITY, nDataBits = 7, nStopBits = TWOSTOPBITS;
    ParseComSettings("4800,o", &dwBaud, &nParity, &nDataBits, &nStopBits);
    EXPECT_EQ(dwBaud, 4800u);
    EXPECT_EQ(nParity, ODDPARITY);
    EXPECT_EQ(nDataBits, 7);
    EXPECT_EQ(nStopBits, TWOSTOPBITS);
}

TEST(ParseComSettings, AbsentOutputsAreSkipped) {
    BYTE nDataBits = 0;
    // A null output skips its own field only; the data bits behind two skipped fields are still
    // found.
    ParseComSettings("9600,e,7,2", nullptr, nullptr, &nDataBits, nullptr);
    EXPECT_EQ(nDataBits, 7);
}

// Both texts carry the same values in a different order: szSettings is baud, parity, data, stop
// with commas, szTarget is baud, data, stop, parity with spaces.
struct FormatCase {
    DWORD dwBaud;
    int nParity;
    int nDataBits;
    int nStopBits;
    const char* szSettings;
    const char* szTarget;
};

class FormatComSettingsTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatComSettingsTest, WritesBothForms) {
    const FormatCase& c = GetParam();
    char sz[80];
    // The result is the length without the terminating zero.
    EXPECT_EQ(FormatComSettings(sz, sizeof sz, c.dwBaud, c.nParity, c.nDataBits, c.nStopBits),
              static_cast<int>(std::strlen(c.szSettings)));
    EXPECT_STREQ(sz, c.szSettings);
    FormatTargetComSettings(sz, sizeof sz, c.dwBaud, c.nParity, c.nDataBits, c.nStopBits);
    EXPECT_STREQ(sz, c.szTarget);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatComSettingsTest,
    testing::Values(FormatCase{19200, NOPARITY, 8, ONESTOPBIT, "19200,n,8,1", "19200 8 1 n"},
                    FormatCase{9600, EVENPARITY, 7, TWOSTOPBITS, "9600,e,7,2", "9600 7 2 e"},
                    FormatCase{300, ODDPARITY, 5, ONE5STOPBITS, "300,o,5,1.5", "300 5 1.5 o"},
                    // Mark parity and unknown codes are recorded as none and one stop bit.
                    FormatCase{115200, MARKPARITY, 8, 7, "115200,n,8,1", "115200 8 1 n"},
                    FormatCase{250000, SPACEPARITY, 6, ONESTOPBIT, "250000,n,6,1",
                               "250000 6 1 n"}));

// Runs through 4 parities and 3 stop-bit codes, which are consecutive numbers. Mark parity is
// written as n and therefore comes back as none; space parity lies beyond the end of the loop.
TEST(FormatComSettings, StoredTextReadsBackExceptMarkParity) {
    for (int nParity = NOPARITY; nParity <= MARKPARITY; ++nParity) {
        for (int nStop = ONESTOPBIT; nStop <= TWOSTOPBITS; ++nStop) {
            char sz[80];
            FormatComSettings(sz, sizeof sz, 57600, nParity, 7, nStop);
            DWORD dwBaud = 0;
            // Parity and stop bits start at 9 because 0 is a valid code for both (NOPARITY,
            // ONESTOPBIT) and would hide an output that was never written.
            BYTE nP = 9, nD = 0, nS = 9;
            ParseComSettings(sz, &dwBaud, &nP, &nD, &nS);
            EXPECT_EQ(dwBaud, 57600u) << sz;
            EXPECT_EQ(nP, nParity == MARKPARITY ? NOPARITY : nParity) << sz;
            EXPECT_EQ(nD, 7) << sz;
            EXPECT_EQ(nS, nStop) << sz;
        }
    }
}

// Both forms of these settings take 11 characters and a terminator, which do not fit into 8 bytes.
// The result is then -1, not a shortened length.
TEST(FormatComSettings, ReportsATooSmallBuffer) {
    char sz[8];
    EXPECT_EQ(FormatComSettings(sz, sizeof sz, 19200, NOPARITY, 8, ONESTOPBIT), -1);
    EXPECT_EQ(FormatTargetComSettings(sz, sizeof sz, 19200, NOPARITY, 8, ONESTOPBIT), -1);
}

TEST(ComFlags, DefaultKeysGiveTheDefaultFlowControl) {
    DWORD dw = ComFlagsFromKeys(ComFlagKeys{});
    // In the bit order of the Win32 DCB these are RTS on, DTR on, XON/XOFF for sending and for
    // receiving, and the discarding of null bytes.
    EXPECT_EQ(dw, (1u << 12) | (1u << 4) | (1u << 8) | (1u << 9) | (1u << 11));
}

// Two-bit fields keep the low two bits and flags the lowest one: RTS 7 becomes 3 (toggle), DTR 6
// becomes 2 (handshake), nNul 2 becomes 0 and CTS 3 becomes 1. An oversized key therefore cannot
// spill into the neighbouring bits.
TEST(ComFlags, KeysAreMaskedToTheirWidth) {
    ComFlagKeys keys;
    keys.nRts = 7;
    keys.nNul = 2;
    keys.nDtr = 6;
    keys.nCts = 3;
    DCB dcb;
    ApplyDcbFlowFlags(&dcb, ComFlagsFromKeys(keys));
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_TOGGLE);
    EXPECT_EQ(dcb.fNull, 0u);
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_HANDSHAKE);
    EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
}

// The two-bit DTR and RTS fields appear once with 1 and once with 2, so both of their bits are
// covered. Equality with the single bit also proves that no other flow flag was switched on.
TEST(ComFlags, EveryFlowBitTravelsThroughTheDcbAlone) {
    const DWORD kBits[] = {DCBF_OUTX_CTS_FLOW,
                           DCBF_OUTX_DSR_FLOW,
                           1u << DCBF_DTR_CONTROL_SHIFT,
                           2u << DCBF_DTR_CONTROL_SHIFT,
                           DCBF_DSR_SENSITIVITY,
                           DCBF_OUTX,
                           DCBF_INX,
                           DCBF_NULL,
                           1u << DCBF_RTS_CONTROL_SHIFT,
                           2u << DCBF_RTS_CONTROL_SHIFT};
    for (DWORD dwBit : kBits) {
        DCB dcb;
        // These three are not flow flags, and applying the mask must leave them as they are.
        dcb.BaudRate = 9600;
        dcb.fParity = 1;
        dcb.fTXContinueOnXoff = 1;
        ApplyDcbFlowFlags(&dcb, dwBit);
        EXPECT_EQ(DcbFlowFlags(dcb), dwBit);
        EXPECT_EQ(dcb.BaudRate, 9600u);
        EXPECT_EQ(dcb.fParity, 1u);
        EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);
    }
}

TEST(ComFlags, StoredKeysReadBackAsTheSameDcb) {
    DCB dcb;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fOutX = 0;
    dcb.fInX = 1;
    dcb.fNull = 1;
    dcb.fOutxDsrFlow = 1;
    ComFlagKeys keys = ComKeysFromDcb(dcb);
    EXPECT_EQ(keys.nRts, 2);
    EXPECT_EQ(keys.nDtr, 0);
    EXPECT_EQ(keys.nTxXon, 0);
    // Compares the masks instead of the keys, so a flag lost on the way from DCB to keys shows up
    // here, such as fNull or fOutxDsrFlow.
    EXPECT_EQ(ComFlagsFromKeys(keys), DcbFlowFlags(dcb));
}

} // namespace
