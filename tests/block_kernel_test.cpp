// Every block kernel this processor can run, against plain references
// written here: the digits of encode_byte, and whole groups read digit by
// digit.

#include "codec/block_kernels.hpp"
#include "codec/decoder.hpp"
#include "codec/encoder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using zelbanik::codec::available_block_kernels;
using zelbanik::codec::block_encode_slack;
using zelbanik::codec::block_kernels;
using zelbanik::codec::digit_system;
using zelbanik::codec::digit_value;
using zelbanik::codec::digits_per_byte;

constexpr digit_system all_systems[] = {digit_system::binary, digit_system::hexadecimal, digit_system::octal};

std::string system_name(digit_system s)
{
    return s == digit_system::binary ? "binary" : s == digit_system::hexadecimal ? "hexadecimal" : "octal";
}

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The cast below
    // keeps the low 8 bits of each number.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

std::string reference_encode(const std::vector<std::uint8_t>& bytes, digit_system system)
{
    std::string out;
    char group[zelbanik::codec::max_digits_per_byte];
    for (const auto b : bytes) {
        // The group is not ended by a zero, so its length comes from the returned end.
        char* end = zelbanik::codec::encode_byte(b, system, group);
        out.append(group, end);
    }
    return out;
}

struct reference_decoded {
    std::size_t groups = 0;
    std::string bytes;
};

// Whole groups of digits of the radix, each at most 255, from the start.
reference_decoded reference_decode(const std::uint8_t* text, std::size_t size, digit_system system)
{
    const int radix = zelbanik::codec::traits_of(system).radix;
    const auto n = static_cast<std::size_t>(digits_per_byte(system));
    reference_decoded r;
    // Digits left over at the end make no group: 5 hexadecimal digits are read as 2 groups and the
    // fifth is ignored.
    for (std::size_t at = 0; at + n <= size; at += n) {
        int value = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const int d = digit_value(text[at + k]);
            // A digit of a larger system is refused here too, such as 8 in octal text. The groups
            // read before it stay in the result.
            if (d < 0 || d >= radix) return r;
            value = value * radix + d;
        }
        // Only octal can get here, as three digits reach 777, which is 511, while 8 binary or 2
        // hexadecimal digits end at 255. Octal 400 is 256 and is refused.
        if (value > 255) return r;
        r.bytes.push_back(static_cast<char>(value));
        ++r.groups;
    }
    return r;
}

std::vector<std::uint8_t> as_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Runs each test once for every set of kernels, with the parameter as the index of the set in
// available_block_kernels().
class EveryKernel : public ::testing::TestWithParam<std::size_t> {
protected:
    const block_kernels& kernels() const { return available_block_kernels()[GetParam()]; }

    // Decodes `text` placed at `offset` bytes into a buffer; checks that
    // nothing is written beyond the room it may use.
    reference_decoded decode(digit_system system, const std::vector<std::uint8_t>& text, std::size_t offset = 0) const
    {
        std::vector<std::uint8_t> in(offset + text.size());
        // The data pointer of an empty vector may be null, which memcpy does not allow even for 0
        // bytes.
        if (!text.empty()) std::memcpy(in.data() + offset, text.data(), text.size());
        const std::size_t room = text.size() / static_cast<std::size_t>(digits_per_byte(system));
        // Room for one byte per whole group, then 64 guard bytes holding 5A. The offset moves the
        // output along with the input.
        std::vector<char> out(offset + room + 64, '\x5A');
        // The value of the digit system is the index into the table of kernels, so the order of
        // the enumerators and of the table must agree.
        const std::size_t groups = kernels().decode[static_cast<std::size_t>(system)](
            {in.data() + offset, text.size()}, out.data() + offset);
        // The check starts after the room, not after the groups decoded: a kernel that stops early
        // may leave anything in the rest of its room.
        for (std::size_t i = offset + room; i < out.size(); ++i)
            if (out[i] != '\x5A') ADD_FAILURE() << "wrote beyond its room at " << i - offset;
        // The smaller count keeps the copy inside the room even if a kernel reports too many
        // groups. The count itself is returned as reported, so the caller still sees the
        // difference.
        return {groups, std::string(out.data() + offset, std::min(groups, room))};
    }
};

