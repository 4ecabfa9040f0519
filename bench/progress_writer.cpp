// Writes the progress lines of a file of the given length to standard
// output, one write per line, and nothing else: the cost of the behaviour
// itself, to compare the program against on a terminal.

#include "shell/progress_line.hpp"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const std::uint64_t length = std::strtoull(argv[1], nullptr, 10);
    using namespace zelbanik::shell;
    progress_text line(0.0F);
    std::uint64_t next_change = 1;
    for (std::uint64_t n = 1; n <= length; ++n) {
        if (n >= next_change) {
            line = progress_text(progress_percentage(n, length));
            next_change = next_text_change(n, length);
        }
        if (::write(STDOUT_FILENO, line.view().data(), line.view().size()) < 0) return 1;
    }
    return 0;
}
