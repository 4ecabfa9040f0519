/*
 * Builds the messages of the shell as strings and leaves the writing to the callers. A message
 * starts from a pattern in texts, whose "%s" marks fill() replaces with values. File names and
 * texts from the system pass through shown_name() first, so control characters and broken UTF-8
 * reach the terminal only as escapes. An error's reason comes from a table indexed by
 * file_problem, whose size and order are checked at compile time. outcome_message() joins these
 * parts into one error, or into the warnings of a finished conversion.
 */
#include "shell/messages.hpp"

#include "codec/block_kernels.hpp"
#include "shell/texts.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

namespace zelbanik::shell {

// Replaces each "%s" from left to right by the next value. Values are copied without being
// searched, so a file name that holds "%s" stays as it is and takes no other value's place. Marks
// beyond the last value stay as text, and values beyond the last mark are dropped: "a%sb%s" with
// the one value "x" gives "axb%s".
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    std::string result;
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != values.end()) {
            result.append(*next++);
            // Passes the 's'; the loop's own step passes the '%'.
            ++i;
        } else {
            result.push_back(pattern[i]);
        }
    }
    return result;
}

namespace {

struct problem_reason {
    console::file_problem problem;
    std::string_view text;
};

using console::file_problem;

// One row per file_problem, in the order of its values. same_as_input is
// told by a message of its own, and system_error by the code it names.
constexpr problem_reason reasons[] = {
    {file_problem::none, texts::reason_unknown},
    {file_problem::not_found, texts::reason_not_found},
    {file_problem::not_a_folder, texts::reason_not_a_folder},
    {file_problem::no_permission, texts::reason_no_permission},
    {file_problem::not_permitted, texts::reason_not_permitted},
    {file_problem::read_only, texts::reason_read_only},
    {file_problem::is_directory, texts::reason_is_directory},
    {file_problem::not_regular, texts::reason_not_regular},
    {file_problem::no_device, texts::reason_no_device},
    {file_problem::same_as_input, texts::reason_unknown},
    {file_problem::disk_full, texts::reason_disk_full},
    {file_problem::quota_exceeded, texts::reason_quota_exceeded},
    {file_problem::too_many_links, texts::reason_too_many_links},
    {file_problem::name_too_long, texts::reason_name_too_long},
    {file_problem::name_has_zero_byte, texts::reason_name_has_zero_byte},
    {file_problem::name_ends_in_slash, texts::reason_name_ends_in_slash},
    {file_problem::file_before_slash, texts::reason_file_before_slash},
    {file_problem::input_output, texts::reason_input_output},
    {file_problem::too_large, texts::reason_too_large},
    {file_problem::value_overflow, texts::reason_value_overflow},
    {file_problem::too_many_open, texts::reason_too_many_open},
    {file_problem::system_too_many_open, texts::reason_system_too_many_open},
    {file_problem::program_running, texts::reason_program_running},
    {file_problem::busy, texts::reason_busy},
    {file_problem::invalid_operation, texts::reason_invalid_operation},
    {file_problem::no_memory, texts::reason_no_memory},
    {file_problem::bad_address, texts::reason_bad_address},
    {file_problem::would_block, texts::reason_would_block},
    {file_problem::interrupted, texts::reason_interrupted},
    {file_problem::bad_handle, texts::reason_bad_handle},
    {file_problem::already_exists, texts::reason_already_exists},
    {file_problem::not_supported, texts::reason_not_supported},
    {file_problem::broken_pipe, texts::reason_broken_pipe},
    {file_problem::stale_handle, texts::reason_stale_handle},
    {file_problem::invalid_name, texts::reason_invalid_name},
    {file_problem::open_in_other_program, texts::reason_open_in_other_program},
    {file_problem::virus_found, texts::reason_virus_found},
    {file_problem::damaged_file_system, texts::reason_damaged_file_system},
    {file_problem::key_not_available, texts::reason_key_not_available},
    {file_problem::remote_input_output, texts::reason_remote_input_output},
    {file_problem::timed_out, texts::reason_timed_out},
    {file_problem::connection_lost, texts::reason_connection_lost},
    {file_problem::unreachable, texts::reason_unreachable},
    {file_problem::no_medium, texts::reason_no_medium},
    {file_problem::wrong_medium, texts::reason_wrong_medium},
    {file_problem::lock_failed, texts::reason_lock_failed},
    {file_problem::no_resources, texts::reason_no_resources},
    {file_problem::cancelled, texts::reason_cancelled},
    {file_problem::name_not_valid, texts::reason_name_not_valid},
    {file_problem::no_data, texts::reason_no_data},
    {file_problem::given_up, texts::reason_given_up},
    {file_problem::system_error, texts::reason_unknown},
};

// reason_text() uses the problem's value as the row number, so a new value needs its row here. The
// count holds only while system_error stays the last value.
static_assert(std::size(reasons) == static_cast<std::size_t>(file_problem::system_error) + 1,
              "every file_problem has its reason");

// Two rows swapped would pass the check of the size and yet give each other's reason; comparing
// each row's problem with its index catches that.
constexpr bool rows_in_order()
{
    for (std::size_t i = 0; i < std::size(reasons); ++i)
        if (static_cast<std::size_t>(reasons[i].problem) != i) return false;
    return true;
}
static_assert(rows_in_order(), "the reasons are in the order of file_problem");

}  // namespace

