#pragma once

#include "console/answers.hpp"

#include <charconv>
#include <optional>
#include <string_view>

namespace zelbanik::shell {

// A number answer: a whole decimal integer with an optional sign, within
// the range of int. Anything else is not a number.
constexpr std::optional<int> parse_number(std::string_view token)
{
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    if (digits.data() != token.data() && digits.front() == '-') return std::nullopt;
    return value;
}

// An answer too long for a name is no number either, whatever it starts with.
inline std::optional<int> parse_number(const console::answer& answer)
{
    if (answer.length == console::answer_length::too_long) return std::nullopt;
    return parse_number(std::string_view(answer.text));
}

}  // namespace zelbanik::shell
