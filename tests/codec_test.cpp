/*
 * Checks turning bytes into digit text and back one character at a time, in binary, hexadecimal
 * and octal. The helpers encode and decode carry whole strings through encode_byte and
 * digit_decoder, and decode also reports why it stopped and how many digits were pending. Tests
 * for every system check round trips, while tables pin exact digits, white space, bad characters
 * and octal groups too large for a byte. A decoder keeps its open group between calls, so decode
 * resets it before each text.
 */
#include "codec/decoder.hpp"
#include "codec/encoder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using zelbanik::codec::digit_decoder;
using zelbanik::codec::digit_system;
using zelbanik::codec::digits_per_byte;
using zelbanik::codec::encode_byte;
using zelbanik::codec::feed_result;

std::string encode(const std::string& bytes, digit_system system)
{
    std::string out;
    for (const char b : bytes) {
        // Sized for the widest system. Narrower groups fill only the front, so the returned end
        // gives the length to append.
        std::array<char, zelbanik::codec::max_digits_per_byte> group{};
        char* end = encode_byte(static_cast<std::uint8_t>(b), system, group.data());
        out.append(group.data(), static_cast<std::size_t>(end - group.data()));
    }
    return out;
}

struct decoded {
    std::string bytes;
    feed_result result = feed_result::going_on;
    int pending = 0;
};

// Takes the decoder from the caller, so a test can use one for several texts or ask it for more
// afterwards.
decoded decode(const std::string& text, digit_decoder& decoder)
{
    decoder.reset_group();
    decoded d;
    // The decoder writes through the cursor without knowing the size. One byte per character is
    // enough, as each byte takes at least 2 digits, and the string is cut to the cursor
    // afterwards.
    std::string out(text.size(), '\0');
    char* cursor = out.data();
    for (const char c : text) {
        d.result = decoder.feed(static_cast<std::uint8_t>(c), cursor);
        // Nothing is fed after a stop, so the pending count read below is the one at the character
        // that stopped it. An empty text never enters the loop and stays at going_on.
        if (d.result != feed_result::going_on) break;
    }
    out.resize(static_cast<std::size_t>(cursor - out.data()));
    d.bytes = out;
    d.pending = decoder.pending_digits();
    return d;
}

decoded decode(const std::string& text, digit_system system)
{
    digit_decoder decoder(system);
    return decode(text, decoder);
}

struct group_row {
    std::uint8_t byte;
    const char* binary;
    const char* hexadecimal;
    const char* octal;
};

TEST(EncodeByte, WritesTheFixedWidthGroupOfEachSystem)
{
    // Groups keep their leading zeros, so 0A is 012 in octal. E7 is 231, which is 3 * 64 + 4 * 8 +
    // 7 and so 347.
    const group_row rows[] = {
        {0x00, "00000000", "00", "000"}, {0x0A, "00001010", "0A", "012"}, {0x41, "01000001", "41", "101"},
        {0xE7, "11100111", "E7", "347"}, {0xFF, "11111111", "FF", "377"}, {0x80, "10000000", "80", "200"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.byte));
        const std::string byte(1, static_cast<char>(row.byte));
        EXPECT_EQ(encode(byte, digit_system::binary), row.binary);
        EXPECT_EQ(encode(byte, digit_system::hexadecimal), row.hexadecimal);
        EXPECT_EQ(encode(byte, digit_system::octal), row.octal);
    }
}

class EverySystem : public ::testing::TestWithParam<digit_system> {};

TEST_P(EverySystem, AllByteValuesRoundTripAtNDigitsEach)
{
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string text = encode(all, GetParam());
    // 256 bytes must give 2048 binary, 512 hexadecimal or 768 octal digits. The next check also
    // holds the letters to capitals.
    EXPECT_EQ(text.size(), all.size() * static_cast<std::size_t>(digits_per_byte(GetParam())));
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    const decoded back = decode(text, GetParam());
    EXPECT_EQ(back.result, feed_result::going_on);
    EXPECT_EQ(back.pending, 0);
    EXPECT_EQ(back.bytes, all);
}

