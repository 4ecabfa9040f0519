#include "shell/conversion_screen.hpp"

#include "codec/decoder.hpp"
#include "codec/encoder.hpp"
#include "console/files.hpp"
#include "shell/answer.hpp"
#include "shell/messages.hpp"
#include "shell/progress_line.hpp"
#include "shell/texts.hpp"

#include <cstdio>
#include <optional>
#include <string>

namespace zelbanik::shell {

namespace {

// Why the reading of one input ended.
enum class stop_reason { end_of_input, read_error, write_error, bad_character, group_too_large };

struct names {
    std::string input;
    std::string output;
};

// How the reading of one input went.
struct file_run {
    stop_reason reason = stop_reason::end_of_input;
    std::uint64_t bytes_read = 0;
    std::uint8_t stopping_character = 0;  // for bad_character
};

// Reads the input in blocks but counts, shows and encodes it byte by byte:
// for every byte the progress line first, then its digits. Kept out of line
// so that the hot loop has the registers to itself.
template <codec::digit_system system>
[[gnu::noinline]] file_run encode_file(console::input_file& input, console::output_file& output, progress_line& progress)
{
    const std::uint64_t length = input.length();
    constexpr auto room_per_byte = static_cast<std::size_t>(codec::digits_per_byte(system));
    std::uint64_t bytes_read = 0;
    for (;;) {
        const auto block = input.read_block();
        if (block.empty())
            return {input.error() ? stop_reason::read_error : stop_reason::end_of_input, bytes_read};
        char* cursor = output.reserve(block.size() * room_per_byte + codec::encode_slack);
        for (const std::uint8_t byte : block) {
            ++bytes_read;
            progress.update(bytes_read, length);
            cursor = codec::encode_byte<system>(byte, cursor);
        }
        output.commit(cursor);
        if (output.error()) return {stop_reason::write_error, bytes_read};
    }
}

file_run encode_file(codec::digit_system system, console::input_file& input, console::output_file& output,
                     progress_line& progress)
{
    return codec::with_system(system, [&](auto s) { return encode_file<s.value>(input, output, progress); });
}

// As encode_file, handing every byte to the decoder as one digit character.
template <codec::digit_system system>
[[gnu::noinline]] file_run decode_file(console::input_file& input, console::output_file& output, codec::digit_decoder& decoder,
                     progress_line& progress)
{
    const std::uint64_t length = input.length();
    // A local copy lets the compiler keep the decoder's state in registers.
    codec::digit_decoder state = decoder;
    file_run run;
    for (;;) {
        const auto block = input.read_block();
        if (block.empty()) {
            if (input.error()) run.reason = stop_reason::read_error;
            break;
        }
        char* cursor = output.reserve(block.size());
        codec::feed_result result = codec::feed_result::accepted;
        std::uint64_t bytes_read = run.bytes_read;
        for (const std::uint8_t character : block) {
            ++bytes_read;
            progress.update(bytes_read, length);
            result = state.feed<system>(character, cursor);
            if (result != codec::feed_result::accepted) [[unlikely]] {
                run.stopping_character = character;
                break;
            }
        }
        run.bytes_read = bytes_read;
        output.commit(cursor);
        if (result == codec::feed_result::bad_character) run.reason = stop_reason::bad_character;
        else if (result == codec::feed_result::group_too_large) run.reason = stop_reason::group_too_large;
        else if (output.error()) run.reason = stop_reason::write_error;
        else continue;
        break;
    }
    decoder = state;
    return run;
}

file_run decode_file(console::input_file& input, console::output_file& output, codec::digit_decoder& decoder,
                     progress_line& progress)
{
    return codec::with_system(decoder.system(),
                              [&](auto s) { return decode_file<s.value>(input, output, decoder, progress); });
}

std::string error_line(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    return std::string(texts::error_prefix) + fill(pattern, values);
}

std::string octal_group(int value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03o", static_cast<unsigned>(value));
    return digits;
}

// What the user is told when a file's conversion did not simply end well.
std::string outcome_message(const conversion& chosen, const names& files,
                            const console::input_file& input, console::file_error write_error,
                            const std::optional<codec::digit_decoder>& decoder, const file_run& run)
{
    const stop_reason reason = run.reason;
    if (reason == stop_reason::read_error)
        return error_line(texts::read_failed, {files.input, reason_text(input.error()), files.output});
    if (write_error) return error_line(texts::write_failed, {files.output, reason_text(write_error)});
    if (reason == stop_reason::bad_character)
        return error_line(texts::bad_character,
                          {files.input, text_name(chosen.system), shown_character(run.stopping_character),
                           std::to_string(run.bytes_read), digit_name(chosen.system), files.output});
    if (reason == stop_reason::group_too_large)
        return error_line(texts::group_too_large, {files.input, octal_group(decoder->partial_sum()),
                                                   std::to_string(run.bytes_read + 1 - static_cast<std::uint64_t>(decoder->group_span())), files.output});
    if (decoder && decoder->pending_digits() > 0)
        return std::string(texts::warning_prefix) +
               fill(texts::incomplete_group, {files.input, std::to_string(decoder->pending_digits()),
                                              std::to_string(decoder->digits_per_group())});
    return {};
}

// Converts one file; every failure is told on its own line.
void convert_file(const conversion& chosen, const names& files, console::screen& out,
                  std::optional<codec::digit_decoder>& decoder, progress_line& progress)
{
    console::input_file input;
    if (const auto error = input.open(files.input)) {
        out.write(error_line(texts::input_cannot_open, {files.input, reason_text(error)}));
        return;
    }
    console::output_file output;
    if (const auto error = output.create(files.output, input)) {
        if (error.problem == console::file_problem::same_as_input)
            out.write(error_line(texts::output_same_as_input, {files.output, files.input}));
        else
            out.write(error_line(texts::output_cannot_create, {files.output, reason_text(error)}));
        return;
    }
    out.write(texts::files_open);
    progress.start();
    if (decoder) decoder->reset_group();
    const file_run run = decoder ? decode_file(input, output, *decoder, progress)
                                 : encode_file(chosen.system, input, output, progress);
    progress.finish(run.bytes_read);
    input.close();
    const console::file_error write_error = output.close();
    out.write(outcome_message(chosen, files, input, write_error, decoder, run));
}

}  // namespace

session conversion_screen(const conversion& chosen, console::screen& out, console::answers& in)
{
    std::optional<codec::digit_decoder> decoder;
    if (chosen.way == direction::decode) decoder.emplace(chosen.system);
    progress_line progress(out);
    std::string screen_top;
    screen_top.append(chosen.heading).append(texts::exit_notice).append(texts::count_prompt);

    for (;;) {
        out.new_screen(screen_top);
        const auto answer = in.read_token();
        if (!answer) return session::input_ended;
        // An answer that is not a number starts a new batch, as a negative
        // count does.
        const int count = parse_number(*answer).value_or(-1);
        if (count == 0) return session::goes_on;
        for (std::int64_t k = 1; k <= count; ++k) {
            out.write(std::string(texts::file_number) + std::to_string(k) + std::string(chosen.first_prompt));
            names files;
            auto first = in.read_token();
            if (!first) return session::input_ended;
            if (*first == texts::exit_token) break;
            out.write(chosen.second_prompt);
            auto second = in.read_token();
            if (!second) return session::input_ended;
            if (*second == texts::exit_token) break;
            files.input = std::move(*first);
            files.output = std::move(*second);
            convert_file(chosen, files, out, decoder, progress);
            out.write(texts::press_any_key);
            console::wait_for_key(out);
        }
    }
}

}  // namespace zelbanik::shell
