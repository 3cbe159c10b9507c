// Seeded streams through each emulation, in chunks of every size, against digests of the
// whole outcome: after every chunk the text and attributes the screen rows show and the
// cursor; at the end the scrollback, the ring's position, the parser state, the answers sent
// and the capture file. A faster emulation must leave every digest as it was recorded.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "emulation/emulation_state.h"
#include "emulation_fixture.h"
#include "screen_stream.h"
#include "terminal/capture.h"

namespace {

using screen_stream::Bytes;

// Bits of nModes in a case, which may be joined with |.
constexpr int TARVIK9 = 1;
constexpr int PRAXEN = 2;

// The values of Stream and Chunks go into the seed of the random numbers, so renumbering them
// changes the input of recorded cases.
enum Stream { PLAIN, RANDOM, NEUTRAL, RICH };
enum Chunks { MIXED, TINY };
enum CaptureMode { NO_CAPTURE, CAPTURE_TEXT, CAPTURE_SCREEN };

// A running 64-bit hash: each byte is XORed in and the sum multiplied, modulo 2^64. The order of
// the bytes counts, so adding the same values in another order gives another digest.
class Digest {
  public:
    void Add(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 0x100000001b3u;
        }
    }
    // Hashes the int as it lies in memory, so the digest depends on the machine's byte order and
    // int size. Flags and narrower numbers are widened to int first and count with all its bytes.
    void Add(int n) { Add(&n, sizeof n); }
    std::uint64_t Value() const { return h; }

  private:
    std::uint64_t h = 0xcbf29ce484222325u;
};

// Takes the plain remainder because the standard fixes the output of mt19937 but not that of its
// distributions, which could differ between libraries and change the digests. Each call uses up
// one draw, so adding, dropping or moving a call changes everything drawn after it. n must be
// above 0.
int Pick(std::mt19937& rng, int n) {
    return static_cast<int>(rng() % static_cast<unsigned>(n));
}

Bytes PlainStream(std::size_t nSize, std::mt19937& rng) {
    Bytes out;
    while (out.size() < nSize) {
        // Lines up to twice the width, so that some wrap; now and then a lone CR or LF.
        int nLen = Pick(rng, 161);
        // The bytes run from 0x20 to 0x7E, so this stream holds no control bytes besides the line
        // ends.
        for (int i = 0; i < nLen; ++i)
            out.push_back(static_cast<unsigned char>(0x20 + Pick(rng, 95)));
        static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", "\n\r"};
        screen_stream::Append(out, kEnds[Pick(rng, 6)]);
    }
    // The last line is always finished, so the stream can be somewhat longer than nSize.
    return out;
}

// The choices lie around the limits: 24 and 25 at the bottom of the screen, 80 at its width, and
// 300 beyond one byte.
std::string Number(std::mt19937& rng) {
    static const int kNumbers[] = {0, 1, 2, 3, 4, 5, 7, 9, 10, 22, 24, 25, 27, 80, 99, 300};
    return std::to_string(kNumbers[Pick(rng, 16)]);
}

// A byte for an address: mostly on the screen, sometimes just outside it or far off.
char AddressByte(std::mt19937& rng, int nLimit) {
    // Seven times in eight the position runs from -1 to nLimit, one step off the screen at either
    // end: for 25 rows the bytes 0x1F to 0x39. Otherwise it runs from -32 to 223, which gives
    // every byte from 0x00 to 0xFF.
    int n = Pick(rng, 8) == 0 ? Pick(rng, 256) - 0x20 : Pick(rng, nLimit + 2) - 1;
    return static_cast<char>(0x20 + n);
}

// Pieces of a sequence joined in the order they are drawn, whatever the compiler's order of
// evaluating operands would be.
class Piece {
  public:
    Piece& operator<<(const std::string& s) {
        text += s;
        return *this;
    }
    Piece& operator<<(char c) {
        text += c;
        return *this;
    }
    std::string text;
};

// n is the number of characters in sz and has to be changed along with it; a larger one would pick
// the closing zero or read past it.
char OneOf(std::mt19937& rng, const char* sz, int n) {
    return sz[Pick(rng, n)];
}

// A cursor address: the lead, then a row byte and a column byte.
std::string Address(std::mt19937& rng, const char* szLead) {
    // The row is drawn before the column. Swapping them would give other addresses from the same
    // seed.
    Piece p;
    p << szLead << AddressByte(rng, 25) << AddressByte(rng, 80);
    return p.text;
}