TEST_P(EverySystem, RandomFileRoundTrips)
{
    // The fixed seed repeats the same 10000 bytes on each run.
    std::mt19937 random(42);
    std::string bytes(10000, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    EXPECT_EQ(decode(encode(bytes, GetParam()), GetParam()).bytes, bytes);
}

TEST_P(EverySystem, EachFileStartsAFreshGroup)
{
    digit_decoder decoder(GetParam());
    const std::string one = encode("A", GetParam());
    // Leaves one digit pending on purpose. If it were carried over in hexadecimal, the 4 of 41
    // would join the next 4 to make 44, and the second text would give D instead of A.
    const decoded first = decode(one.substr(0, 1), decoder);
    EXPECT_EQ(first.pending, 1);
    EXPECT_EQ(decode(one, decoder).bytes, "A");
}

INSTANTIATE_TEST_SUITE_P(Codec, EverySystem,
                         ::testing::Values(digit_system::binary, digit_system::hexadecimal, digit_system::octal));

// For a text that is refused, bytes holds what was written before the stop and pending the digits
// of the group then open.
struct decode_row {
    digit_system system;
    std::string text;
    std::string bytes;
    feed_result result;
    int pending;
};

TEST(DigitDecoder, TurnsDigitTextIntoBytesOrStopsAtTheFirstBadCharacter)
{
    using enum digit_system;
    const auto ok = feed_result::going_on;
    const auto bad = feed_result::bad_character;
    // A bad character leaves the open group as it was: 11019 writes H for 110, takes the 1 and
    // stops at 9 with 1 pending. A group too large is found only at its third digit, so 3 are
    // pending and nothing is written for it. The text with a zero byte needs its length given, or
    // it would end at 48.
    const decode_row rows[] = {
        {binary, "0100100001101001", "Hi", ok, 0},
        {hexadecimal, "4869", "Hi", ok, 0},
        {octal, "110151", "Hi", ok, 0},
        {octal, "377", "\xFF", ok, 0},
        {octal, "000", std::string(1, '\0'), ok, 0},
        {hexadecimal, "ff", "\xFF", ok, 0},
        {hexadecimal, "aBcD", "\xAB\xCD", ok, 0},
        // White space takes no digit place, wherever it stands.
        {hexadecimal, "4869\r\n", "Hi", ok, 0},
        {hexadecimal, "4\n8 6\t9", "Hi", ok, 0},
        {binary, "01001000\r\n01101001\n", "Hi", ok, 0},
        {octal, " \v\f110\n151 ", "Hi", ok, 0},
        {hexadecimal, "", "", ok, 0},
        // Incomplete last groups are not written.
        {binary, "0100100", "", ok, 7},
        {binary, "010010000", "H", ok, 1},
        {octal, "11015", "H", ok, 2},
        // The characters at the edges of each digit range.
        {binary, "0100100/", "", bad, 7},
        {binary, "2", "", bad, 0},
        {binary, "01001000:", "H", bad, 0},
        {octal, "8", "", bad, 0},
        {octal, "11019", "H", bad, 1},
        {hexadecimal, "/", "", bad, 0},
        {hexadecimal, ":", "", bad, 0},
        {hexadecimal, "@", "", bad, 0},
        {hexadecimal, "G", "", bad, 0},
        {hexadecimal, "`", "", bad, 0},
        {hexadecimal, "g", "", bad, 0},
        {hexadecimal, "48-69", "H", bad, 0},
        {hexadecimal, std::string("48\0", 3), "H", bad, 0},
        {hexadecimal, "48\xFF", "H", bad, 0},
        {binary, "\xE7", "", bad, 0},
        // A group above 377 is no byte.
        {octal, "110400", "H", feed_result::group_too_large, 3},
        {octal, "777", "", feed_result::group_too_large, 3},
    };
    for (const auto& row : rows) {
        // PrintToString shows control characters as escapes, so rows that differ only in white
        // space can be told apart.
        SCOPED_TRACE(testing::PrintToString(row.text) + " in system " + std::to_string(static_cast<int>(row.system)));
        const decoded d = decode(row.text, row.system);
        EXPECT_EQ(d.bytes, row.bytes);
        EXPECT_EQ(d.result, row.result);
        EXPECT_EQ(d.pending, row.pending);
    }
}

TEST(DigitDecoder, TellsWhereATooLargeGroupStarts)
{
    digit_decoder decoder(digit_system::octal);
    // 101 gives A, then the group 4 00 is 256 and too large. Its span is 4 characters, as the
    // space inside it counts but the space and line end before the 4 do not. Going back by the
    // span from the last character read finds the start of the group.
    const decoded d = decode("101 \n4 00", decoder);
    EXPECT_EQ(d.result, feed_result::group_too_large);
    EXPECT_EQ(decoder.partial_sum(), 0400);
    EXPECT_EQ(decoder.group_span(), 4);
}

TEST(DigitDecoder, WrappedLinesDecodeAsIfUnwrapped)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(255 - b));
    for (const auto system : {digit_system::binary, digit_system::hexadecimal, digit_system::octal}) {
        const std::string text = encode(bytes, system);
        // Width 1 splits every group and 5 fits no group size. 60 is whole for hexadecimal and
        // octal but cuts binary groups, and 76 is whole for hexadecimal only.
        for (const std::size_t width : {1U, 5U, 60U, 76U}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(system)) + " wrapped at " + std::to_string(width));
            std::string wrapped;
            // The last line may be shorter, as substr stops at the end of the text, and it gets a
            // line end too.
            for (std::size_t i = 0; i < text.size(); i += width) wrapped += text.substr(i, width) + "\r\n";
            EXPECT_EQ(decode(wrapped, system).bytes, bytes);
        }
    }
}

}  // namespace
