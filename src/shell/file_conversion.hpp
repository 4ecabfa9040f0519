#pragma once

#include "codec/decoder.hpp"
#include "console/files.hpp"
#include "console/screen.hpp"
#include "shell/conversions.hpp"
#include "shell/progress_line.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zelbanik::shell {

// Why the conversion of one file stopped, or that it goes on: at the end of
// the input, at a character of a digit text that the decoder does not take,
// or when something fails.
enum class stop_reason : std::uint8_t {
    going_on,
    end_of_input,
    bad_character,
    group_too_large,
    input_not_opened,
    output_not_created,
    output_is_input,
    read_failed,
    write_failed,
    interrupted,
    console_failed,
};

struct file_names {
    std::string input;
    std::string output;
};

// How the conversion of one file ended: all that its message needs.
struct file_outcome {
    stop_reason reason = stop_reason::end_of_input;
    console::file_error error;        // what failed, for the files and the console
    std::uint64_t bytes_read = 0;
    std::uint64_t length = 0;         // the input's length when it was opened
    std::uint8_t stopping_character = 0;  // the bad character, at bytes_read
    int group_value = 0;              // the group too large,
    std::uint64_t group_offset = 0;   // which began at this position (from 1)
    int digits_left = 0;              // digits of an unfinished last group
    // A request to stop came after the last block was read, while the files
    // were being closed: the output is complete, but the program must end.
    bool stop_requested = false;
    // The input has more than its length at the start; only that much was
    // converted.
    bool input_grew = false;
};

// Opens the two files, converts the input into the output with the
// progress line shown, and closes both. A decode conversion passes its
// decoder, which keeps its state from file to file.
file_outcome convert_file(const conversion& chosen, const file_names& files, console::screen& out,
                          std::optional<codec::digit_decoder>& decoder, progress_line& progress);

}  // namespace zelbanik::shell
