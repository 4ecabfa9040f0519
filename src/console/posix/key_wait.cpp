// The key wait on POSIX terminals: one key from /dev/tty, without echo, with
// the terminal's settings restored on every way out, signals included.

#include "console/key_bytes.hpp"
#include "console/system.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <vector>

namespace zelbanik::console::system {

namespace {

// What the handlers may touch: the terminal to restore and how, and a pipe
// that wakes the wait (the self-pipe trick: a signal that comes between a
// check and the poll still leaves a byte to be seen).
volatile std::sig_atomic_t pending_signal = 0;
volatile std::sig_atomic_t raw_terminal_fd = -1;
termios saved_settings{};
std::array<int, 2> wake_pipe{-1, -1};

void restore_terminal_now()
{
    const int fd = raw_terminal_fd;
    if (fd >= 0) ::tcsetattr(fd, TCSANOW, &saved_settings);
}

extern "C" void record_signal(int signal_number)
{
    const int saved_errno = errno;
    pending_signal = signal_number;
    if (wake_pipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto ignored = ::write(wake_pipe[1], &byte, 1);
    }
    errno = saved_errno;
}

// A fault ends the program at once: the terminal is put back first, then
// the signal is raised again with its default action.
extern "C" void restore_and_fall(int signal_number)
{
    restore_terminal_now();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

constexpr std::array crash_signals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Every other signal whose default action ends or stops the program.
std::vector<int> ending_signals()
{
    std::vector<int> signals{
        SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
        SIGVTALRM, SIGPROF, SIGXCPU, SIGTSTP, SIGTTIN, SIGTTOU,
#ifdef SIGPOLL
        SIGPOLL,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
    };
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
#endif
    return signals;
}

bool make_wake_pipe()
{
    if (wake_pipe[0] >= 0) return true;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    for (int fd : fds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    wake_pipe = {fds[0], fds[1]};
    return true;
}

void drain_wake_pipe()
{
    char bytes[64];
    while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

// While it lives, signals that would end or stop the program only record
// themselves, and faults restore the terminal before they end it. Signals
// the program was started with ignored stay ignored.
class signal_watch {
public:
    signal_watch()
    {
        pending_signal = 0;
        drain_wake_pipe();
        watch(ending_signals(), record_signal);
        watch({crash_signals.begin(), crash_signals.end()}, restore_and_fall);
    }
    ~signal_watch()
    {
        for (const auto& [number, action] : previous_) ::sigaction(number, &action, nullptr);
    }
    signal_watch(const signal_watch&) = delete;
    signal_watch& operator=(const signal_watch&) = delete;

private:
    void watch(const std::vector<int>& signals, void (*handler)(int))
    {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the wait must wake up
        for (int s : signals) {
            struct sigaction old {};
            if (::sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
            ::sigaction(s, &action, nullptr);
            previous_.push_back({s, old});
        }
    }

    std::vector<std::pair<int, struct sigaction>> previous_;
};

// Echo, line mode and flow control off for the life of the guard; the
// signal keys keep their meaning. TCSANOW: what the user typed ahead must
// survive the change.
class raw_mode {
public:
    explicit raw_mode(int fd)
    {
        if (::tcgetattr(fd, &saved_settings) != 0) return;
        termios raw = saved_settings;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        raw_terminal_fd = fd;
        if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
            raw_terminal_fd = -1;
            return;
        }
        active_ = true;
    }
    ~raw_mode()
    {
        restore_terminal_now();
        raw_terminal_fd = -1;
    }
    raw_mode(const raw_mode&) = delete;
    raw_mode& operator=(const raw_mode&) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
};

enum class wait_outcome { ready, timed_out, interrupted, failed };

wait_outcome wait_readable(int fd, std::chrono::milliseconds timeout)
{
    const int timeout_ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
    for (;;) {
        if (pending_signal != 0) return wait_outcome::interrupted;
        std::array<pollfd, 2> watched{{{fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}}};
        const int r = ::poll(watched.data(), watched.size(), timeout_ms);
        if (pending_signal != 0) return wait_outcome::interrupted;
        if (r > 0 && (watched[0].revents & POLLIN)) return wait_outcome::ready;
        if (r > 0 && (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL))) return wait_outcome::failed;
        if (r == 0) return wait_outcome::timed_out;
        if (r < 0 && errno != EINTR) return wait_outcome::failed;
    }
}

using text_keeper = std::function<void(std::string_view)>;

enum class typed_end { none, typed };

// Hands on what `fd` has readable at once; tells whether it read the end
// of input. In line mode the terminal holds back a line until its end is
// typed, and each read takes at most one line; once line mode is off, an
// unfinished line is readable too. Nothing here blocks.
typed_end take_readable(int fd, const text_keeper& keep)
{
    std::array<char, 4096> text{};
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return typed_end::none;
        const ssize_t n = ::read(fd, text.data(), text.size());
        if (n == 0) return typed_end::typed;
        if (n < 0) return typed_end::none;
        keep({text.data(), static_cast<std::size_t>(n)});
    }
}

// Reads one whole key. What was typed in line mode before the wait, and so
// echoed as text, goes to `keep_typed_ahead` first, when it is given: it
// is the start of the next answer, and the key is one pressed after it.
// Returns the signal that interrupted the wait, or 0.
int read_one_key(int fd, const text_keeper* keep_typed_ahead)
{
    signal_watch signals;
    const raw_mode raw(fd);
    if (!raw.active()) return 0;
    if (keep_typed_ahead != nullptr) take_readable(fd, *keep_typed_ahead);
    std::array<std::uint8_t, longest_key> key{};
    std::size_t length = 0;
    constexpr std::chrono::milliseconds forever{-1};
    for (;;) {
        const wait_outcome w = wait_readable(fd, length == 0 ? forever : key_continuation_wait);
        if (w == wait_outcome::timed_out) break;  // the key is whole as it is
        if (w != wait_outcome::ready) break;
        const ssize_t n = ::read(fd, &key[length], 1);
        if (n == 1) ++length;
        else if (!(n < 0 && errno == EINTR)) break;
        if (key_state({key.data(), length}, std::chrono::milliseconds{0}) == key_completeness::whole) break;
    }
    return pending_signal;
}

// Whether standard input is the keyboard the wait reads, that is the
// program's controlling terminal. (/dev/tty itself cannot be compared by
// device number: it is a device of its own that stands for that terminal.)
bool input_is_keyboard() { return ::isatty(STDIN_FILENO) == 1 && ::tcgetsid(STDIN_FILENO) == ::getsid(0); }

// Every complete line already in the terminal's queue goes to the answers,
// so that the wait takes only a key pressed after it began. Tells whether
// the end of input was typed among them.
typed_end keep_lines_typed_ahead(const text_keeper& keep)
{
    const typed_end end = take_readable(STDIN_FILENO, keep);
    if (end == typed_end::typed) keep({});  // the end of input, typed ahead: it is an answer too
    return end;
}

}  // namespace

void wait_for_key(const std::function<void(std::string_view)>& keep_typed_ahead)
{
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    if (!make_wake_pipe()) {
        ::close(fd);
        return;
    }
    // Text typed after an end of input is never read as answers; it is
    // still no key pressed during the wait.
    const text_keeper dropped = [](std::string_view) {};
    const text_keeper* keep = nullptr;
    if (input_is_keyboard())
        keep = keep_lines_typed_ahead(keep_typed_ahead) == typed_end::typed ? &dropped : &keep_typed_ahead;
    // A signal gets its usual effect once the terminal is restored; if the
    // program goes on (a resume after a stop, an ignored signal), it waits
    // again with the settings taken afresh, and what was typed in line mode
    // meanwhile is typed ahead as well.
    while (const int signal_number = read_one_key(fd, keep)) ::raise(signal_number);
    ::close(fd);
}

}  // namespace zelbanik::console::system
