// The bare I/O a conversion must do, computing nothing: for each pair of
// arguments "input output:size" it reads the input in 64 KiB blocks,
// writes `size` bytes to a fresh output file in 1 MiB writes, and writes
// 17 bytes per input byte (one progress line each) to standard output in
// writev batches. The mark the program is measured against.

#include "write_all.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using zelbanik::bench::write_all;

constexpr std::size_t read_size = 64 * 1024;
constexpr std::size_t write_size = 1024 * 1024;
constexpr std::size_t line_size = 17;  // "Končano: 12.34%\r"
constexpr std::size_t chunk_lines = 4096 / line_size;

// `lines` progress lines to standard output, as runs of a 4 KiB chunk.
bool write_lines(const std::string& chunk, std::uint64_t lines)
{
    static std::vector<iovec> pieces;
    pieces.clear();
    while (lines > 0) {
        const std::uint64_t k = std::min<std::uint64_t>(lines, chunk_lines);
        pieces.push_back({const_cast<char*>(chunk.data()), static_cast<std::size_t>(k) * line_size});
        lines -= k;
    }
    for (std::size_t at = 0; at < pieces.size();) {
        const int count = static_cast<int>(std::min<std::size_t>(pieces.size() - at, IOV_MAX));
        // Standard output is /dev/null or a file in the measurements: a
        // short write is not expected.
        if (::writev(STDOUT_FILENO, pieces.data() + at, count) < 0) return false;
        at += static_cast<std::size_t>(count);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: io_floor input output:size ...\n");
        return 2;
    }
    std::string chunk;
    for (std::size_t i = 0; i < chunk_lines; ++i)
        chunk +=
            "Kon\xC4\x8D"
            "ano: 12.34%\r";
    std::vector<char> in(read_size);
    std::vector<char> out(write_size, '0');
    for (int a = 1; a < argc; a += 2) {
        const std::string target = argv[a + 1];
        const auto colon = target.rfind(':');
        if (colon == std::string::npos) return 2;
        std::uint64_t left = std::strtoull(target.c_str() + colon + 1, nullptr, 10);
        const int input = ::open(argv[a], O_RDONLY | O_CLOEXEC);
        const int output = ::open(target.substr(0, colon).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (input < 0 || output < 0) return 1;
        ::posix_fadvise(input, 0, 0, POSIX_FADV_SEQUENTIAL);
        struct stat st {};
        if (::fstat(input, &st) != 0) return 1;
        const auto length = static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t total = left;
        std::uint64_t read_so_far = 0;
        std::uint64_t pending = 0;  // output bytes owed, written in whole megabytes
        for (;;) {
            const ssize_t n = ::read(input, in.data(), in.size());
            if (n < 0) return 1;
            if (n == 0) break;
            if (!write_lines(chunk, static_cast<std::uint64_t>(n))) return 1;
            // The output grows in step with the input, as a conversion's does.
            read_so_far += static_cast<std::uint64_t>(n);
            const std::uint64_t due = length == 0 ? total : std::min(total, total * read_so_far / length);
            const std::uint64_t owed = std::min(left, due - (total - left));
            pending += owed;
            left -= owed;
            while (pending >= write_size) {
                if (!write_all(output, out.data(), write_size)) return 1;
                pending -= write_size;
            }
        }
        pending += left;
        while (pending > 0) {
            const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(pending, write_size));
            if (!write_all(output, out.data(), k)) return 1;
            pending -= k;
        }
        ::close(input);
        if (::close(output) != 0) return 1;
    }
    return 0;
}
