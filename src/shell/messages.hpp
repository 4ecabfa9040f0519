#pragma once

#include "codec/digit_system.hpp"
#include "console/answers.hpp"
#include "console/files.hpp"
#include "shell/conversions.hpp"
#include "shell/file_conversion.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zelbanik::shell {

// `pattern` with each "%s" replaced by the next of `values`.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// Why a file failed, in Slovenian.
std::string reason_text(const console::file_error& error);

// A character of a digit text as a message shows it: »c« when printable,
// otherwise by its code.
std::string shown_character(std::uint8_t c);

std::string_view text_name(codec::digit_system system);
std::string_view digit_name(codec::digit_system system);

// What the user is told when a file's conversion did not simply end well,
// each message on a line of its own; empty when there is nothing to tell.
std::string outcome_message(const conversion& chosen, const file_names& files, const file_outcome& outcome);

// What the user is told when a name given is longer than the system takes
// (`limit`): a line for each such name.
std::string names_too_long_message(const console::answer& input, const console::answer& output,
                                   console::name_limit limit);

// A name as a message shows it: control characters, the format characters
// that turn the direction of text or hide it, and bytes that are not UTF-8
// as visible escapes (\x1b, \xe2\x80\xae), and a very long name cut short.
std::string shown_name(std::string_view name);

// For standard error, when the console itself cannot be written: the
// failure, and the conversion it stopped. Each line names the program.
std::string console_failure_message(const console::file_error& console_error);
std::string stopped_conversion_message(const file_names& files);
// For standard error: the kernels named by ZELBANIK_KERNELS are not there.
std::string unknown_kernels_message(std::string_view name);

}  // namespace zelbanik::shell
