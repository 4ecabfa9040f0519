#pragma once

#include <unistd.h>
#include <cstddef>

namespace zelbanik::bench {

// Writes all of `size` bytes to `fd`, however many calls it takes; false on
// an error.
inline bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace zelbanik::bench