// Mostly CR LF; now and then one of two ways to clear the screen.
std::string LineEndOrClear(std::mt19937& rng, const char* szClear, const char* szOtherClear) {
    // A clear comes about once in 40 calls, so that text can fill the screen and scroll between
    // clears. The second draw is made only for a clear.
    if (Pick(rng, 40)) return "\r\n";
    return Pick(rng, 2) ? szClear : szOtherClear;
}

// The sequences each emulation knows, and a few it does not, between short runs of text.
std::string WsaPiece(std::mt19937& rng) {
    Piece p;
    // Case 15 has no label and gives an empty piece, so that two runs of text can follow each
    // other.
    switch (Pick(rng, 16)) {
    case 0: p << "\x1b[" << Number(rng) << ';' << Number(rng) << 'H'; break;
    case 1: p << "\x1b[" << Number(rng) << 'f'; break;
    case 2:
        p << "\x1b[";
        // Up to 12 numbers and perhaps one more, so that some lists run past the ten that the
        // parser keeps.
        for (int i = Pick(rng, 13); i > 0; --i)
            p << Number(rng) << ';';
        if (Pick(rng, 3)) p << Number(rng);
        p << 'm';
        break;
    case 3: p << "\x1b[" << Number(rng) << OneOf(rng, "ABCD", 4); break;
    case 4: p << "\x1b[" << OneOf(rng, "02", 2) << (Pick(rng, 8) ? 'K' : 'J'); break;
    case 5: p << Address(rng, "\x1bY"); break;
    // The 'x' is there for the sequences that take one more byte, such as ESC *; after others it
    // is ordinary text.
    case 6: p << '\x1b' << OneOf(rng, "78DEJKMk#*", 10) << 'x'; break;
    case 7: p << "\x1b(" << OneOf(rng, "02ABKx", 6); break;
    case 8: p << '\x1b' << OneOf(rng, "0R", 2) << OneOf(rng, "@BEx", 4); break;
    case 9:
        p << "\x1b[";
        if (Pick(rng, 2)) p << '?';
        p << Number(rng) << OneOf(rng, "hlnr", 4);
        break;
    // A row address of one byte, and a column address in the next case. They count as such only in
    // the Tarvik9 mode; without it 0x0B is a line feed and the byte after it is text.
    case 10: p << '\x0b' << AddressByte(rng, 25); break;
    case 11: p << '\x10' << AddressByte(rng, 80); break;
    case 12: p << OneOf(rng, "\x01\x06\x07\x08\x0a\x0d\x11\x13\x15\x1a\x7f\xff", 12); break;
    case 13: p << (Pick(rng, 40) ? "\r\n" : "\x0c"); break;
    case 14:
        // Mostly a sequence without its final byte, so that whatever comes next is read as its
        // end. Once in 60 it is a full reset instead, which is written as two literals because 'c'
        // would count as a hex digit of the escape.
        if (Pick(rng, 60))
            p << "\x1b[" << Number(rng) << ';' << Number(rng);
        else
            p << "\x1b"
                 "c";
        break;
    default: break;
    }
    return p.text;
}

std::string TelevideoPiece(std::mt19937& rng) {
    Piece p;
    // Draws 8 and 9 add no sequence, so a fifth of the pieces are empty.
    switch (Pick(rng, 10)) {
    case 0:
    case 1: p << Address(rng, "\x1b="); break;
    case 2: p << '\x1b' << OneOf(rng, "()", 2); break;
    case 3: p << "\x1bG" << OneOf(rng, "048<x", 5); break;
    // Takes in bytes that have no meaning here, such as Z, which must be consumed without
    // printing.
    case 4: p << '\x1b' << OneOf(rng, "$%ERTtYyABCDZ", 13); break;
    case 5: p << '\x1b' << OneOf(rng, ".`", 2) << OneOf(rng, "01x", 3); break;
    case 6: p << OneOf(rng, "\x07\x08\x09\x0a\x0b\x0c\x0d\x16\x1e\x01", 10); break;
    case 7: p << LineEndOrClear(rng, "\x1a", "\x1b*"); break;
    default: break;
    }
    return p.text;
}

std::string TelerayPiece(std::mt19937& rng) {
    Piece p;
    // Draws 6 to 9 add no sequence, so four pieces in ten are empty.
    switch (Pick(rng, 10)) {
    case 0:
    case 1: p << Address(rng, "\x1bY"); break;
    case 2:
        // Two times in three the attribute byte lies in 0x40 to 0x5F, otherwise it may be any
        // byte, so values outside the range are tried as well.
        p << "\x1bR" << static_cast<char>(Pick(rng, 3) ? 0x40 + Pick(rng, 32) : Pick(rng, 256));
        break;
    case 3: p << '\x1b' << OneOf(rng, "ABCDJKPQZ", 9); break;
    case 4: p << OneOf(rng, "\x02\x03\x07\x08\x09\x0a\x0b\x0d\x11\x12\x13\x14\x1a\xff", 14); break;
    case 5: p << LineEndOrClear(rng, "\x0c", "\x1bg"); break;
    default: break;
    }
    return p.text;
}