TEST(BlockKernels, TheTableKernelsComeFirstAndTheLastSetIsUsed)
{
    const auto sets = available_block_kernels();
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.front().name, "scalar");
    const auto bytes = random_bytes(1000, 3);
    for (const auto system : all_systems) {
        SCOPED_TRACE(system_name(system));
        // 1000 bytes take at most 8000 digits, in binary. The slack is added because an encoder
        // may write past the end it returns.
        std::vector<char> a(8000 + block_encode_slack), b(8000 + block_encode_slack);
        char* end_a = zelbanik::codec::encode_block(system, bytes, a.data());
        char* end_b = sets.back().encode[static_cast<std::size_t>(system)](bytes, b.data());
        ASSERT_EQ(end_a - a.data(), end_b - b.data());
        EXPECT_EQ(std::string(a.data(), end_a), std::string(b.data(), end_b));
        // The text just encoded is decoded again, so the pair of encode_block and decode_groups
        // must give back the 1000 bytes.
        const auto text = as_bytes(std::string(a.data(), end_a));
        std::vector<char> back(bytes.size());
        ASSERT_EQ(zelbanik::codec::decode_groups(system, text, back.data()), bytes.size());
        EXPECT_EQ(std::memcmp(back.data(), bytes.data(), bytes.size()), 0);
    }
}

// Each set this processor has can be chosen by its name; another name
// changes nothing.
TEST(BlockKernels, ASetIsChosenByItsName)
{
    // The choice of kernels is shared by the whole program, so it is remembered here and put back
    // at the end for the tests that run later.
    const std::string_view first_choice = zelbanik::codec::block_kernels_in_use();
    for (const auto& set : available_block_kernels()) {
        SCOPED_TRACE(set.name);
        EXPECT_TRUE(zelbanik::codec::use_block_kernels(set.name));
        EXPECT_EQ(zelbanik::codec::block_kernels_in_use(), set.name);
        // A refused name must leave the set chosen just before in use, which the next line checks.
        EXPECT_FALSE(zelbanik::codec::use_block_kernels("none such"));
        EXPECT_EQ(zelbanik::codec::block_kernels_in_use(), set.name);
    }
    EXPECT_TRUE(zelbanik::codec::use_block_kernels(first_choice));
}

TEST_P(EveryKernel, EncodesLikeEncodeByteAtEveryAlignmentAndLength)
{
    // The furthest byte used is at offset 31 plus length 200, so 231 of the 300 bytes are enough.
    const auto source = random_bytes(300, 5);
    for (const auto system : all_systems) {
        const auto n = static_cast<std::size_t>(digits_per_byte(system));
        // Offsets 0 to 31 shift the start of the output through a whole 32-byte block and pick
        // other source bytes. Offset 0 tries all 201 lengths, the others every seventh, which is
        // 29 lengths each, to keep the run short.
        for (std::size_t offset = 0; offset < 32; ++offset)
            for (std::size_t length = 0; length <= 200; length += (offset == 0 ? 1 : 7)) {
                SCOPED_TRACE(system_name(system) + ", offset " + std::to_string(offset) + ", length " +
                             std::to_string(length));
                const std::vector<std::uint8_t> bytes(source.begin() + static_cast<std::ptrdiff_t>(offset),
                                                      source.begin() + static_cast<std::ptrdiff_t>(offset + length));
                // The buffer holds the unused offset, the digits, the slack an encoder may
                // overwrite and 64 guard bytes. For hexadecimal at offset 3 with length 10 the
                // digits fill places 3 to 22.
                std::vector<char> out(offset + length * n + block_encode_slack + 64, '\x5A');
                char* const start = out.data() + offset;
                char* end = kernels().encode[static_cast<std::size_t>(system)](bytes, start);
                // Only the returned end tells where the digits stop, since the slack after them
                // may hold anything.
                ASSERT_EQ(static_cast<std::size_t>(end - start), length * n);
                ASSERT_EQ(std::string(start, end), reference_encode(bytes, system));
                // Guards are checked from the end of the slack on, as writes inside it are
                // allowed.
                for (std::size_t i = offset + length * n + block_encode_slack; i < out.size(); ++i)
                    ASSERT_EQ(out[i], '\x5A') << "wrote beyond the slack at " << i;
            }
    }
}

