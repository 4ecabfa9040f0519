// Writes the progress lines of a file of the given length to standard
// output, gathered into writes of exactly 64 KiB (the last one shorter),
// and nothing else: the terminal's own pace for these bytes, to compare
// the program against on a terminal.

#include "shell/progress_line.hpp"
#include "write_all.hpp"

#include <unistd.h>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using zelbanik::bench::write_all;

constexpr std::size_t write_size = 64 * 1024;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const std::uint64_t length = std::strtoull(argv[1], nullptr, 10);
    using namespace zelbanik::shell;
    progress_text line(0.0F);
    std::uint64_t next_change = 1;
    static char buffer[write_size];
    std::size_t used = 0;
    for (std::uint64_t n = 1; n <= length; ++n) {
        if (n >= next_change) {
            line.set(progress_percentage(n, length));
            next_change = next_text_change(n, length);
        }
        for (std::string_view text = line.view(); !text.empty();) {
            const std::size_t part = std::min(text.size(), write_size - used);
            std::memcpy(buffer + used, text.data(), part);
            used += part;
            text.remove_prefix(part);
            if (used == write_size) {
                if (!write_all(STDOUT_FILENO, buffer, used)) return 1;
                used = 0;
            }
        }
    }
    return write_all(STDOUT_FILENO, buffer, used) ? 0 : 1;
}
