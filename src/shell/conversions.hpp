/*
 * Keeps the table of conversions the menu offers and finds one by the number typed. The row found
 * is handed on to the conversion screen, the file conversion and the messages. These take
 * direction, digit system and prompts from its fields, so the number matters for the lookup alone.
 */
#pragma once

#include "codec/digit_system.hpp"
#include "shell/texts.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace zelbanik::shell {

enum class conversion_direction {
    encode,  // any file into its digit text
    decode   // digit text back into bytes
};

struct conversion {
    int menu_number;
    conversion_direction direction;
    codec::digit_system system;
    std::string_view heading;
    std::string_view first_prompt;   // names the file that is read
    std::string_view second_prompt;  // names the file that is written
};

// The numbers must differ, as the first match wins, and must not be 7, which main_menu takes as
// its exit before it looks here.
inline constexpr std::array<conversion, 6> conversions{{
    {1, conversion_direction::encode, codec::digit_system::binary, texts::heading_to_binary,
     texts::prompt_file_to_convert, texts::prompt_converted_bin},
    {2, conversion_direction::decode, codec::digit_system::binary, texts::heading_from_binary,
     texts::prompt_read_bin, texts::prompt_original_name},
    {3, conversion_direction::encode, codec::digit_system::hexadecimal, texts::heading_to_hexadecimal,
     texts::prompt_file_to_convert, texts::prompt_converted_hex},
    {4, conversion_direction::decode, codec::digit_system::hexadecimal, texts::heading_from_hexadecimal,
     texts::prompt_read_hex, texts::prompt_original_name},
    {5, conversion_direction::encode, codec::digit_system::octal, texts::heading_to_octal,
     texts::prompt_file_to_convert, texts::prompt_converted_oct},
    {6, conversion_direction::decode, codec::digit_system::octal, texts::heading_from_octal,
     texts::prompt_read_oct, texts::prompt_original_name},
}};

// Gives a copy of the row: 4 finds the hexadecimal decoding, 8 finds nothing.
constexpr std::optional<conversion> conversion_for(int menu_number)
{
    for (const auto& c : conversions)
        if (c.menu_number == menu_number) return c;
    return std::nullopt;
}

}  // namespace zelbanik::shell
