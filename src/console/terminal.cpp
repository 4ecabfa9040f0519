#include "console/terminal.hpp"

#include "console/key.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

namespace zelbanik::console {

namespace {

constexpr std::string_view clear_and_home = "\x1b[H\x1b[2J";
constexpr std::size_t flush_threshold = 64 * 1024;
constexpr std::size_t chunk_size = 4 * 1024;
constexpr std::size_t chunk_count = 64;
constexpr std::size_t max_pieces = 1024;  // IOV_MAX on Linux

[[noreturn]] void console_failed(int error_number)
{
    const std::string message = std::string("zelbanik: Napaka: na konzolo ni mogoče pisati: ") +
                                std::strerror(error_number) + "\n";
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, message.data(), message.size());
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

screen::screen() : terminal_(::isatty(STDOUT_FILENO) == 1)
{
    // A closed pipe becomes a write error with a message, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
}

screen::~screen() { flush(); }

void screen::write_out(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
        } else if (n == 0) {
            console_failed(EIO);
        } else if (errno != EINTR) {
            console_failed(errno);
        }
    }
}

void screen::append(std::string_view text)
{
    // Pieces waiting to be written point into buffer_: they go first.
    if (!pieces_.empty()) flush();
    buffer_.append(text);
    if (buffer_.size() >= flush_threshold) flush();
}

void screen::write(std::string_view text)
{
    if (terminal_) write_out(text.data(), text.size());
    else append(text);
}

void screen::new_screen(std::string_view text)
{
    if (!terminal_) {
        append(text);
        return;
    }
    std::string whole;
    whole.reserve(clear_and_home.size() + text.size());
    whole.append(clear_and_home).append(text);
    write_out(whole.data(), whole.size());
}

void screen::repeat(std::string_view line, std::uint64_t times)
{
    if (line.empty() || times == 0) return;
    if (terminal_) {
        for (; times > 0; --times) write_out(line.data(), line.size());
        return;
    }
    const std::size_t per_chunk = std::max<std::size_t>(1, chunk_size / line.size());
    if (times <= per_chunk && pieces_.empty()) {
        for (; times > 0; --times) buffer_.append(line);
        if (buffer_.size() >= flush_threshold) flush();
        return;
    }
    // A long run is written as a chunk holding the line many times over,
    // named again and again in one writev: its cost does not grow with its
    // length. Runs of several lines wait for one writev together, each in a
    // chunk of its own.
    if (chunks_.empty()) chunks_.resize(chunk_count);
    if (next_chunk_ == chunks_.size() || pieces_.size() + 2 > max_pieces) flush();
    if (pieces_.empty()) next_chunk_ = 0;
    if (pieces_.empty() && !buffer_.empty()) pieces_.push_back({buffer_.data(), buffer_.size()});
    std::string& chunk = chunks_[next_chunk_++];
    chunk.assign(line);
    const std::size_t chunk_bytes = per_chunk * line.size();
    while (chunk.size() < chunk_bytes) chunk.append(chunk, 0, std::min(chunk.size(), chunk_bytes - chunk.size()));
    while (times > 0) {
        if (pieces_.size() == max_pieces) flush_pieces();
        const std::uint64_t k = std::min<std::uint64_t>(times, per_chunk);
        pieces_.push_back({chunk.data(), static_cast<std::size_t>(k) * line.size()});
        times -= k;
    }
}

void screen::flush_pieces()
{
    write_out(pieces_);
    pieces_.clear();
    buffer_.clear();
}

void screen::write_out(std::vector<iovec>& pieces)
{
    iovec* next = pieces.data();
    std::size_t left = pieces.size();
    while (left > 0) {
        const ssize_t n = ::writev(STDOUT_FILENO, next, static_cast<int>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            console_failed(errno);
        }
        if (n == 0) console_failed(EIO);
        auto written = static_cast<std::size_t>(n);
        while (left > 0 && written >= next->iov_len) {
            written -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + written;
            next->iov_len -= written;
        }
    }
}

void screen::flush()
{
    if (!pieces_.empty()) {
        flush_pieces();
        return;
    }
    if (buffer_.empty()) return;
    write_out(buffer_.data(), buffer_.size());
    buffer_.clear();
}

