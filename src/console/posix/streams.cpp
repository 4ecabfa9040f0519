// Standard input, output and error on POSIX systems.

#include "console/posix/errors.hpp"
#include "console/posix/interruptions.hpp"
#include "console/system.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace zelbanik::console::system {

namespace {

constexpr std::string_view clear_and_home = "\x1b[H\x1b[2J";

// Waits until `fd` can be read or written again after EAGAIN: a descriptor
// that another program made non-blocking is shared, so its flag stays.
// Gives up on a request to stop during a conversion.
bool wait_until_ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, -1);
        if (r > 0) return true;
        if (r < 0 && (errno != EINTR || posix::stop_requested_while_watched())) return false;
    }
}

bool is_would_block(int error_number) { return error_number == EAGAIN || error_number == EWOULDBLOCK; }

}  // namespace

void prepare_console()
{
    // The system's texts for rare errors in the user's language; numbers
    // keep their decimal point, so only LC_MESSAGES is taken.
    std::setlocale(LC_MESSAGES, "");
    // A closed pipe becomes a write error with a message, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit becomes a write error that names the file.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::size_t output_pieces_per_call()
{
#if defined(IOV_MAX)
    return IOV_MAX;
#else
    const long max = ::sysconf(_SC_IOV_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : 16;
#endif
}

static_assert(sizeof(output_piece) == sizeof(iovec) && alignof(output_piece) == alignof(iovec) &&
                  offsetof(iovec, iov_base) == offsetof(output_piece, data) &&
                  offsetof(iovec, iov_len) == offsetof(output_piece, size),
              "a list of pieces must pass as a list of iovec");

file_error write_output(std::span<const output_piece> pieces)
{
    // The list goes to writev as it is. After a partial write the rest is
    // taken on in a copy of its own, whose entries can be shortened.
    const auto* next = reinterpret_cast<const iovec*>(pieces.data());
    std::size_t left = pieces.size();
    std::vector<iovec> rest;
    const std::size_t most = output_pieces_per_call();
    while (left > 0) {
        // Once the program is asked to stop during a conversion, a console
        // that does not take the text (a full pipe, a terminal stopped by
        // Ctrl-S) must not hold it up: the rest of the text is dropped.
        if (posix::stop_requested_while_watched()) return {file_problem::interrupted, {}};
        const ssize_t n = ::writev(STDOUT_FILENO, next, static_cast<int>(std::min(left, most)));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (is_would_block(errno) && wait_until_ready(STDOUT_FILENO, POLLOUT)) continue;
            if (posix::stop_requested_while_watched()) return {file_problem::interrupted, {}};
            return posix::error_from_errno(errno);
        }
        auto written = static_cast<std::size_t>(n);
        if (written == 0 &&
            std::any_of(next, next + std::min(left, most), [](const iovec& v) { return v.iov_len > 0; }))
            return posix::error_from_errno(EIO);
        while (left > 0 && written >= next->iov_len) {
            written -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0 && written > 0) {
            if (rest.empty()) {
                rest.assign(next, next + left);
                next = rest.data();
            }
            iovec& first = rest[static_cast<std::size_t>(next - rest.data())];
            first.iov_base = static_cast<char*>(first.iov_base) + written;
            first.iov_len -= written;
        }
    }
    return {};
}

file_error write_new_screen(std::string_view text)
{
    const std::array<output_piece, 2> pieces{
        {{clear_and_home.data(), clear_and_home.size()}, {text.data(), text.size()}}};
    return write_output(pieces);
}

void write_error_output(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n > 0) text.remove_prefix(static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) return;
    }
}

name_limit longest_name()
{
#ifdef PATH_MAX
    return {PATH_MAX, name_unit::byte};
#else
    return {4096, name_unit::byte};
#endif
}

std::size_t read_input(std::span<char> buffer)
{
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (is_would_block(errno) && wait_until_ready(STDIN_FILENO, POLLIN)) continue;
        return 0;
    }
}

}  // namespace zelbanik::console::system
