/*
 * Sends each block call to one set of kernel functions, picked at run time. The sets are listed
 * once, plain table code first, and a single shared pointer, which starts at the last of them,
 * names the one in use. encode_block, decode_groups and feed_block read that pointer on each call,
 * and use_block_kernels moves it without a lock, hence before any conversion. feed_block joins two
 * paths: the block decoder takes runs of whole groups, and digit_decoder takes the characters in
 * between.
 */
#include "codec/block_kernels.hpp"

#include "codec/block_kernels_internal.hpp"

#include <vector>

namespace zelbanik::codec {

namespace {

using namespace kernels;

const std::vector<block_kernels>& kernel_sets()
{
    // Chosen once, on first use.
    static const std::vector<block_kernels> sets = [] {
        std::vector<block_kernels> s;
        s.push_back({"scalar",
                     {encode_scalar<digit_system::binary>, encode_scalar<digit_system::hexadecimal>,
                      encode_scalar<digit_system::octal>},
                     {decode_scalar<digit_system::binary>, decode_scalar<digit_system::hexadecimal>,
                      decode_scalar<digit_system::octal>}});
        add_vector_kernels(s);
        return s;
    }();
    return sets;
}

// Returns the pointer itself by reference, so that use_block_kernels can assign to it. The list
// never changes once built, so the address stays valid.
const block_kernels*& set_in_use()
{
    static const block_kernels* set = &kernel_sets().back();
    return set;
}

const block_kernels& chosen() { return *set_in_use(); }

}  // namespace

std::span<const block_kernels> available_block_kernels() { return kernel_sets(); }

bool use_block_kernels(std::string_view name)
{
    for (const block_kernels& set : kernel_sets()) {
        if (set.name != name) continue;
        set_in_use() = &set;
        return true;
    }
    return false;
}

std::string_view block_kernels_in_use() { return chosen().name; }

char* encode_block(digit_system system, std::span<const std::uint8_t> bytes, char* out)
{
    return chosen().encode[static_cast<std::size_t>(system)](bytes, out);
}

std::size_t decode_groups(digit_system system, std::span<const std::uint8_t> text, char* out)
{
    return chosen().decode[static_cast<std::size_t>(system)](text, out);
}

namespace {

template <digit_system system>
block_feed feed_block(digit_decoder& decoder, std::span<const std::uint8_t> text, char*& out)
{
    constexpr auto n = static_cast<std::size_t>(digits_per_byte(system));
    // Where the vector code found nothing (white space, a group split by
    // it) it is tried again only a group's length later.
    constexpr std::size_t retry_distance = n;
    const auto decode = chosen().decode[static_cast<std::size_t>(system)];
    // A local copy keeps the decoder's state in registers.
    digit_decoder state = decoder;
    std::size_t i = 0;
    std::size_t next_try = 0;
    block_feed done{text.size(), feed_result::going_on};
    while (i < text.size()) {
        // The block decoder knows nothing of a half-read group, so it may start only where no
        // digits are pending. In hexadecimal "41 42" it takes "41", feed takes the space, and it
        // then takes "42".
        if (i >= next_try && state.pending_digits() == 0) {
            const std::size_t groups = decode(text.subspan(i), out);
            out += groups;
            i += groups * n;
            if (groups == 0) next_try = i + retry_distance;
            if (i == text.size()) break;
        }
        const feed_result result = state.feed<system>(text[i], out);
        ++i;
        if (result != feed_result::going_on) {
            // `i` has already moved past the stopping character, so that character is counted.
            done = {i, result};
            break;
        }
    }
    decoder = state;
    return done;
}

}  // namespace

block_feed feed_block(digit_decoder& decoder, std::span<const std::uint8_t> text, char*& out)
{
    return with_system(decoder.system(), [&](auto s) { return feed_block<s.value>(decoder, text, out); });
}

}  // namespace zelbanik::codec