bool answers::fill()
{
    out_.flush();
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer_, sizeof buffer_);
        if (n > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0 || errno != EINTR) return false;
    }
}

std::optional<std::string> answers::read_token()
{
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    for (;;) {
        while (begin_ < end_ && is_space(buffer_[begin_])) ++begin_;
        if (begin_ < end_) break;
        if (!fill()) return std::nullopt;
    }
    std::string token;
    for (;;) {
        const std::size_t start = begin_;
        while (begin_ < end_ && !is_space(buffer_[begin_])) ++begin_;
        token.append(buffer_ + start, begin_ - start);
        if (begin_ < end_ || !fill()) return token;
    }
}

namespace {

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void record_signal(int signal_number) { pending_signal = signal_number; }

constexpr std::array<int, 5> watched_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
constexpr int continuation_wait_ms = 50;
constexpr std::size_t longest_key = 16;

// While it lives, the watched signals only record themselves, and they are
// blocked except inside the waits of ppoll, so none is missed between a
// check and a wait.
class signal_recorder {
public:
    signal_recorder()
    {
        pending_signal = 0;
        sigset_t block;
        sigemptyset(&block);
        for (int s : watched_signals) sigaddset(&block, s);
        sigprocmask(SIG_BLOCK, &block, &old_mask_);
        struct sigaction action {};
        action.sa_handler = record_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the wait must wake up
        for (std::size_t i = 0; i < watched_signals.size(); ++i)
            sigaction(watched_signals[i], &action, &old_actions_[i]);
        wait_mask_ = old_mask_;
        for (int s : watched_signals) sigdelset(&wait_mask_, s);
    }
    ~signal_recorder()
    {
        for (std::size_t i = 0; i < watched_signals.size(); ++i)
            sigaction(watched_signals[i], &old_actions_[i], nullptr);
        sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    signal_recorder(const signal_recorder&) = delete;
    signal_recorder& operator=(const signal_recorder&) = delete;

    const sigset_t* wait_mask() const { return &wait_mask_; }

private:
    sigset_t old_mask_{};
    sigset_t wait_mask_{};
    std::array<struct sigaction, watched_signals.size()> old_actions_{};
};

enum class wait_outcome { ready, timed_out, interrupted, failed };

wait_outcome wait_readable(int fd, const signal_recorder& signals, const timespec* timeout)
{
    for (;;) {
        if (pending_signal != 0) return wait_outcome::interrupted;
        pollfd p{fd, POLLIN, 0};
        const int r = ::ppoll(&p, 1, timeout, signals.wait_mask());
        if (r > 0) return (p.revents & POLLIN) ? wait_outcome::ready : wait_outcome::failed;
        if (r == 0) return wait_outcome::timed_out;
        if (errno != EINTR) return wait_outcome::failed;
    }
}

// Reads one whole key with echo and line mode off. Returns the signal that
// interrupted the wait, or 0.
int read_one_key(int fd)
{
    signal_recorder signals;
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) return 0;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW: what the user typed ahead must survive the change.
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) return 0;

    std::array<std::uint8_t, longest_key> key{};
    std::size_t length = 0;
    const timespec continuation{0, continuation_wait_ms * 1'000'000L};
    while (length < key.size()) {
        const wait_outcome w = wait_readable(fd, signals, length == 0 ? nullptr : &continuation);
        if (w != wait_outcome::ready) break;
        const ssize_t n = ::read(fd, &key[length], 1);
        if (n <= 0 && !(n < 0 && errno == EINTR)) break;
        if (n == 1) ++length;
        if (length > 0 && key_state({key.data(), length}) == key_progress::complete) break;
    }
    ::tcsetattr(fd, TCSANOW, &saved);
    return pending_signal;
}

}  // namespace

void wait_for_key(screen& out)
{
    out.flush();
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    // A signal gets its usual effect once the terminal is restored; if the
    // program goes on (a resume after a stop, an ignored signal), it waits
    // again with the settings taken afresh.
    while (const int signal_number = read_one_key(fd)) ::raise(signal_number);
    ::close(fd);
}

}  // namespace zelbanik::console
