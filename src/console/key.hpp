#pragma once

#include <cstdint>
#include <span>

namespace zelbanik::console {

enum class key_progress { complete, incomplete };

// Whether the bytes read so far make up one whole key: a plain byte, a UTF-8
// letter, or an escape sequence (ESC [ ... final, ESC O x, ESC x).
constexpr key_progress key_state(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) return key_progress::incomplete;
    const std::uint8_t first = bytes[0];
    const std::size_t n = bytes.size();
    if (first == 0x1B) {
        if (n == 1) return key_progress::incomplete;
        const std::uint8_t second = bytes[1];
        if (second == '[') {
            if (n == 2) return key_progress::incomplete;
            // The Linux console's function keys are ESC [ [ letter.
            if (bytes[2] == '[') return n >= 4 ? key_progress::complete : key_progress::incomplete;
            const std::uint8_t last = bytes[n - 1];
            return last >= 0x40 && last <= 0x7E ? key_progress::complete : key_progress::incomplete;
        }
        if (second == 'O') return n >= 3 ? key_progress::complete : key_progress::incomplete;
        return key_progress::complete;
    }
    std::size_t utf8_length = 1;
    if (first >= 0xC2 && first <= 0xDF) utf8_length = 2;
    else if (first >= 0xE0 && first <= 0xEF) utf8_length = 3;
    else if (first >= 0xF0 && first <= 0xF4) utf8_length = 4;
    if (n >= utf8_length) return key_progress::complete;
    // A byte that does not continue the letter ends it early.
    if (n > 1 && (bytes[n - 1] & 0xC0) != 0x80) return key_progress::complete;
    return key_progress::incomplete;
}

}  // namespace zelbanik::console
