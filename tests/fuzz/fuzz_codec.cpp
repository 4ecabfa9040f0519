// For arbitrary bytes: encoding then decoding gives them back; every block
// kernel encodes as encode_byte does; and the same bytes read as digit text
// decode, byte for byte, as a plain reference decoder written here says,
// whether fed one character at a time, through every kernel's decode_groups
// or through feed_block in blocks of any size. The first byte picks the
// digit system, the second the block size and whether the rest is mostly
// turned into digits, so that long runs reach the vector code.

#include "codec/block_kernels.hpp"
#include "codec/decoder.hpp"
#include "codec/encoder.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace zelbanik::codec;

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

struct reference_result {
    std::string bytes;
    feed_result result = feed_result::going_on;
    std::size_t consumed = 0;  // characters taken, the stopping one included
    int pending = 0;
};

// Digit text as the program reads it: white space anywhere, N digits of
// the radix per byte, at most 255 each; it stops at anything else.
reference_result reference_decode(const std::uint8_t* text, std::size_t size, digit_system system)
{
    const int radix = traits_of(system).radix;
    const int n = digits_per_byte(system);
    reference_result r;
    int value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const int c = text[i];
        r.consumed = i + 1;
        if (c == ' ' || (c >= '\t' && c <= '\r')) continue;
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
        if (d >= radix) {
            r.result = feed_result::bad_character;
            return r;
        }
        value = value * radix + d;
        if (++r.pending == n) {
            if (value > 255) {
                r.result = feed_result::group_too_large;
                return r;
            }
            r.bytes.push_back(static_cast<char>(value));
            value = 0;
            r.pending = 0;
        }
    }
    return r;
}

// Whole groups of digits only, from the start.
std::size_t reference_groups(const std::uint8_t* text, std::size_t size, digit_system system)
{
    const auto n = static_cast<std::size_t>(digits_per_byte(system));
    std::size_t groups = 0;
    for (; (groups + 1) * n <= size; ++groups) {
        const reference_result r = reference_decode(text + groups * n, n, system);
        if (r.result != feed_result::going_on || r.bytes.size() != 1) break;
        for (std::size_t k = 0; k < n; ++k)
            if (text[groups * n + k] == ' ' || (text[groups * n + k] >= '\t' && text[groups * n + k] <= '\r'))
                return groups;
    }
    return groups;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const auto system = static_cast<digit_system>(data[0] % 3);
    const std::size_t block = 1 + (data[1] & 0x7F) % 200;
    const bool mostly_digits = (data[1] & 0x80) != 0;
    const auto n = static_cast<std::size_t>(digits_per_byte(system));
    data += 2;
    size -= 2;
    std::vector<std::uint8_t> digits;
    if (mostly_digits && size > 0) {
        static constexpr char alphabet[] = "0123456789ABCDEFabcdef";
        const int radix = traits_of(system).radix;
        digits.assign(data, data + size);
        for (auto& c : digits)
            if (c < 248) c = static_cast<std::uint8_t>(alphabet[c % (radix == 16 ? 22 : radix)]);
        data = digits.data();
    }
    const auto kernel_sets = available_block_kernels();

    // Encoding: every kernel writes what encode_byte writes.
    std::vector<char> text(size * n + encode_slack);
    char* end = text.data();
    for (std::size_t i = 0; i < size; ++i) end = encode_byte(data[i], system, end);
    check(static_cast<std::size_t>(end - text.data()) == size * n);
    for (const auto& k : kernel_sets) {
        std::vector<char> other(size * n + block_encode_slack);
        char* other_end = k.encode[static_cast<std::size_t>(system)]({data, size}, other.data());
        check(other_end - other.data() == end - text.data());
        check(std::memcmp(other.data(), text.data(), size * n) == 0);
    }

    // ... and decoding gives the bytes back.
    digit_decoder decoder(system);
    decoder.reset_group();
    std::vector<char> back(size + 1);
    char* cursor = back.data();
    for (const char* c = text.data(); c != end; ++c)
        check(decoder.feed(static_cast<std::uint8_t>(*c), cursor) == feed_result::going_on);
    check(decoder.pending_digits() == 0 && static_cast<std::size_t>(cursor - back.data()) == size &&
          std::memcmp(back.data(), data, size) == 0);

    // The same bytes read as digit text, one character at a time.
    const reference_result want = reference_decode(data, size, system);
    decoder.reset_group();
    std::vector<char> out(size / n + 1);
    char* out_cursor = out.data();
    feed_result result = feed_result::going_on;
    std::size_t consumed = 0;
    while (consumed < size) {
        char* before = out_cursor;
        result = decoder.feed(data[consumed++], out_cursor);
        if (result != feed_result::going_on) {
            check(out_cursor == before);  // a failed feed writes nothing
            break;
        }
    }
    check(result == want.result && consumed == want.consumed);
    check(std::string(out.data(), out_cursor) == want.bytes);
    check(result != feed_result::going_on || decoder.pending_digits() == want.pending);

    // Whole groups through every kernel.
    const std::size_t want_groups = reference_groups(data, size, system);
    for (const auto& k : kernel_sets) {
        std::vector<char> groups_out(size / n + 1);
        const std::size_t groups = k.decode[static_cast<std::size_t>(system)]({data, size}, groups_out.data());
        check(groups == want_groups);
        check(std::string(groups_out.data(), groups) == want.bytes.substr(0, groups));
    }

    // Through feed_block, in blocks of `block` characters, as a file is read.
    decoder.reset_group();
    std::vector<char> block_out(size + 1);
    char* block_cursor = block_out.data();
    std::size_t at = 0;
    result = feed_result::going_on;
    while (at < size && result == feed_result::going_on) {
        const std::size_t length = std::min(block, size - at);
        const block_feed fed = feed_block(decoder, {data + at, length}, block_cursor);
        check(fed.consumed <= length);
        check(fed.result != feed_result::going_on || fed.consumed == length);
        at += fed.consumed;
        result = fed.result;
    }
    check(result == want.result && at == want.consumed);
    check(std::string(block_out.data(), block_cursor) == want.bytes);
    if (result == feed_result::going_on) check(decoder.pending_digits() == want.pending);
    if (result == feed_result::group_too_large) {
        // The decoder tells the group as it does when fed one by one.
        digit_decoder one_by_one(system);
        one_by_one.reset_group();
        char scratch[2];
        for (std::size_t i = 0; i < at; ++i) {
            char* s = scratch;
            one_by_one.feed(data[i], s);
        }
        check(one_by_one.partial_sum() == decoder.partial_sum() && one_by_one.group_span() == decoder.group_span());
    }
    return 0;
}
