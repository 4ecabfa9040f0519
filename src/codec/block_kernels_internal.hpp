#pragma once

// Shared between the kernel files: the plain table kernels, which the
// vector kernels use for the tails of their blocks, and the vector sets.

#include "codec/block_kernels.hpp"
#include "codec/decoder.hpp"

#include <vector>

namespace zelbanik::codec::kernels {

template <digit_system system>
char* encode_scalar(std::span<const std::uint8_t> bytes, char* out)
{
    for (const std::uint8_t b : bytes) out = encode_byte<system>(b, out);
    return out;
}

template <digit_system system>
std::size_t decode_scalar(std::span<const std::uint8_t> text, char* out)
{
    constexpr int radix = traits_of(system).radix;
    constexpr auto n = static_cast<std::size_t>(digits_per_byte(system));
    const character_table& table = character_tables[static_cast<std::size_t>(system)];
    const std::size_t groups = text.size() / n;
    const std::uint8_t* p = text.data();
    for (std::size_t g = 0; g < groups; ++g, p += n) {
        int value = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint8_t d = table[p[k]];
            if (d >= white_space_class) return g;
            value = value * radix + d;
        }
        if (value > 0xFF) return g;
        out[g] = static_cast<char>(value);
    }
    return groups;
}

// The vector sets this processor can run, best last (x86 only; elsewhere
// none). bench/compare.py measures each set against the plain table, kernel
// by kernel and end to end, and marks one that is slower.
void add_vector_kernels(std::vector<block_kernels>& sets);

}  // namespace zelbanik::codec::kernels
