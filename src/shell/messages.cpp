#include "shell/messages.hpp"

#include "shell/texts.hpp"

#include <cstdio>
#include <cstring>

namespace zelbanik::shell {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    std::string result;
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != values.end()) {
            result.append(*next++);
            ++i;
        } else {
            result.push_back(pattern[i]);
        }
    }
    return result;
}

std::string reason_text(console::file_error error)
{
    using console::file_problem;
    switch (error.problem) {
    case file_problem::not_found: return std::string(texts::reason_not_found);
    case file_problem::no_permission: return std::string(texts::reason_no_permission);
    case file_problem::is_directory: return std::string(texts::reason_is_directory);
    case file_problem::not_regular: return std::string(texts::reason_not_regular);
    case file_problem::same_as_input: return std::string(texts::reason_same_as_input);
    case file_problem::disk_full: return std::string(texts::reason_disk_full);
    case file_problem::other:
    case file_problem::none: break;
    }
    return std::strerror(error.system_error);
}

std::string shown_character(std::uint8_t c)
{
    if (c > 0x20 && c < 0x7F) {
        const char printable = static_cast<char>(c);
        return fill(texts::character_printable, {std::string_view(&printable, 1)});
    }
    char code[3];
    std::snprintf(code, sizeof code, "%02X", c);
    return fill(texts::character_by_code, {code});
}

std::string_view text_name(codec::digit_system system)
{
    switch (system) {
    case codec::digit_system::binary: return texts::binary_text;
    case codec::digit_system::hexadecimal: return texts::hexadecimal_text;
    case codec::digit_system::octal: break;
    }
    return texts::octal_text;
}

std::string_view digit_name(codec::digit_system system)
{
    switch (system) {
    case codec::digit_system::binary: return texts::binary_digit;
    case codec::digit_system::hexadecimal: return texts::hexadecimal_digit;
    case codec::digit_system::octal: break;
    }
    return texts::octal_digit;
}

}  // namespace zelbanik::shell
