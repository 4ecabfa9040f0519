#pragma once

#include <cstddef>

namespace zelbanik::console {

// How a system counts the length of a name: in the bytes of its UTF-8, or
// in the UTF-16 code units that Windows takes.
enum class name_unit { byte, utf16_unit };

// The longest name a system takes. An answer longer than that cannot be a
// name, nor anything else the program asks for.
struct name_limit {
    std::size_t most;
    name_unit unit;
};

}  // namespace zelbanik::console
