#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zelbanik::testing {

namespace fs = std::filesystem;

std::string printable(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n': shown += "\\n"; break;
        case '\r': shown += "\\r"; break;
        case '\t': shown += "\\t"; break;
        case '\x1b': shown += "\\e"; break;
        case '\\': shown += "\\\\"; break;
        case '"': shown += "\\\""; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char code[8];
                std::snprintf(code, sizeof code, "\\x%02X", byte);
                shown += code;
            } else {
                shown += c;  // UTF-8 stays readable
            }
        }
    }
    return shown;
}

::testing::AssertionResult same_bytes(const char* expected_expression, const char* actual_expression,
                                      std::string_view expected, std::string_view actual)
{
    if (expected == actual) return ::testing::AssertionSuccess();
    const std::size_t common = std::min(expected.size(), actual.size());
    std::size_t at = 0;
    while (at < common && expected[at] == actual[at]) ++at;
    // Some bytes before the difference, starting on a whole UTF-8 character.
    std::size_t from = at > 40 ? at - 40 : 0;
    while (from > 0 && (static_cast<unsigned char>(expected[from]) & 0xC0) == 0x80) --from;
    const auto around = [&](std::string_view text) {
        if (from >= text.size()) return std::string("<end>");
        std::string shown = (from > 0 ? "..." : "") + printable(text.substr(from, at - from)) + "[>>]" +
                            printable(text.substr(std::min(at, text.size()), 40));
        if (at + 40 < text.size()) shown += "...";
        if (at >= text.size()) shown += "<end>";
        return shown;
    };
    return ::testing::AssertionFailure() << actual_expression << " differs from " << expected_expression
                                         << " first at byte " << at << " ([>>] marks it); expected " << expected.size()
                                         << " bytes, got " << actual.size() << "\n  expected: \"" << around(expected)
                                         << "\"\n  actual:   \"" << around(actual) << "\"";
}

