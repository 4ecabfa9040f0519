#pragma once

#include <cstdint>

namespace zelbanik {

// Why the conversion of one file stopped, or that it goes on. The decoder
// stops a text at a bad character or at a group too large; the conversion
// around it stops at the end of the input or when something fails.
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

}  // namespace zelbanik