Bytes RichStream(int nKind, std::size_t nSize, std::mt19937& rng) {
    Bytes out;
    while (out.size() < nSize) {
        // One piece is drawn for each round, and text follows it, so sequences are met both at the
        // start of a line and in the middle of one.
        screen_stream::Append(out, nKind == EMUL_WSA       ? WsaPiece(rng)
                                   : nKind == EMUL_TELERAY ? TelerayPiece(rng)
                                                           : TelevideoPiece(rng));
        // One run in four may have up to 99 characters, enough to wrap; the others have 0 to 12
        // and keep the sequences close together.
        int nLen = Pick(rng, 4) == 0 ? Pick(rng, 100) : Pick(rng, 13);
        for (int i = 0; i < nLen; ++i)
            out.push_back(static_cast<unsigned char>(Pick(rng, 16) ? 0x20 + Pick(rng, 95)
                                                                   : 0x80 + Pick(rng, 128)));
    }
    return out;
}

Bytes MakeStream(int nKind, Stream stream, std::size_t nSize, std::mt19937& rng) {
    // Indexed by nKind, so the order must follow the values of the EMUL_ constants.
    static const screen_stream::Dialect* const kDialects[] = {
        &screen_stream::kTelevideo, &screen_stream::kAnsi, &screen_stream::kTeleray};
    std::size_t nOps;
    switch (stream) {
    case PLAIN: return PlainStream(nSize, rng);
    case RANDOM: return screen_stream::RandomBytes(nSize, rng);
    // The generator gets a seed of its own from one draw, so rng moves on by a single step here
    // however much is generated.
    case NEUTRAL: return screen_stream::NeutralScreens(nSize, *kDialects[nKind], rng(), &nOps);
    case RICH: return RichStream(nKind, nSize, rng);
    }
    return {};
}

// One stream with the settings it runs under and the digest it must give. nModes, capture and
// nDigest do not touch the input; the other fields after the name decide it.
struct DigestCase {
    const char* szName;
    int nKind;
    Stream stream;
    int nModes;
    CaptureMode capture;
    Chunks chunks;
    std::uint64_t nDigest;
};

