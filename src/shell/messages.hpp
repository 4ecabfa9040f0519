#pragma once

#include "codec/digit_system.hpp"
#include "console/files.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zelbanik::shell {

// `pattern` with each "%s" replaced by the next of `values`.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// Why a file failed, in Slovenian where the cause is a common one.
std::string reason_text(console::file_error error);

// A character of a digit text as a message shows it: »c« when printable,
// otherwise by its code.
std::string shown_character(std::uint8_t c);

std::string_view text_name(codec::digit_system system);
std::string_view digit_name(codec::digit_system system);

}  // namespace zelbanik::shell
