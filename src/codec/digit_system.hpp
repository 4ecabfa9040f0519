#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

namespace zelbanik::codec {

// The three digit notations a byte can be written in.
enum class digit_system { binary, hexadecimal, octal };

struct digit_system_traits {
    int radix;
    int digits_per_byte;
};

inline constexpr std::array<digit_system_traits, 3> digit_systems{{
    {2, 8},
    {16, 2},
    {8, 3},
}};

constexpr const digit_system_traits& traits_of(digit_system system)
{
    return digit_systems[static_cast<std::size_t>(system)];
}

constexpr int digits_per_byte(digit_system system) { return traits_of(system).digits_per_byte; }

// Calls `f` with the system as a compile-time constant, so that hot loops
// are built once for each system.
template <class F>
constexpr decltype(auto) with_system(digit_system system, F&& f)
{
    switch (system) {
    case digit_system::binary: return f(std::integral_constant<digit_system, digit_system::binary>{});
    case digit_system::hexadecimal: return f(std::integral_constant<digit_system, digit_system::hexadecimal>{});
    case digit_system::octal: break;
    }
    return f(std::integral_constant<digit_system, digit_system::octal>{});
}

// The most digits any system writes for one byte.
inline constexpr int max_digits_per_byte = 8;

}  // namespace zelbanik::codec