// clang-format off
const DigestCase kDigestCases[] = {
    {"tvi_plain", EMUL_TELEVIDEO, PLAIN, 0, NO_CAPTURE, MIXED, 0xa7003321a180415c},
    {"tvi_plain_praxen", EMUL_TELEVIDEO, PLAIN, PRAXEN, NO_CAPTURE, MIXED, 0xf2968fc374b85198},
    {"tvi_random", EMUL_TELEVIDEO, RANDOM, 0, NO_CAPTURE, MIXED, 0x0865836f16c15282},
    {"tvi_random_both_modes", EMUL_TELEVIDEO, RANDOM, TARVIK9 | PRAXEN, NO_CAPTURE, MIXED, 0x8fe838078e76e44d},
    {"tvi_neutral", EMUL_TELEVIDEO, NEUTRAL, 0, NO_CAPTURE, MIXED, 0x3f0c1da1958120f9},
    {"tvi_neutral_tiny_chunks", EMUL_TELEVIDEO, NEUTRAL, 0, NO_CAPTURE, TINY, 0x8cfa312be4a34aa9},
    {"tvi_rich", EMUL_TELEVIDEO, RICH, 0, NO_CAPTURE, MIXED, 0x284662e91a829203},
    {"tvi_rich_praxen", EMUL_TELEVIDEO, RICH, PRAXEN, NO_CAPTURE, MIXED, 0xdcb058721045314b},
    {"tvi_rich_tiny_chunks", EMUL_TELEVIDEO, RICH, 0, NO_CAPTURE, TINY, 0x2f07d94c84f09398},
    {"tvi_rich_capture_text", EMUL_TELEVIDEO, RICH, 0, CAPTURE_TEXT, MIXED, 0xbf5c4acbc22b1f3a},
    {"tvi_plain_capture_screen", EMUL_TELEVIDEO, PLAIN, 0, CAPTURE_SCREEN, MIXED, 0xb5f75ce85dec7cc4},
    {"wsa_plain", EMUL_WSA, PLAIN, 0, NO_CAPTURE, MIXED, 0xae59b703abc2274b},
    {"wsa_plain_praxen", EMUL_WSA, PLAIN, PRAXEN, NO_CAPTURE, MIXED, 0x45b9ed262e2c869b},
    {"wsa_random", EMUL_WSA, RANDOM, 0, NO_CAPTURE, MIXED, 0x27d052fa04528201},
    {"wsa_random_both_modes", EMUL_WSA, RANDOM, TARVIK9 | PRAXEN, NO_CAPTURE, MIXED, 0x11ccaaa0a2829728},
    {"wsa_neutral", EMUL_WSA, NEUTRAL, 0, NO_CAPTURE, MIXED, 0x04e1d0873845028f},
    {"wsa_neutral_tiny_chunks", EMUL_WSA, NEUTRAL, 0, NO_CAPTURE, TINY, 0xdb8a8a042e869969},
    {"wsa_rich", EMUL_WSA, RICH, 0, NO_CAPTURE, MIXED, 0x3e5a8328ad772542},
    {"wsa_rich_tarvik9", EMUL_WSA, RICH, TARVIK9, NO_CAPTURE, MIXED, 0xae3b1e43c6c4c5b9},
    {"wsa_rich_praxen", EMUL_WSA, RICH, PRAXEN, NO_CAPTURE, MIXED, 0xd5ae8e5f98f0c5c1},
    {"wsa_rich_tiny_chunks", EMUL_WSA, RICH, TARVIK9, NO_CAPTURE, TINY, 0x3f3620122565978b},
    {"wsa_rich_capture_text", EMUL_WSA, RICH, 0, CAPTURE_TEXT, MIXED, 0x099b028880cce504},
    {"wsa_rich_capture_screen", EMUL_WSA, RICH, PRAXEN, CAPTURE_SCREEN, MIXED, 0xbdd91b411dc44e73},
    {"tlr_plain", EMUL_TELERAY, PLAIN, 0, NO_CAPTURE, MIXED, 0x2a658a143e66f39b},
    {"tlr_plain_praxen", EMUL_TELERAY, PLAIN, PRAXEN, NO_CAPTURE, MIXED, 0x6aa63a57270337e8},
    {"tlr_random", EMUL_TELERAY, RANDOM, 0, NO_CAPTURE, MIXED, 0x0145c055ae63d27b},
    {"tlr_random_both_modes", EMUL_TELERAY, RANDOM, TARVIK9 | PRAXEN, NO_CAPTURE, MIXED, 0x93612bb463e47e07},
    {"tlr_neutral", EMUL_TELERAY, NEUTRAL, 0, NO_CAPTURE, MIXED, 0x2047724ede42b3ac},
    {"tlr_neutral_tiny_chunks", EMUL_TELERAY, NEUTRAL, 0, NO_CAPTURE, TINY, 0x7b13db5a28bf8d43},
    {"tlr_rich", EMUL_TELERAY, RICH, 0, NO_CAPTURE, MIXED, 0x6b47621d3e15dacf},
    {"tlr_rich_praxen", EMUL_TELERAY, RICH, PRAXEN, NO_CAPTURE, MIXED, 0xd37ebf42d0136fc3},
    {"tlr_rich_tiny_chunks", EMUL_TELERAY, RICH, 0, NO_CAPTURE, TINY, 0x4bc150c3800d32e6},
    {"tlr_rich_capture_text", EMUL_TELERAY, RICH, 0, CAPTURE_TEXT, MIXED, 0xee6ba423c7512ba3},
    {"tlr_rich_capture_screen", EMUL_TELERAY, RICH, 0, CAPTURE_SCREEN, MIXED, 0xe8f1c32312c4d953},
};
// clang-format on

void PrintTo(const DigestCase& c, std::ostream* os) {
    *os << c.szName;
}

// Mostly a few bytes, often a few hundred, now and then a whole receive buffer.
int ChunkLength(std::mt19937& rng, Chunks chunks) {
    if (chunks == TINY) return 1 + Pick(rng, 3);
    // Half the chunks have 1 to 8 bytes, three in eight have 9 to 408, and one in eight has up to
    // RX_BUFFER_LEN. The test copies a chunk into the receive buffer, so no range may go beyond
    // that buffer's size.
    int n = Pick(rng, 8);
    if (n < 4) return 1 + Pick(rng, 8);
    if (n < 7) return 9 + Pick(rng, 400);
    return 1 + Pick(rng, RX_BUFFER_LEN);
}

