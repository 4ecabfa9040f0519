// Reads standard input (the master side of a pseudo-terminal) as fast as
// it can until its other side is closed, then writes all it read to the
// file named by its argument: the reader that sets the terminal's pace.

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    std::string all;
    all.reserve(64 << 20);
    static char buffer[1 << 20];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) all.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // EIO once no one holds the other side
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) return 1;
    const bool written = std::fwrite(all.data(), 1, all.size(), out) == all.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
