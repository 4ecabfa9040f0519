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

const block_kernels& chosen() 
{
    static const block_kernels& best = kernel_sets().back();
    return best;
}

}  // namespace

std::span<const block_kernels> available_block_kernels() { return kernel_sets(); }

char* encode_block(digit_system system, std::span<const std::uint8_t> bytes, char* out)
{
    return chosen().encode[static_cast<std::size_t>(system)](bytes, out);
}

std::size_t decode_groups(digit_system system, std::span<const std::uint8_t> text, char* out)
{
    return chosen().decode[static_cast<std::size_t>(system)](text, out);
}

}  // namespace zelbanik::codec