class ScreenDigest : public EmulationTest, public testing::WithParamInterface<DigestCase> {
  protected:
    // Adds the rows from nFrom to the bottom of the screen, then the cursor and the flag for a
    // changed line buffer. With nFrom 0 that is the screen alone; a negative nFrom takes in
    // scrollback as well.
    void AddRows(Digest& d, int nFrom) {
        for (int nRow = nFrom; nRow < SCREEN_ROWS; ++nRow) {
            char* pChars;
            BYTE* pAttrs;
            KsLinePointers(t, nRow, &pChars, &pAttrs);
            // Text is hashed over SCREEN_COLUMNS but attributes over LINE_LEN. A change to either
            // length changes all digests.
            d.Add(pChars, SCREEN_COLUMNS);
            d.Add(pAttrs, LINE_LEN);
        }
        d.Add(t->bLineBufModified);
        d.Add(t->nCursorCol);
        d.Add(t->nCursorRow);
        d.Add(t->bCursorVisible);
    }
};

// Feeds the stream chunk by chunk and hashes the screen after each one, so an error that later
// output would cover still changes the digest. The parser state, the answers and the capture are
// added once, at the end.
TEST_P(ScreenDigest, EveryCellAsRecorded) {
    const DigestCase& c = GetParam();
    bTarvik9Mode = c.nModes & TARVIK9;
    bPraxenMode = c.nModes & PRAXEN;
    t->nEmulationKind = c.nKind;
    std::filesystem::path capture =
        std::filesystem::temp_directory_path() / ("ks-digest-" + std::to_string(getpid()));
    if (c.capture != NO_CAPTURE) {
        t->bCaptureAscii = c.capture == CAPTURE_TEXT;
        t->bCaptureEmul = c.capture == CAPTURE_SCREEN;
        ASSERT_TRUE(StartCapture(t, capture.c_str()));
    }
    // Modes and capture stay out of the seed, so tvi_rich, tvi_rich_praxen and
    // tvi_rich_capture_text get the same bytes in the same chunks and differ only by their
    // settings. The same generator goes on to draw the chunk lengths, so a change in how a stream
    // is made moves its cuts too.
    std::mt19937 rng(static_cast<unsigned>(c.nKind * 100 + c.stream * 10 + c.chunks));
    // Tiny chunks average two bytes and the screen is hashed after each one, so 20000 bytes
    // already mean about 10000 passes over it.
    Bytes data = MakeStream(c.nKind, c.stream, c.chunks == TINY ? 20000 : 400000, rng);
    Digest d;
    for (std::size_t i = 0; i < data.size();) {
        // The last chunk is cut to what is left of the stream.
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(ChunkLength(rng, c.chunks)),
                                              data.size() - i);
        // KsEmulate is told only the length; it takes the bytes from the terminal's receive
        // buffer.
        std::memcpy(t->pRxBuffer.get(), data.data() + i, n);
        KsEmulate(t, static_cast<int>(n));
        i += n;
        AddRows(d, 0);
    }
    // Scrollback is left to the end, since hashing it after every chunk would cost far more.
    AddRows(d, -SCROLLBACK_ROWS);
    d.Add(t->nTopLine);
    const EmulationState& e = t->emulation;
    for (int n : {e.nEscState, e.nCurAttr, e.nSavedAttr, e.nCharSet, e.nSavedCharSet, e.nPendingRow,
                  e.nSavedCol, e.nSavedRow, e.bPrivate})
        d.Add(n);
    // Hashed in full, as entries past nParamCount can still be read by a later sequence.
    d.Add(e.abParams, sizeof e.abParams);
    d.Add(e.nParamCount);
    d.Add(e.nCurNumber);
    d.Add(Sent().data(), Sent().size());
    if (c.capture != NO_CAPTURE) {
        // Brings out the text still held back, or the end of the stream would be missing from the
        // file read below.
        if (t->bCaptureAscii) CaptureFlush(t, true);
        std::ifstream f(capture, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // An empty file would add nothing to the digest, so it is reported on its own.
        EXPECT_FALSE(text.empty());
        d.Add(text.data(), text.size());
        // All cases of one process use the same path, so the file is removed before the next one
        // starts.
        std::filesystem::remove(capture);
    }
    ExpectRowsWellFormed();
    // Room for "0x", 16 digits and the closing zero, 19 in all. The message gives the value in the
    // form the table uses.
    char szDigest[20];
    std::snprintf(szDigest, sizeof szDigest, "0x%016" PRIx64, d.Value());
    EXPECT_EQ(d.Value(), c.nDigest) << c.szName << " gives " << szDigest;
}

INSTANTIATE_TEST_SUITE_P(Streams, ScreenDigest, testing::ValuesIn(kDigestCases),
                         [](const testing::TestParamInfo<DigestCase>& i) {
                             return std::string(i.param.szName);
                         });

} // namespace
