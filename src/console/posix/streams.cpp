// Standard input, output and error on POSIX systems.

#include "console/posix/errors.hpp"
#include "console/posix/interruptions.hpp"
#include "console/system.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstddef>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace zelbanik::console::system {

namespace {

constexpr std::string_view clear_and_home = "\x1b[H\x1b[2J";

using clock = std::chrono::steady_clock;

// When a write must give up: never, or at a time.
struct write_limit {
    std::optional<clock::time_point> deadline;
    bool passed() const { return deadline && clock::now() >= *deadline; }
    int poll_timeout() const
    {
        if (!deadline) return -1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
};

// Waits until `fd` can be read or written again after EAGAIN: a descriptor
// that another program made non-blocking is shared, so its flag stays.
// Gives up on a request to stop during a conversion, and at the limit.
bool wait_until_ready(int fd, short events, const write_limit& limit = {})
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int r = ::poll(&p, 1, limit.poll_timeout());
        if (r > 0) return true;
        if (r == 0 || errno != EINTR || posix::stop_requested_while_watched()) return false;
    }
}

extern "C" void note_tick(int) {}

// For its life, a timer breaks off a blocked write every tick (SIGALRM,
// whose handler does nothing, without SA_RESTART), so that the writing can
// look at the clock: a signal that comes just before a write blocks is
// followed by another.
class write_ticks {
public:
    write_ticks()
    {
        struct sigaction action {};
        action.sa_handler = note_tick;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        active_ = ::sigaction(SIGALRM, &action, &previous_) == 0;
        if (!active_) return;
        // A mask inherited from whoever started the program must not keep
        // the ticks out.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        ::pthread_sigmask(SIG_UNBLOCK, &alarm, &previous_mask_);
        constexpr timeval tick{0, 50'000};
        const itimerval timer{tick, tick};
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~write_ticks()
    {
        if (!active_) return;
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
        ::sigaction(SIGALRM, &previous_, nullptr);
    }
    write_ticks(const write_ticks&) = delete;
    write_ticks& operator=(const write_ticks&) = delete;

private:
    struct sigaction previous_ {};
    sigset_t previous_mask_{};
    bool active_ = false;
};

bool is_would_block(int error_number) { return error_number == EAGAIN || error_number == EWOULDBLOCK; }

}  // namespace

void prepare_console()
{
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

namespace {

file_error write_pieces(std::span<const output_piece> pieces, const write_limit& limit)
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
        if (posix::stop_requested_while_watched() || limit.passed()) return {file_problem::given_up, {}};
        const ssize_t n = ::writev(STDOUT_FILENO, next, static_cast<int>(std::min(left, most)));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (is_would_block(errno) && wait_until_ready(STDOUT_FILENO, POLLOUT, limit)) continue;
            if (posix::stop_requested_while_watched() || limit.passed()) return {file_problem::given_up, {}};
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

}  // namespace

file_error write_output(std::span<const output_piece> pieces) { return write_pieces(pieces, {}); }

file_error write_output_within(std::span<const output_piece> pieces, std::chrono::milliseconds most)
{
    const write_ticks ticks;
    return write_pieces(pieces, {clock::now() + most});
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
