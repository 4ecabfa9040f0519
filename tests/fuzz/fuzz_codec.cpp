// For arbitrary bytes: encoding then decoding gives them back, and decoding
// them as digit text never writes more than one byte per group of digits.
// The first byte picks the digit system.

#include "codec/decoder.hpp"
#include "codec/encoder.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zelbanik::codec;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const auto system = static_cast<digit_system>(data[0] % 3);
    const int n = digits_per_byte(system);
    ++data;
    --size;

    std::vector<char> text(size * static_cast<std::size_t>(n) + encode_slack);
    char* end = text.data();
    for (std::size_t i = 0; i < size; ++i) end = encode_byte(data[i], system, end);
    if (static_cast<std::size_t>(end - text.data()) != size * static_cast<std::size_t>(n)) std::abort();

    digit_decoder decoder(system);
    decoder.reset_group();
    std::vector<char> back(size + 1);
    char* cursor = back.data();
    for (const char* c = text.data(); c != end; ++c)
        if (decoder.feed(static_cast<std::uint8_t>(*c), cursor) != zelbanik::stop_reason::going_on) std::abort();
    if (decoder.pending_digits() != 0 || static_cast<std::size_t>(cursor - back.data()) != size ||
        std::memcmp(back.data(), data, size) != 0)
        std::abort();

    // The same bytes read as digit text.
    decoder.reset_group();
    std::vector<char> out(size / static_cast<std::size_t>(n) + 1);
    char* out_cursor = out.data();
    std::size_t digits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        char* before = out_cursor;
        const zelbanik::stop_reason r = decoder.feed(data[i], out_cursor);
        if (r != zelbanik::stop_reason::going_on) {
            if (out_cursor != before) std::abort();  // a failed feed writes nothing
            break;
        }
        if (!is_white_space(data[i])) ++digits;
        if (static_cast<std::size_t>(out_cursor - out.data()) != digits / static_cast<std::size_t>(n)) std::abort();
    }
    return 0;
}