scratch_folder::scratch_folder()
{
    std::string pattern = ::testing::TempDir() + "zelbanik-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

scratch_folder::~scratch_folder()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void scratch_folder::write(std::string_view name, std::string_view bytes) const
{
    std::ofstream(path_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string scratch_folder::read(std::string_view name) const
{
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool scratch_folder::exists(std::string_view name) const { return fs::exists(path_ / name); }

bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (name) state ...: the name may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

namespace {

// The program under test: the one built beside the tests, unless
// ZELBANIK_PROGRAM names another (a wrapper that runs the Windows program
// under wine, say). Read before any test forks.
const char* const program_under_test = [] {
    const char* chosen = std::getenv("ZELBANIK_PROGRAM");
    return chosen != nullptr && *chosen != '\0' ? chosen : ZELBANIK_PROGRAM;
}();

[[noreturn]] void run_program(const fs::path& folder)
{
    ::signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execl(program_under_test, "zelbanik", static_cast<char*>(nullptr));
    ::_exit(127);
}

// Reads a whole file from its start.
std::string slurp(int fd)
{
    std::string all;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) return all;
        all.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

// A file with no name, for what the program writes.
int anonymous_file()
{
    std::string pattern = ::testing::TempDir() + "zelbanik-output-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("mkostemp");
    ::unlink(pattern.c_str());
    return fd;
}

}  // namespace

pty_session::pty_session(const fs::path& folder, job_control jobs)
{
    leader_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (leader_ < 0) throw std::runtime_error("forkpty");
    if (leader_ == 0) {
        termios t{};
        ::tcgetattr(STDIN_FILENO, &t);
        t.c_lflag &= static_cast<tcflag_t>(~ECHO);
        t.c_oflag &= static_cast<tcflag_t>(~OPOST);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
        if (jobs == job_control::none) run_program(folder);
        // What a shell does for a job: a process group of its own, made the
        // terminal's foreground group before the program starts.
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(STDIN_FILENO, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
            run_program(folder);
        }
        ::setpgid(job, job);
        int status = 0;
        while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    program_ = leader_;
    if (jobs == job_control::foreground_job) {
        // The job is known once it leads the terminal's foreground group.
        pid_t foreground = -1;
        const bool started = eventually([&] {
            foreground = ::tcgetpgrp(master_);
            return foreground > 0 && foreground != leader_;
        });
        if (!started) throw std::runtime_error("the job did not take the terminal");
        program_ = foreground;
    }
}

pty_session::~pty_session()
{
    if (!reaped_) {
        if (program_ != leader_) ::kill(program_, SIGKILL);
        ::kill(leader_, SIGKILL);
        ::waitpid(leader_, nullptr, 0);
    }
    if (slave_ >= 0) ::close(slave_);
    ::close(master_);
}

void pty_session::type(std::string_view keys)
{
    while (!keys.empty()) {
        const ssize_t n = ::write(master_, keys.data(), keys.size());
        if (n <= 0) throw std::runtime_error("write to the terminal");
        keys.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool pty_session::read_some(std::chrono::milliseconds timeout)
{
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool pty_session::output_pending() const
{
    pollfd p{master_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void pty_session::read_pending()
{
    while (output_pending() && read_some(0ms)) {
    }
}

bool pty_session::wait_for(std::string_view suffix, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!std::string_view(output_).ends_with(suffix)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !read_some(left)) return std::string_view(output_).ends_with(suffix);
    }
    return true;
}

bool pty_session::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        read_some(1ms);  // keeps the terminal drained while it waits
    }
    return true;
}

bool pty_session::waits_for_key(std::chrono::milliseconds timeout)
{
    return wait_until(
        [&] {
            return (terminal_settings().c_lflag & (ICANON | ECHO)) == 0 && process_state(program_) == 'S' &&
                   !output_pending();
        },
        timeout);
}

termios pty_session::terminal_settings() const
{
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

void pty_session::set_terminal_settings(const termios& settings) { ::tcsetattr(slave_, TCSANOW, &settings); }

int pty_session::wait_status()
{
    int status = 0;
    const bool ended = wait_until([&] { return ::waitpid(leader_, &status, WNOHANG) == leader_; });
    if (!ended) throw std::runtime_error("the program did not end");
    reaped_ = true;
    return status;
}

piped_session::piped_session(const fs::path& folder, const std::string& stdout_path)
{
    // An answer sent after the program has ended must not end the tests.
    ::signal(SIGPIPE, SIG_IGN);
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    answers_ = pipe_ends[1];
    output_ = stdout_path.empty() ? anonymous_file() : ::open(stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
    errors_ = anonymous_file();
    if (output_ < 0) throw std::runtime_error("open " + stdout_path);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        ::setsid();  // no controlling terminal: key waits return at once
        ::dup2(pipe_ends[0], STDIN_FILENO);
        ::dup2(output_, STDOUT_FILENO);
        ::dup2(errors_, STDERR_FILENO);
        run_program(folder);
    }
    ::close(pipe_ends[0]);
}

piped_session::~piped_session()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {answers_, output_, errors_})
        if (fd >= 0) ::close(fd);
}

void piped_session::send(std::string_view answers)
{
    while (!answers.empty()) {
        const ssize_t n = ::write(answers_, answers.data(), answers.size());
        if (n < 0 && errno == EINTR) continue;
        // A program that has ended takes no more answers.
        if (n <= 0) return;
        answers.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool piped_session::waits_for_answers(std::chrono::milliseconds timeout)
{
    return eventually(
        [&] {
            int unread = -1;
            return ::ioctl(answers_, FIONREAD, &unread) == 0 && unread == 0 && process_state(pid_) == 'S';
        },
        timeout);
}

piped_run piped_session::finish()
{
    ::close(answers_);
    answers_ = -1;
    piped_run run;
    rusage usage{};
    while (::wait4(pid_, &run.status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.peak_memory_kib = usage.ru_maxrss;
    pid_ = -1;
    run.output = slurp(output_);
    run.errors = slurp(errors_);
    return run;
}

piped_run run_piped(const fs::path& folder, std::string_view answers, const std::string& stdout_path)
{
    piped_session program(folder, stdout_path);
    program.send(answers);
    return program.finish();
}

}  // namespace zelbanik::testing
