/*
 * Checks the Telnet layer by exact bytes: what the server sends first, how it answers a client's
 * option requests, and how file data passes through. Decode() returns the user data and appends
 * its answers to reply, so one call can yield both.
 */
#include <gtest/gtest.h>

#include <string>

#include "telnet_codec.h"

namespace {

// Takes numbers so that zero bytes, which would cut a C string short, stay in the result.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

TEST(TelnetCodecTest, GreetingAsksForTheTerminalTypeAndOffersEcho) {
    EXPECT_EQ(orvex::TelnetCodec::Greeting(), B({255, 253, 24, 255, 251, 1, 255, 251, 3}));
}

TEST(TelnetCodecTest, BannerIsOneRecognisableChunk) {
    std::string banner = orvex::TelnetCodec::Banner();
    EXPECT_GE(banner.size(), 45u);
    EXPECT_LE(banner.size(), 54u);
    EXPECT_NE(banner.find("TELNET_SERVER"), std::string::npos);
    EXPECT_NE(banner.find("Orvex (c)Corax"), std::string::npos);
    // Without a 0xFF byte the banner reads the same on the wire, as nothing needs doubling.
    EXPECT_EQ(banner.find('\xff'), std::string::npos);
}

TEST(TelnetCodecTest, LearnsTheTerminalTypeEvenFromSplitSequences) {
    orvex::TelnetCodec codec;
    std::string reply;
    // The client's answers to the greeting, cut at every awkward place.
    std::string in = B({255, 251, 24, 255, 253, 1, 255, 253, 3}) + B({255, 250, 24, 0}) + "tvi925" +
                     B({255, 240});
    std::string data;
    // One byte per call forces the codec to keep a half-read sequence between calls.
    for (char c : in)
        data += codec.Decode(std::string(1, c), reply);
    EXPECT_EQ(data, "");
    EXPECT_EQ(reply, B({255, 250, 24, 1, 255, 240}));
    EXPECT_TRUE(codec.NegotiationDone());
    EXPECT_EQ(codec.TerminalType(), "tvi925");
}

TEST(TelnetCodecTest, RefusesUnknownOptionsAndKeepsData) {
    orvex::TelnetCodec codec;
    std::string reply;
    std::string data = codec.Decode("a" + B({255, 253, 31, 255, 251, 5}) + "b" + B({255, 255}) +
                                        "c" + B({255, 241}) + "d",
                                    reply);
    // The literal is split because c and d are hex digits and would be read as part of \xff.
    EXPECT_EQ(data, "ab\xff"
                    "cd");
    EXPECT_EQ(reply, B({255, 252, 31, 255, 254, 5}));
    EXPECT_FALSE(codec.NegotiationDone());
    // A client that refuses to tell its terminal type also completes the negotiation.
    codec.Decode(B({255, 252, 24}), reply);
    EXPECT_TRUE(codec.NegotiationDone());
}

TEST(TelnetCodecTest, EncodeDoublesIacAndDecodeUndoesIt) {
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    binary += B({255, 255, 255});
    std::string wire = orvex::TelnetCodec::Encode(binary);
    // The 256 values contain one 0xFF and three more are appended, so four bytes are doubled: 259
    // becomes 263.
    EXPECT_EQ(wire.size(), binary.size() + 4);
    orvex::TelnetCodec codec;
    std::string reply;
    EXPECT_EQ(codec.Decode(wire, reply), binary);
    EXPECT_EQ(reply, "");
}

} // namespace
