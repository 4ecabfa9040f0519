#pragma once

#include <chrono>
#include <cstdint>
#include <span>

namespace zelbanik::console {

enum class key_completeness { partial, whole };

// How long the rest of a key may take to arrive once it has begun: long
// enough for a terminal's escape sequence, short enough that Escape alone
// is not felt to lag.
inline constexpr std::chrono::milliseconds key_continuation_wait{50};

// The most bytes one key is read as.
inline constexpr std::size_t longest_key = 16;

// Whether `bytes`, read with nothing more for `quiet_for` since the last of
// them, make up one whole key: a plain byte, a UTF-8 letter, or an escape
// sequence (ESC [ ... final, ESC O x, ESC x). A key that has begun but
// stays unfinished for key_continuation_wait is whole as it is, so a lone
// ESC is the Escape key.
constexpr key_completeness key_state(std::span<const std::uint8_t> bytes, std::chrono::milliseconds quiet_for)
{
    if (bytes.empty()) return key_completeness::partial;
    if (bytes.size() >= longest_key || quiet_for >= key_continuation_wait) return key_completeness::whole;
    const std::uint8_t first = bytes[0];
    const std::size_t n = bytes.size();
    const auto whole_when = [](bool done) { return done ? key_completeness::whole : key_completeness::partial; };
    if (first == 0x1B) {
        if (n == 1) return key_completeness::partial;
        const std::uint8_t second = bytes[1];
        if (second == '[') {
            if (n == 2) return key_completeness::partial;
            // The Linux console's function keys are ESC [ [ letter.
            if (bytes[2] == '[') return whole_when(n >= 4);
            const std::uint8_t last = bytes[n - 1];
            return whole_when(last >= 0x40 && last <= 0x7E);
        }
        if (second == 'O') return whole_when(n >= 3);
        return key_completeness::whole;
    }
    std::size_t utf8_length = 1;
    if (first >= 0xC2 && first <= 0xDF) utf8_length = 2;
    else if (first >= 0xE0 && first <= 0xEF) utf8_length = 3;
    else if (first >= 0xF0 && first <= 0xF4) utf8_length = 4;
    if (n >= utf8_length) return key_completeness::whole;
    // A byte that does not continue the letter ends it early.
    return whole_when(n > 1 && (bytes[n - 1] & 0xC0) != 0x80);
}

}  // namespace zelbanik::console
