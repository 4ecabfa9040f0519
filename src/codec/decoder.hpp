#pragma once

#include "codec/digit_system.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zelbanik::codec {

// Class of every character for one digit system: its digit value, or one of
// the two markers below.
inline constexpr std::uint8_t white_space_class = 0xFE;
inline constexpr std::uint8_t bad_class = 0xFF;
using character_table = std::array<std::uint8_t, 256>;

constexpr int digit_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

constexpr bool is_white_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr character_table make_character_table(digit_system system)
{
    character_table table{};
    for (int c = 0; c < 256; ++c) {
        const int d = digit_value(c);
        const auto i = static_cast<std::size_t>(c);
        if (d >= 0 && d < traits_of(system).radix) table[i] = static_cast<std::uint8_t>(d);
        else if (is_white_space(c)) table[i] = white_space_class;
        else table[i] = bad_class;
    }
    return table;
}

inline constexpr std::array<character_table, 3> character_tables{
    make_character_table(digit_system::binary),
    make_character_table(digit_system::hexadecimal),
    make_character_table(digit_system::octal),
};

// Windows editors and tools start a UTF-8 text with a byte-order mark. A
// digit text may begin with one: it is no character of the text, and is
// passed over before the first block is fed.
inline constexpr std::array<std::uint8_t, 3> utf8_byte_order_mark{0xEF, 0xBB, 0xBF};

// The length of the byte-order mark that `first_block`, the start of a
// digit text, begins with; 0 when it has none.
constexpr std::size_t byte_order_mark_length(std::span<const std::uint8_t> first_block)
{
    const bool marked = first_block.size() >= utf8_byte_order_mark.size() &&
                        std::equal(utf8_byte_order_mark.begin(), utf8_byte_order_mark.end(), first_block.begin());
    return marked ? utf8_byte_order_mark.size() : 0;
}

// What feeding a character did: the text goes on, or it stops at that
// character.
enum class feed_result : std::uint8_t {
    going_on,
    bad_character,  // neither a digit of the system nor white space
    group_too_large,  // a complete group above 255: octal 400 to 777
};

// Turns digit text, fed one character at a time, back into bytes: a byte is
// written each time a group of digits is complete. White space takes no
// digit place. A decoder lives for one visit to a decode screen; each file
// starts with reset_group.
class digit_decoder {
public:
    explicit digit_decoder(digit_system system) : system_(system) {}

    void reset_group()
    {
        position_ = 0;
        partial_sum_ = 0;
        spaces_in_group_ = 0;
    }

    // Feeds character `c`; a completed byte is stored at `out`, which then
    // advances. The text goes on after a digit or white space; it stops at
    // a character that is neither (bad_character) or at a complete group
    // above 255, octal 400 to 777 (group_too_large). Then nothing is
    // written and the decoder must not be fed again before reset_group.
    feed_result feed(std::uint8_t c, char*& out)
    {
        return with_system(system_, [&](auto s) { return feed<s.value>(c, out); });
    }

    // The same for a decoder known to be of `system`, for hot loops.
    template <digit_system system>
    feed_result feed(std::uint8_t c, char*& out)
    {
        constexpr int radix = traits_of(system).radix;
        constexpr int digits = traits_of(system).digits_per_byte;
        const std::uint8_t d = character_tables[static_cast<std::size_t>(system)][c];
        if (d < white_space_class) [[likely]] {
            partial_sum_ = partial_sum_ * radix + d;
            if (++position_ == digits) {
                // Only three octal digits can exceed a byte.
                if (partial_sum_ > 0xFF) [[unlikely]]
                    return feed_result::group_too_large;
                *out++ = static_cast<char>(partial_sum_);
                position_ = 0;
                partial_sum_ = 0;
                spaces_in_group_ = 0;
            }
            return feed_result::going_on;
        }
        if (d != white_space_class) return feed_result::bad_character;
        if (position_ != 0) ++spaces_in_group_;
        return feed_result::going_on;
    }

    digit_system system() const { return system_; }
    // Digits of an unfinished group (at the end of a file: left over).
    int pending_digits() const { return position_; }
    // Value of the group being read, or of the group that was too large.
    int partial_sum() const { return partial_sum_; }
    // Characters from the first digit of that group to the last character
    // fed, white space within the group included.
    int group_span() const { return position_ + spaces_in_group_; }

private:
    digit_system system_;
    int position_ = 0;
    int partial_sum_ = 0;
    int spaces_in_group_ = 0;
};

}  // namespace zelbanik::codec