TEST_P(EveryKernel, DecodesWholeGroupsAtEveryAlignmentAndLength)
{
    // 120 bytes give 960 binary, 240 hexadecimal or 360 octal digits, so the longest texts run
    // over many blocks and the shortest end inside the first.
    const auto source = random_bytes(120, 9);
    for (const auto system : all_systems) {
        const auto text = as_bytes(reference_encode(source, system));
        for (std::size_t offset = 0; offset < 32; ++offset)
            for (std::size_t length = 0; length <= text.size(); length += (offset < 2 ? 1 : 5)) {
                SCOPED_TRACE(system_name(system) + ", offset " + std::to_string(offset) + ", length " +
                             std::to_string(length));
                // The length need not be a multiple of the group. 10 octal digits must give 3
                // groups, with the tenth digit left alone.
                const std::vector<std::uint8_t> piece(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
                const reference_decoded got = decode(system, piece, offset);
                const reference_decoded want = reference_decode(piece.data(), piece.size(), system);
                ASSERT_EQ(got.groups, want.groups);
                ASSERT_EQ(got.bytes, want.bytes);
            }
    }
}

// Any character value, at any place of the first blocks, stops decoding
// at its group exactly when the reference does.
TEST_P(EveryKernel, StopsBeforeTheGroupOfAnyOtherCharacter)
{
    const auto source = random_bytes(70, 13);
    for (const auto system : all_systems) {
        const auto text = as_bytes(reference_encode(source, system));
        for (std::size_t position = 0; position < text.size(); ++position)
            for (int c = 0; c < 256; ++c) {
                // Starts from the unchanged text each time, so exactly one character can differ.
                // Where the new character is a digit of the system, decoding may well go on and
                // give another byte.
                auto changed = text;
                changed[position] = static_cast<std::uint8_t>(c);
                const reference_decoded want = reference_decode(changed.data(), changed.size(), system);
                const reference_decoded got = decode(system, changed);
                // A plain comparison instead of a trace and assertions keeps string building out
                // of a loop that runs over 200,000 times. The first difference ends the whole
                // test, so one fault does not print thousands of messages.
                if (got.groups != want.groups || got.bytes != want.bytes) {
                    ADD_FAILURE() << system_name(system) << ": character " << c << " at " << position << " gives "
                                  << got.groups << " groups, not " << want.groups;
                    return;
                }
            }
    }
}

TEST_P(EveryKernel, StopsBeforeOctalGroupsFrom400To777)
{
    const auto source = random_bytes(80, 17);
    const auto text = as_bytes(reference_encode(source, digit_system::octal));
    // The places lie at the start, on both sides of groups 16 and 32, and at the very end, as 79
    // is the last of the 80 groups.
    for (const std::size_t group : {0U, 1U, 15U, 16U, 17U, 31U, 32U, 33U, 47U, 63U, 79U}) {
        for (int value = 0; value < 0777 + 1; ++value) {
            SCOPED_TRACE("group " + std::to_string(group) + ", value " + std::to_string(value));
            auto changed = text;
            // Splits the value into three octal digits. For 300 these are 300 >> 6 = 4, (300 >> 3)
            // & 7 = 5 and 300 & 7 = 4, giving 454.
            changed[3 * group] = static_cast<std::uint8_t>('0' + (value >> 6));
            changed[3 * group + 1] = static_cast<std::uint8_t>('0' + ((value >> 3) & 7));
            changed[3 * group + 2] = static_cast<std::uint8_t>('0' + (value & 7));
            const reference_decoded got = decode(digit_system::octal, changed);
            // Above 0377, which is 255, decoding stops with exactly the groups before the changed
            // one. Any other value is a byte, and all 80 groups are read.
            ASSERT_EQ(got.groups, value > 0377 ? group : source.size());
            ASSERT_EQ(got.bytes, reference_decode(changed.data(), changed.size(), digit_system::octal).bytes);
        }
    }
}

TEST_P(EveryKernel, ReadsHexadecimalLettersOfEitherCase)
{
    const auto source = random_bytes(500, 19);
    std::mt19937 random(23);
    auto text = as_bytes(reference_encode(source, digit_system::hexadecimal));
    // The encoder writes capital letters, and digits come before A in ASCII, so the comparison
    // picks letters only. About half of them become small, which mixes both cases within a block.
    for (auto& c : text)
        if (c >= 'A' && random() % 2) c = static_cast<std::uint8_t>(c - 'A' + 'a');
    const reference_decoded got = decode(digit_system::hexadecimal, text);
    EXPECT_EQ(got.groups, source.size());
    EXPECT_EQ(got.bytes, std::string(source.begin(), source.end()));
}

// Everything that can be seen after feeding a text. The defaulted comparison covers each field, so
// a field added here is checked too.
struct fed_text {
    std::string bytes;
    std::size_t consumed = 0;
    zelbanik::codec::feed_result result = zelbanik::codec::feed_result::going_on;
    int pending = 0;
    int partial_sum = 0;
    int group_span = 0;
    bool operator==(const fed_text&) const = default;
};

// A block size of 0 feeds one character at a time and gives the reference, and other sizes go
// through feed_block. Both share the loop and the final reading of the state, so only the way of
// feeding differs.
fed_text feed_in_blocks(digit_system system, const std::string& text, std::size_t block)
{
    zelbanik::codec::digit_decoder decoder(system);
    decoder.reset_group();
    // One byte per character is more than enough, as a byte takes at least 2 digits.
    std::string out(text.size() + 1, '\0');
    char* cursor = out.data();
    fed_text f;
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    while (f.consumed < text.size() && f.result == zelbanik::codec::feed_result::going_on) {
        const std::size_t length = std::min(block, text.size() - f.consumed);
        if (block == 0) {
            f.result = decoder.feed(data[f.consumed], cursor);
            // The character that stops the decoder is counted as consumed. feed_block must count
            // it as well, or the two results differ.
            ++f.consumed;
            continue;
        }
        const auto fed = zelbanik::codec::feed_block(decoder, {data + f.consumed, length}, cursor);
        // The next block starts where this one stopped consuming, so while the result is going_on
        // each call has to consume something for the loop to end.
        f.consumed += fed.consumed;
        f.result = fed.result;
    }
    f.bytes.assign(out.data(), cursor);
    // The state of an unfinished group is kept, so that a block ending inside a group can be told
    // from one that lost or repeated a digit.
    f.pending = decoder.pending_digits();
    f.partial_sum = decoder.partial_sum();
    f.group_span = decoder.group_span();
    return f;
}

struct feed_row {
    digit_system system;
    std::string text;
};

// Blocks of any size give what feeding one character at a time gives
// (block size 0 below): bytes, where it stopped and why, the state left.
TEST(FeedBlock, TakesTextAsFeedingItCharacterByCharacterDoes)
{
    const auto bytes = random_bytes(300, 29);
    const std::string hex = reference_encode(bytes, digit_system::hexadecimal);
    const std::string bin = reference_encode(bytes, digit_system::binary);
    const std::string oct = reference_encode(bytes, digit_system::octal);
    std::string wrapped, spaced;
    // 600 hexadecimal digits make 7 full lines of 76 and one of 68, each followed by a line end.
    for (std::size_t i = 0; i < hex.size(); i += 76) wrapped += hex.substr(i, 76) + "\r\n";
    for (std::size_t i = 0; i < bin.size(); i += 8) spaced += bin.substr(i, 8) + " ";
    using enum digit_system;
    // The cuts choose the state in which the odd text arrives. 301 hexadecimal digits are 150
    // bytes and one digit pending. The bad character after 200 digits meets a closed group, and
    // the one after 201 meets an open one. 900 binary digits are 112 groups and 4 digits.
    const feed_row rows[] = {
        {hexadecimal, hex},
        {binary, bin},
        {octal, oct},
        {hexadecimal, wrapped},
        {binary, spaced},
        {hexadecimal, hex.substr(0, 301)},                     // a group left over
        {hexadecimal, hex.substr(0, 150) + "4 8" + hex},       // a group split by a space
        {hexadecimal, hex.substr(0, 200) + "G" + hex},         // a bad character after a run
        {hexadecimal, hex.substr(0, 201) + "\x80" + hex},
        {binary, bin.substr(0, 900) + "2" + bin},
        {octal, oct.substr(0, 300) + "400" + oct},             // a group too large
        {octal, oct.substr(0, 299) + " 7\n77" + oct},         // too large, with white space inside
        {octal, oct.substr(0, 400) + "8"},
    };
    // Small blocks cut groups at all places, the middle ones end at changing points of a line, and
    // 100000 takes each text in one call.
    for (const auto& row : rows)
        for (const std::size_t block : {1U, 2U, 3U, 7U, 64U, 97U, 100000U}) {
            SCOPED_TRACE(system_name(row.system) + ", " + std::to_string(row.text.size()) + " characters, blocks of " +
                         std::to_string(block));
            EXPECT_EQ(feed_in_blocks(row.system, row.text, block), feed_in_blocks(row.system, row.text, 0));
        }
}

// The set names become part of the test names, so they must be unique and hold only letters,
// digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(BlockKernels, EveryKernel, ::testing::Range<std::size_t>(0, available_block_kernels().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(available_block_kernels()[info.param].name);
                         });

}  // namespace
