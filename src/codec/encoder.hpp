#pragma once

#include "codec/digit_system.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace zelbanik::codec {

// The digits of one byte, most significant first, padded to eight characters
// so that a whole group can be copied with one fixed-size store.
using digit_group = std::array<char, max_digits_per_byte>;
using group_table = std::array<digit_group, 256>;

constexpr char digit_character(int value)
{
    return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

constexpr group_table make_group_table(digit_system system)
{
    const auto& t = traits_of(system);
    group_table table{};
    for (int byte = 0; byte < 256; ++byte) {
        int v = byte;
        for (int i = t.digits_per_byte - 1; i >= 0; --i) {
            table[static_cast<std::size_t>(byte)][static_cast<std::size_t>(i)] = digit_character(v % t.radix);
            v /= t.radix;
        }
    }
    return table;
}

inline constexpr std::array<group_table, 3> group_tables{
    make_group_table(digit_system::binary),
    make_group_table(digit_system::hexadecimal),
    make_group_table(digit_system::octal),
};

// Bytes copied per group: the group rounded up to a size that one store
// writes, so that no group is split into several stores.
constexpr std::size_t store_size(digit_system system)
{
    const int n = digits_per_byte(system);
    return n <= 2 ? 2 : n <= 4 ? 4 : 8;
}

// Room an output buffer must keep free beyond the digits themselves: the
// store of the last group may reach past its digits.
constexpr std::size_t encode_slack = [] {
    std::size_t most = 0;
    for (const auto system : {digit_system::binary, digit_system::hexadecimal, digit_system::octal})
        most = std::max(most, store_size(system) - static_cast<std::size_t>(digits_per_byte(system)));
    return most;
}();

// Writes the digits of `byte` at `out` and returns the position after them.
// `out` must have encode_slack bytes of room beyond the digits.
template <digit_system system>
inline char* encode_byte(std::uint8_t byte, char* out)
{
    std::memcpy(out, group_tables[static_cast<std::size_t>(system)][byte].data(), store_size(system));
    return out + digits_per_byte(system);
}

inline char* encode_byte(std::uint8_t byte, digit_system system, char* out)
{
    return with_system(system, [&](auto s) { return encode_byte<s.value>(byte, out); });
}

}  // namespace zelbanik::codec
