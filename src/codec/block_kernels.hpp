#pragma once

#include "codec/decoder.hpp"
#include "codec/digit_system.hpp"
#include "codec/encoder.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zelbanik::codec {

// Whole blocks at a time: the same digits as encode_byte, the same bytes as
// digit_decoder, with vector instructions where the processor has them.

// Room an encode_block output must keep free beyond the digits themselves:
// the octal vector code stores 16 bytes for every 12 digits.
inline constexpr std::size_t block_encode_slack = encode_slack > 4 ? encode_slack : 4;

// Writes the digits of every byte of `bytes` at `out`: bytes.size() groups,
// exactly as encode_byte writes them. `out` needs block_encode_slack bytes of
// room beyond the digits. Returns the position after the last digit.
char* encode_block(digit_system system, std::span<const std::uint8_t> bytes, char* out);

// Decodes the longest prefix of `text` made of whole groups whose characters
// are all digits of the system (and, in octal, whose value is at most 0377):
// one byte per group at `out`. Stops before the first group that holds any
// other character or is too large, and before a tail shorter than a group.
// Returns the number of groups decoded. `out` needs room for
// text.size() / digits_per_byte(system) bytes; what lies beyond the groups
// decoded is unspecified.
std::size_t decode_groups(digit_system system, std::span<const std::uint8_t> text, char* out);

// What feed_block did: characters taken, the stopping one included, and
// how the last of them was taken.
struct block_feed {
    std::size_t consumed;
    feed_result result;
};

// Feeds the characters of `text` to `decoder` exactly as feeding them one by
// one with digit_decoder::feed would, stopping after the first character
// that is not accepted; runs of whole groups of digits go through
// decode_groups. `out` advances past the bytes written and needs room for
// text.size() / digits_per_byte + 1 bytes.
block_feed feed_block(digit_decoder& decoder, std::span<const std::uint8_t> text, char*& out);

// One set of kernels for all three systems.
struct block_kernels {
    std::string_view name;
    char* (*encode[3])(std::span<const std::uint8_t> bytes, char* out);
    std::size_t (*decode[3])(std::span<const std::uint8_t> text, char* out);
};

// Every set this processor can run, the plain table code first; the last
// one is what encode_block and decode_groups use. For tests and benchmarks.
std::span<const block_kernels> available_block_kernels();

// Makes the set named `name` the one that encode_block and decode_groups
// use, to test or diagnose the program on it; false, changing nothing, when
// this processor has no set of that name. Only before any conversion starts.
bool use_block_kernels(std::string_view name);
// The name of the set in use.
std::string_view block_kernels_in_use();

}  // namespace zelbanik::codec
