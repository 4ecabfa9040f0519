/*
 * Checks how scripted console input is cut into answers, told apart as fitting or too long, and
 * how its encoding is recognised. Each table row lists pieces that become separate reads, so the
 * same text can arrive whole, cut inside a word or one byte at a time. expect_answers builds a
 * fresh reader for a row, drains it and compares text and length flag in order. The last test
 * drives one reader by hand, because there the order of reads and kept text matters.
 */
#include "console/answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zelbanik::console::answer;
using zelbanik::console::answer_length;
using zelbanik::console::answers;
using zelbanik::console::name_limit;
using zelbanik::console::name_unit;
using namespace std::string_literals;

constexpr answer_length fits = answer_length::fits;
constexpr answer_length too_long = answer_length::too_long;
// The rows with names of 4096 and 4097 letters rest on this number, so they must change together
// with it.
constexpr name_limit linux_names{4096, name_unit::byte};

// A source that gives one piece a read, as a pipe or a terminal may.
zelbanik::console::byte_source pieces_of(std::vector<std::string> pieces)
{
    // The counters live in the lambda, which is mutable so that they last from one read to the
    // next. Pieces should not be empty: a read of an empty piece returns 0, the same as after the
    // last piece.
    return [pieces = std::move(pieces), next = std::size_t{0}, taken = std::size_t{0}](std::span<char> buffer) mutable {
        if (next == pieces.size()) return std::size_t{0};
        const std::string& piece = pieces[next];
        // A buffer smaller than the piece gets only its first part, and taken keeps the place for
        // the next read. With 10 bytes and a buffer of 4 the reads give 4, 4 and 2.
        const std::size_t n = std::min(buffer.size(), piece.size() - taken);
        std::memcpy(buffer.data(), piece.data() + taken, n);
        taken += n;
        if (taken == piece.size()) ++next, taken = 0;
        return n;
    };
}

std::vector<answer> all_answers(answers& in)
{
    std::vector<answer> read;
    while (auto next = in.read_answer()) read.push_back(*next);
    return read;
}

std::string utf16(std::u16string_view text, bool big_endian = false)
{
    std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        // The letter š is U+0161, so low is 61 and high is 01, written as 61 01 little end first
        // and 01 61 big end first. Units are written one by one without pairing surrogates, which
        // lets a row hold half a pair.
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += big_endian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Every byte a read of its own.
std::vector<std::string> bytewise(std::string_view text)
{
    std::vector<std::string> pieces;
    for (const char c : text) pieces.emplace_back(1, c);
    return pieces;
}

struct answers_row {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<answer> expected;
    name_limit limit = linux_names;
};

void expect_answers(const answers_row& row)
{
    SCOPED_TRACE(row.what);
    answers in(pieces_of(row.pieces), row.limit);
    const std::vector<answer> read = all_answers(in);
    // Stops the row here on a different count, since the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(read.size(), row.expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read[i].text, row.expected[i].text);
        EXPECT_EQ(read[i].length, row.expected[i].length);
    }
}

TEST(Answers, AreWordsAndNamesInDoubleQuotes)
{
    const answers_row rows[] = {
        {"words", {"3 1\ta.txt\na.hex\r\n 0 7"}, {{"3"}, {"1"}, {"a.txt"}, {"a.hex"}, {"0"}, {"7"}}},
        {"words cut between reads", {"3 1 a.t", "xt a.h", "ex 0"}, {{"3"}, {"1"}, {"a.txt"}, {"a.hex"}, {"0"}}},
        {"no answer at all", {" \n\t"}, {}},
        {"a name with spaces",
         {"\"C:\\Users\\Ana Novak\\vaja.txt\" b.hex"},
         {{"C:\\Users\\Ana Novak\\vaja.txt"}, {"b.hex"}}},
        {"quotes cut between reads", {"1 \"Ana", " No", "vak\"", " x"}, {{"1"}, {"Ana Novak"}, {"x"}}},
        {"the word goes on after the closing quote", {"\"a b\"c.txt d"}, {{"a bc.txt"}, {"d"}}},
        {"a quote inside a word is part of it", {"a\"b c\" \"d\"\"e\""}, {{"a\"b"}, {"c\""}, {"d\"e\""}}},
        {"empty quotes", {"\"\" x"}, {{""}, {"x"}}},
        {"a quote left open ends with its line", {"\"a b\nc \"d e\r\nf"}, {{"a b"}, {"c"}, {"d e"}, {"f"}}},
        {"a quote left open at the end of input", {"\"a b"}, {{"a b"}}},
    };
    for (const auto& row : rows) expect_answers(row);
}