std::string reason_text(const console::file_error& error)
{
    // The system's text is escaped and cut like a name. Without such a text, system_error falls to
    // its own row, the unknown reason.
    if (error.problem == file_problem::system_error && !error.system_text.empty())
        return fill(texts::reason_system_error, {shown_name(error.system_text)});
    // A value outside the enum becomes a row beyond the table, even a negative one once cast, and
    // gets the unknown reason instead of a read past the end.
    const auto row = static_cast<std::size_t>(error.problem);
    return std::string(row < std::size(reasons) ? reasons[row].text : texts::reason_unknown);
}

namespace {

// Length of the valid UTF-8 letter at the start of `text`, or 0.
std::size_t utf8_letter_length(std::string_view text)
{
    // char may be signed; without the cast, bytes from 0x80 up could compare as negative numbers.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Needs a text that is not empty; shown_name() calls this only with a byte at hand.
    const unsigned char first = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    // 0xC0 and 0xC1 are left out, as they could only begin an overlong form of an ASCII character.
    if (first >= 0xC2 && first <= 0xDF) length = 2;
    else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        // A lower second byte would be an overlong form of a code point below U+0800.
        if (first == 0xE0) low = 0xA0;
        if (first == 0xED) high = 0x9F;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        // Below 0x90 the form is overlong, for a code point under U+10000; after 0xF4, above 0x8F
        // it would pass U+10FFFF.
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;
    } else return 0;
    // The size is tested first, so a letter cut off by the end of the text gives 0 and no byte
    // beyond it is read.
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

// The code point of the valid UTF-8 letter of `length` bytes at the start
// of `text`.
char32_t code_point_of(std::string_view text, std::size_t length)
{
    // Indexed by the letter's length: the bits of the first byte that belong to the code point.
    // Entry 0 only fills the place, as a length of 0 never gets here.
    constexpr unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(text[0]) & lead_bits[length];
    // Each further byte adds six bits. For E2 80 AE the code goes from 2 to 0x80 to 0x202E, an
    // override that is_escaped_letter() picks out.
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return code;
}

// Letters a message must not show as they are: C1 control characters, and
// the format characters that turn the direction of the text around it
// (marks, embeddings, overrides, isolates), so that a terminal that lays
// out bidirectional text cannot be made to show the message reordered.
constexpr bool is_escaped_letter(char32_t c)
{
    return (c >= 0x80 && c < 0xA0) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void append_escape(std::string& out, unsigned char byte)
{
    // Room for the backslash, the x, two digits and the closing zero. The byte must be unsigned: a
    // negative char would be widened and print more than two digits.
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", byte);
    out.append(code);
}

}  // namespace

// Walks the name letter by letter: printable ASCII and valid UTF-8 letters are copied, the rest is
// escaped. A line break in a name thus shows as \x0a and cannot split the message.
std::string shown_name(std::string_view name)
{
    std::string shown;
    std::size_t i = 0;
    while (i < name.size()) {
        // The limit counts bytes of the name, not of the shown text, where an escaped byte takes
        // four characters. It is tested only between letters, so no letter is cut in two, and the
        // last may run up to three bytes over. A name of exactly the limit ends the loop first and
        // gets no cut mark.
        if (i >= texts::longest_shown_name) {
            shown.append(texts::name_cut);
            break;
        }
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            shown.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        // Bytes below 0x80 that come this far are control characters; length 0 sends them to the
        // escape.
        const std::size_t length = byte >= 0x80 ? utf8_letter_length(name.substr(i)) : 0;
        // A byte that is no UTF-8 is escaped alone, an escaped letter byte
        // by byte.
        if (length == 0 || is_escaped_letter(code_point_of(name.substr(i), length))) {
            // At least one byte is taken, so the loop moves on even where no letter was found.
            const std::size_t escaped = std::max<std::size_t>(length, 1);
            for (std::size_t k = 0; k < escaped; ++k) append_escape(shown, static_cast<unsigned char>(name[i + k]));
            i += escaped;
            continue;
        }
        shown.append(name.substr(i, length));
        i += length;
    }
    return shown;
}

namespace {

std::string error_line(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    return std::string(texts::error_prefix) + fill(pattern, values);
}

std::string warning_line(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    return std::string(texts::warning_prefix) + fill(pattern, values);
}

}  // namespace

// Gives one line for each name that is too long, the input's first, so both can appear. With
// neither too long the message is empty; conversion_screen() asks only when one is.
std::string names_too_long_message(const console::answer& input, const console::answer& output,
                                   console::name_limit limit)
{
    const std::string most =
        fill(limit.unit == console::name_unit::byte ? texts::name_limit_in_bytes : texts::name_limit_in_utf16_units,
             {std::to_string(limit.most)});
    std::string message;
    // The pairs hold pointers because an initializer list copies its elements, and the answers'
    // texts need no copy.
    for (const auto& [name, pattern] :
         {std::pair{&input, texts::input_name_too_long}, std::pair{&output, texts::output_name_too_long}}) {
        if (name->length == console::answer_length::too_long)
            message += error_line(pattern, {shown_name(name->text), most});
    }
    return message;
}

std::string shown_character(std::uint8_t c)
{
    // A space would not be seen in the message, so it is told by its code, 20, as a line feed is
    // by 0A.
    if (c > 0x20 && c < 0x7F) {
        const char printable = static_cast<char>(c);
        // The view points at a local character; fill() copies it into the result before it goes.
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
    // Octal leaves the switch to end here, so the function returns a text for a value outside the
    // enum too.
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

namespace {

// The mask keeps nine bits, so there are always three digits and the buffer holds them: 256, the
// first value too large for a byte, gives "400".
std::string octal_group(int value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03o", static_cast<unsigned>(value) & 0777U);
    return digits;
}

}  // namespace

// A conversion that stopped early returns its one error from the switch. Only a run to the end of
// the input goes on to the warnings, which can be several, or none and an empty message. The
// temporary strings in the value lists live until the call is over, and fill() has copied them by
// then.
std::string outcome_message(const conversion& chosen, const file_names& files, const file_outcome& outcome)
{
    const std::string input = shown_name(files.input);
    const std::string output = shown_name(files.output);
    switch (outcome.reason) {
    case stop_reason::input_not_opened:
        return error_line(texts::input_cannot_open, {input, reason_text(outcome.error)});
    case stop_reason::output_not_created:
        return error_line(texts::output_cannot_create, {output, reason_text(outcome.error)});
    case stop_reason::output_is_input: return error_line(texts::output_same_as_input, {output, input});
    case stop_reason::read_failed:
        return error_line(texts::read_failed, {input, reason_text(outcome.error), output});
    case stop_reason::write_failed: return error_line(texts::write_failed, {output, reason_text(outcome.error)});
    case stop_reason::bad_character:
        // bytes_read counts the bad character itself, so it is that character's position from 1:
        // with two good characters before it, 3.
        return error_line(texts::bad_character,
                          {input, text_name(chosen.system), shown_character(outcome.stopping_character),
                           std::to_string(outcome.bytes_read), digit_name(chosen.system), output});
    case stop_reason::group_too_large:
        return error_line(texts::group_too_large, {input, octal_group(outcome.group_value),
                                                   std::to_string(outcome.group_offset), output});
    case stop_reason::interrupted:
    case stop_reason::console_failed: return error_line(texts::conversion_interrupted, {input, output});
    case stop_reason::end_of_input:
    case stop_reason::going_on: break;
    }
    std::string message;
    if (outcome.bytes_read < outcome.length)
        message += warning_line(texts::input_shorter,
                                {input, std::to_string(outcome.bytes_read), std::to_string(outcome.length)});
    if (outcome.input_grew) message += warning_line(texts::input_longer, {input, std::to_string(outcome.bytes_read)});
    // Digits short of a whole byte were not written. Five hexadecimal digits make two bytes and
    // leave 1 of 2.
    if (chosen.direction == conversion_direction::decode && outcome.digits_left > 0)
        message += warning_line(texts::incomplete_group, {input, std::to_string(outcome.digits_left),
                                                          std::to_string(codec::digits_per_byte(chosen.system))});
    return message;
}

std::string console_failure_message(const console::file_error& console_error)
{
    return std::string(texts::program_prefix) + fill(texts::console_cannot_write, {reason_text(console_error)}) +
           "\n";
}

std::string stopped_conversion_message(const file_names& files)
{
    // program_prefix already begins the line, so the first character of error_prefix is dropped.
    // That prefix must not be empty, or substr would throw.
    return std::string(texts::program_prefix) + std::string(texts::error_prefix.substr(1)) +
           fill(texts::conversion_interrupted, {shown_name(files.input), shown_name(files.output)}) + "\n";
}

std::string unknown_kernels_message(std::string_view name)
{
    std::string names;
    // The comma goes before each name but the first, when the list is still empty.
    for (const auto& set : codec::available_block_kernels()) names.append(names.empty() ? "" : ", ").append(set.name);
    return std::string(texts::program_prefix) + fill(texts::unknown_kernels, {shown_name(name), names}) + "\n";
}

}  // namespace zelbanik::shell