TEST(Answers, LongerThanTheLongestNameAreSkippedAndToldAsTooLong)
{
    constexpr name_limit four_bytes{4, name_unit::byte};
    constexpr name_limit two_units{2, name_unit::utf16_unit};
    // An answer too long keeps as much of its start as the limit allows, and its rest must not
    // show up as another answer. In bytes, šč is 2 + 2 = 4 and fits, while ščx is 5 and is cut to
    // šč. In UTF-16 units 😀 takes 2, so a😀 takes 3 and is cut to a alone, not to half a pair.
    const answers_row rows[] = {
        {"at the limit, and one past it", {"abcd abcde x"}, {{"abcd"}, {"abcd", too_long}, {"x"}}, four_bytes},
        {"cut between reads", {"ab", "cdefgh", "ij k"}, {{"abcd", too_long}, {"k"}}, four_bytes},
        {"in quotes", {"\"ab cd\" x"}, {{"ab c", too_long}, {"x"}}, four_bytes},
        {"too long at the end of input", {"abcdef"}, {{"abcd", too_long}}, four_bytes},
        {"bytes count on Linux", {"šč ščx"}, {{"šč"}, {"šč", too_long}}, four_bytes},
        {"UTF-16 units count on Windows",
         {"šč 😀 ščž a😀"},
         {{"šč"}, {"😀"}, {"šč", too_long}, {"a", too_long}},
         two_units},
        {"the limit of Linux",
         {std::string(4096, 'n') + " " + std::string(4097, 'n')},
         {{std::string(4096, 'n')}, {std::string(4096, 'n'), too_long}}},
        {"a word of megabytes", {std::string(5 << 20, 'x') + " 7"}, {{std::string(4096, 'x'), too_long}, {"7"}}},
    };
    for (const auto& row : rows) expect_answers(row);
}

TEST(Answers, TellTheirEncodingByAByteOrderMarkAtTheirStart)
{
    const std::string utf8_mark = "\xEF\xBB\xBF";
    const std::u16string session = u"3 1 \"Ana Novak\\čaša.txt\" 😀.hex\r\n0 7\r\n";
    const std::vector<answer> session_answers{{"3"}, {"1"}, {"Ana Novak\\čaša.txt"}, {"😀.hex"}, {"0"}, {"7"}};
    // A mark cut short stays as text, and so does a whole one that is not at the start. The rows
    // read byte by byte make the reader recognise a mark, and put units together, across reads. In
    // UTF-16, half a pair becomes U+FFFD and a last single byte is dropped.
    const answers_row rows[] = {
        {"a UTF-8 mark is skipped", {utf8_mark + "3 1"}, {{"3"}, {"1"}}},
        {"a UTF-8 mark read byte by byte", bytewise(utf8_mark + "3"), {{"3"}}},
        {"a UTF-8 mark alone", {utf8_mark}, {}},
        {"a mark later on is text", {"3 " + utf8_mark}, {{"3"}, {utf8_mark}}},
        {"the start of a mark and no more", {"\xEF\xBB"}, {{"\xEF\xBB"}}},
        {"the start of a mark and another byte", {"\xEF\xBBx 3"}, {{"\xEF\xBBx"}, {"3"}}},
        {"UTF-16, little end first", {utf16(session)}, session_answers},
        {"UTF-16, big end first", {utf16(session, true)}, session_answers},
        {"UTF-16 read byte by byte", bytewise(utf16(session)), session_answers},
        {"half of a surrogate pair", {utf16(u"a\xD83D b\xDE00")}, {{"a\uFFFD"}, {"b\uFFFD"}}},
        {"an odd byte at the end", {utf16(u"ab") + "c"}, {{"ab"}}},
    };
    for (const auto& row : rows) expect_answers(row);
}

// Text typed ahead on the keyboard and handed over by the key wait: what
// does not end in white space is the start of the next answer.
TEST(Answers, TakeTextKeptFromElsewhereBeforeTheirNextRead)
{
    answers in(pieces_of({"3 ", "5 y"}), linux_names);
    ASSERT_EQ(in.read_answer()->text, "3");
    // The kept text ends in xh with no white space after it, so it joins the 5 of the next piece
    // to make xh5.
    in.keep("1\nxh");
    EXPECT_EQ(in.read_answer()->text, "1");
    EXPECT_EQ(in.read_answer()->text, "xh5");
    // The y has no white space after it either, and must still come out as an answer before the
    // end is told.
    in.keep_end();
    EXPECT_EQ(in.read_answer()->text, "y");
    EXPECT_FALSE(in.read_answer());
}

}  // namespace
