/*
 * Runs the program under test as a child process and lets a test talk to it, either on a
 * pseudo-terminal or through pipes and files. A session forks in its constructor; the test then
 * types keys or sends answers, waits for some output or process state, and at last collects the
 * exit status. While waiting, the sessions keep reading what the program writes, so that it does
 * not stall on a full buffer. Descriptors are set to -1 once closed and ended children are marked
 * as reaped, which tells the destructors what is left to do. Small helpers compare bytes, make
 * scratch folders and look up process states.
 */
#include "pty_session.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zelbanik::testing {

namespace fs = std::filesystem;

// Goes byte by byte: common control characters get their short escape, other control bytes a hex
// code (0x07 becomes \x07), and bytes from 0x80 up pass unchanged.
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
                // Four characters and the terminating null are needed; the value goes through
                // unsigned char, so it has at most two hex digits.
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
    // Ends at the first differing byte, or at the length of the shorter text when that one is a
    // prefix of the other.
    std::size_t at = 0;
    while (at < common && expected[at] == actual[at]) ++at;
    // Some bytes before the difference, starting on a whole UTF-8 character.
    std::size_t from = at > 40 ? at - 40 : 0;
    while (from > 0 && (static_cast<unsigned char>(expected[from]) & 0xC0) == 0x80) --from;
    // Shows up to 40 bytes on each side of the difference. With a difference at byte 50 of plain
    // ASCII, the excerpt starts at byte 10 behind "...", has the marker before byte 50, and ends
    // in "..." if the text goes on past byte 90.
    const auto around = [&](std::string_view text) {
        // Since from is not past the end of the shorter text, only an empty text ends here.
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
    // mkdtemp replaces the six X's in place, so the string must be writable and holds the real
    // name afterwards.
    std::string pattern = ::testing::TempDir() + "zelbanik-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

scratch_folder::~scratch_folder()
{
    // With an error code, a failed removal is reported there and not thrown from the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void scratch_folder::write(std::string_view name, std::string_view bytes) const
{
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before a program is started on it.
    std::ofstream(path_ / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string scratch_folder::read(std::string_view name) const
{
    // A file that cannot be opened reads as empty text; exists tells a missing file from an empty
    // one.
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool scratch_folder::exists(std::string_view name) const { return fs::exists(path_ / name); }

bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Returns the state letter from /proc, such as 'S' for sleeping or 'Z' for ended but not yet
// reaped, and '\0' when there is no such process.
char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (name) state ...: the name may hold spaces and parentheses.
    const std::size_t close = line.rfind(')');
    // The last parenthesis ends the name, and the state stands two characters on: in "12 (a) b) S
    // 1" that gives 'S'.
    return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

// The generator's sequence is fixed by the C++ standard, so equal size and seed give equal bytes
// on every run.
std::string random_bytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

std::string hex_of(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // A plain char may be negative, and the shift below would then index outside the digits.
        // 0xAF gives 10 and 15, so "AF".
        const auto b = static_cast<unsigned char>(c);
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

// For a conversion stopped midway: something was written, but not all, and no byte was cut in
// half. For a 3-byte input, only 2 or 4 digits pass, and they must be those of its first 1 or 2
// bytes.
void expect_part_converted(const std::string& input, const std::string& converted)
{
    EXPECT_GT(converted.size(), 0U);
    EXPECT_LT(converted.size(), 2 * input.size());
    EXPECT_EQ(converted.size() % 2, 0U);
    EXPECT_TRUE(converted == hex_of(std::string_view(input).substr(0, converted.size() / 2)));
}

// The condition is tried before the clock, so it runs at least once even with a timeout of zero.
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
    // An empty variable counts as unset.
    return chosen != nullptr && *chosen != '\0' ? chosen : ZELBANIK_PROGRAM;
}();

// Runs in a forked child and does not return. Failures leave through _exit, which skips the exit
// handlers and stream buffers copied from the tests: 126 when the folder cannot be entered, 127
// when the program cannot be started.
[[noreturn]] void run_program(const fs::path& folder, const char* program = program_under_test)
{
    ::signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execl(program, "zelbanik", static_cast<char*>(nullptr));
    ::_exit(127);
}

// Reads a whole file from its start.
std::string slurp(int fd)
{
    std::string all;
    char buffer[65536];
    for (off_t at = 0;;) {
        // pread leaves the file offset alone. That offset is shared with the descriptor the
        // program inherited and stands where it stopped writing, so a plain read would begin
        // there.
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
    // The name is removed right after this, and the file lives on until its last descriptor is
    // closed, so nothing needs deleting later.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("mkostemp");
    ::unlink(pattern.c_str());
    return fd;
}

// Lets go of a pseudo-terminal's slave end (closes it, if still open) and
// reads its master into `into` until it hangs up. With no slave left open,
// the master reads what is buffered and then fails with EIO: that failure
// is the end of the output. A terminal that some other process still holds
// does not hang up: after 10 s, that is an error.
void read_master_to_hang_up(int master, int& slave, std::string& into)
{
    if (slave >= 0) ::close(slave);
    // The caller's own variable is reset, so its destructor does not close the same number again.
    slave = -1;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    char buffer[65536];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        // Waiting in steps of 100 ms lets the loop look at the deadline even when the terminal
        // stays silent.
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) return;
    }
    throw std::runtime_error("the terminal did not hang up");
}

}  // namespace

// Starts the program with a new terminal as its controlling terminal. Without job control the
// forked child becomes the program itself; with it, the child plays the shell and the program is a
// grandchild, so leader_ and program_ then differ.
pty_session::pty_session(const fs::path& folder, job_control jobs)
{
    leader_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (leader_ < 0) throw std::runtime_error("forkpty");
    if (leader_ == 0) {
        termios t{};
        ::tcgetattr(STDIN_FILENO, &t);
        // Without echo, typed keys do not come back mixed into the output; without output
        // processing, "\n" is not turned into "\r\n", so tests see the program's exact bytes.
        t.c_lflag &= static_cast<tcflag_t>(~ECHO);
        t.c_oflag &= static_cast<tcflag_t>(~OPOST);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
        if (jobs == job_control::none) run_program(folder);
        // What a shell does for a job: a process group of its own, made the
        // terminal's foreground group before the program starts.
        const pid_t job = ::fork();
        // Parent and child both call setpgid, so the group exists whichever runs first. A
        // background process calling tcsetpgrp would be stopped by SIGTTOU, hence it is ignored
        // for that call, then restored because an ignored signal stays ignored across exec.
        if (job == 0) {
            ::setpgid(0, 0);
            ::signal(SIGTTOU, SIG_IGN);
            ::tcsetpgrp(STDIN_FILENO, ::getpid());
            ::signal(SIGTTOU, SIG_DFL);
            run_program(folder);
        }
        ::setpgid(job, job);
        // The leader passes the job's result on as its own, the way shells do: an exit code
        // unchanged, a signal as 128 plus its number, so SIGKILL (9) becomes 137.
        int status = 0;
        while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    // The tests hold a slave end too. It lets them read the settings after the program has ended
    // and keeps the master from hanging up before read_to_hang_up. O_NOCTTY stops it from becoming
    // the tests' own controlling terminal.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    program_ = leader_;
    if (jobs == job_control::foreground_job) {
        // The job is known once it leads the terminal's foreground group.
        pid_t foreground = -1;
        const bool started = eventually([&] {
            // Until the job takes over, this is the leader's group. Afterwards it is the job's
            // process id, since the job leads a group of its own.
            foreground = ::tcgetpgrp(master_);
            return foreground > 0 && foreground != leader_;
        });
        if (!started) throw std::runtime_error("the job did not take the terminal");
        program_ = foreground;
    }
}

pty_session::~pty_session()
{
    // A reaped process id may already belong to another process, so signals go out only before
    // that. The job is killed separately because killing the leader does not reach it, while only
    // the leader is a child that can be waited for here.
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
        // A terminal may accept only part of the keys; the rest is sent in the next round.
        const ssize_t n = ::write(master_, keys.data(), keys.size());
        if (n <= 0) throw std::runtime_error("write to the terminal");
        keys.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Appends one read's worth to output_. False means that nothing was added, be it by timeout,
// hang-up or error; callers do not learn which.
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
    // poll also returns a positive count for a hang-up alone, so the POLLIN bit has to be looked
    // at.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// The text must stand at the very end of everything read so far, so a prompt followed by further
// output no longer matches.
bool pty_session::wait_for(std::string_view suffix, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!std::string_view(output_).ends_with(suffix)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The time left is worked out anew for each read, so many small pieces of output cannot
        // stretch the timeout. A hang-up makes read_some fail and ends the wait early.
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
    // Three signs must hold together: line mode and echo are off, the process sleeps, and no
    // output is left unread. Sleep alone could also be a wait for something else, or come before
    // the terminal is set up.
    return wait_until(
        [&] {
            return (terminal_settings().c_lflag & (ICANON | ECHO)) == 0 && process_state(program_) == 'S' &&
                   !output_pending();
        },
        timeout);
}

termios pty_session::terminal_settings() const
{
    // Once the slave is closed there is nothing to ask, so the settings saved just before closing
    // are given.
    if (slave_ < 0) return last_settings_;
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

void pty_session::read_to_hang_up()
{
    // A closed slave means this has been done, so a second call does nothing. The settings must be
    // saved first, as the next step closes the slave.
    if (slave_ < 0) return;
    last_settings_ = terminal_settings();
    read_master_to_hang_up(master_, slave_, output_);
}

void pty_session::set_terminal_settings(const termios& settings) { ::tcsetattr(slave_, TCSANOW, &settings); }

bool pty_session::has_ended() const
{
    if (reaped_) return true;
    // WNOWAIT leaves the ended process to be reaped by wait_status.
    siginfo_t info{};
    // With WNOHANG, waitid also succeeds when nothing has ended and leaves si_pid at zero, so the
    // process id must be compared too.
    return ::waitid(P_PID, static_cast<id_t>(leader_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == leader_;
}

// Returns the raw status, to be taken apart with WIFEXITED and its kin. For a foreground job it is
// the leader's status, where a signal shows as an exit code above 128.
int pty_session::wait_status(std::chrono::milliseconds timeout)
{
    int status = 0;
    const bool ended = wait_until([&] { return ::waitpid(leader_, &status, WNOHANG) == leader_; }, timeout);
    if (!ended) throw std::runtime_error("the program did not end");
    // Set before the terminal is read out: that step can throw, and the destructor must not signal
    // or wait for a process already reaped.
    reaped_ = true;
    read_to_hang_up();
    return status;
}

// Opens both ends without starting a program. Close-on-exec keeps them out of programs started
// later, where an inherited slave would prevent the hang-up.
terminal_pair::terminal_pair()
{
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    slave_path = ::ttyname(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
}

terminal_pair::~terminal_pair()
{
    if (slave >= 0) ::close(slave);
    ::close(master);
}

void terminal_pair::make_raw() const
{
    termios raw{};
    if (::tcgetattr(slave, &raw) != 0) throw std::runtime_error("tcgetattr");
    ::cfmakeraw(&raw);
    if (::tcsetattr(slave, TCSANOW, &raw) != 0) throw std::runtime_error("tcsetattr");
}

bool terminal_pair::has_data() const
{
    pollfd p{master, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// Closes the slave, so neither the settings nor the path of this end should be needed afterwards.
std::string terminal_pair::read_to_hang_up()
{
    std::string all;
    read_master_to_hang_up(master, slave, all);
    return all;
}

// Expects the terminal to take all keys in one write; a short write is an error here, unlike in
// pty_session::type, which carries on.
void terminal_pair::type(std::string_view keys) const
{
    if (::write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("write to the terminal");
}

namespace {

// Reads the present flags first so that the others survive. The flag belongs to the open file, so
// a descriptor duplicated or inherited from this one sees it too.
void set_non_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The descriptor becomes readable when the process ends, which lets pump wait for that in the same
// poll as the pipes.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Reads what the pipe has into `into`; closes it at its end.
void read_pipe(int& fd, std::string& into)
{
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    // Zero bytes means that all writers have closed. An interrupted or empty read leaves the
    // descriptor open for another round; other errors close it as the end does.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

piped_session::piped_session(const fs::path& folder, const piped_options& options) { start(folder, options); }

// An empty path keeps the default place for the output.
piped_session::piped_session(const fs::path& folder, const std::string& stdout_path)
{
    piped_options options;
    if (!stdout_path.empty()) {
        options.output = output_place::named_file;
        options.stdout_path = stdout_path;
    }
    start(folder, options);
}

// Prepares all descriptors, forks, sets up the child's session, streams, limits and user, and
// starts the program. Close-on-exec keeps the originals out of it, while dup2 makes copies without
// that flag as its standard streams.
void piped_session::start(const fs::path& folder, const piped_options& options)
{
    // An answer sent after the program has ended must not end the tests.
    ::signal(SIGPIPE, SIG_IGN);
    output_place_ = options.output;
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    // With a descriptor supplied by the caller no pipe is made, so answers_ stays -1 and there is
    // nothing to send through.
    if (options.input_fd < 0 && ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    int program_output = -1;
    switch (options.output) {
    // For a file, tests and program share one descriptor; for a pipe, each has its own end.
    case output_place::unnamed_file: program_output = output_ = anonymous_file(); break;
    case output_place::named_file:
        program_output = output_ = ::open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (output_ < 0) throw std::runtime_error("open " + options.stdout_path);
        break;
    case output_place::pipe:
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        output_ = out[0];
        program_output = out[1];
        // The reading end must not block pump. The two ends have separate flags, so the program's
        // end stays blocking unless the options say otherwise.
        set_non_blocking(output_);
        if (options.output_blocking == blocking::no) set_non_blocking(program_output);
        break;
    }
    // Errors go to a file, which, unlike a pipe, needs no reading while the program runs.
    errors_ = anonymous_file();
    if (options.input_blocking == blocking::no && in[0] >= 0) set_non_blocking(in[0]);
    const int program_input = options.input_fd >= 0 ? options.input_fd : in[0];
    const char* program = program_under_test;
    // For another user, a copy of the program where that user can reach it.
    const fs::path reachable_copy = folder / ".zelbanik-for-another-user";
    // The limit on processes does not bind root, so under root the child changes user. Failing to
    // copy is not an error yet: the child checks whether it can run the original or the copy.
    if (options.no_thread_to_spare && ::geteuid() == 0) {
        std::error_code failed;
        fs::copy_file(program_under_test, reachable_copy, fs::copy_options::overwrite_existing, failed);
        if (!failed)
            fs::permissions(reachable_copy,
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                fs::perms::group_read | fs::perms::others_read,
                            failed);
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        ::setsid();  // no controlling terminal unless one is given
        // Only a session leader without a terminal can take one, so this comes after setsid. The
        // terminal stays attached when the descriptor is closed.
        if (!options.controlling_terminal.empty()) {
            const int tty = ::open(options.controlling_terminal.c_str(), O_RDWR);
            if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(125);
            ::close(tty);
        }
        ::dup2(program_input, STDIN_FILENO);
        ::dup2(program_output, STDOUT_FILENO);
        ::dup2(errors_, STDERR_FILENO);
        // The limits are set in the child, so they bind the program and not the tests. Each failed
        // setup step has its own exit code, from 122 to 125.
        if (options.file_size_limit) {
            const rlimit limit{*options.file_size_limit, *options.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(124);
        }
        if (options.address_space_limit) {
            const rlimit limit{*options.address_space_limit, *options.address_space_limit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(124);
        }
        if (options.no_thread_to_spare) {
            // Groups go first and the user last, since giving up root also gives up the right to
            // change groups.
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(unprivileged_user) != 0 || ::setuid(unprivileged_user) != 0))
                ::_exit(123);
            // A build inside a folder closed to others, such as root's home,
            // is out of that user's reach: then a copy in the test's folder.
            if (::access(program_under_test, X_OK) != 0) {
                if (::access(reachable_copy.c_str(), X_OK) != 0) ::_exit(122);
                program = reachable_copy.c_str();
            }
            // Threads count towards this limit, and the program's first thread already fills it,
            // so starting another fails.
            const rlimit one{1, 1};
            if (::setrlimit(RLIMIT_NPROC, &one) != 0) ::_exit(124);
            // A leak check at the end would need a thread of its own.
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        }
        run_program(folder, program);
    }
    // The child has not been reaped, so its id is still its own even if it has already ended.
    pidfd_ = open_pidfd(pid_);
    if (pidfd_ < 0) throw std::runtime_error("pidfd_open");
    // Kept open for input_flags.
    input_read_end_ = in[0];
    answers_ = in[1];
    if (answers_ >= 0) set_non_blocking(answers_);
    // As long as the tests held a writing end themselves, the output pipe would not report its
    // end.
    if (out[1] >= 0) ::close(out[1]);
}

piped_session::~piped_session()
{
    // After finish pid_ is -1, so only a session left early is killed and reaped here.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (const int fd : {answers_, input_read_end_, output_, errors_, pidfd_})
        if (fd >= 0) ::close(fd);
}

// The loop behind all waiting in this class: it sends pending answers, collects piped output and
// notes the program's end until done() holds or time runs out. Conditions may therefore rely on
// pending_, output_text_ and ended_ being brought up to date between calls.
bool piped_session::pump(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Closing the pipe is what tells the program that its input is over, so it waits until the
        // last pending answer is written.
        if (answers_ >= 0 && pending_.empty() && close_input_when_sent_) {
            ::close(answers_);
            answers_ = -1;
        }
        if (done()) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return false;
        std::vector<pollfd> watched;
        // An idle pipe with room is always writable and would make poll return at once, so it is
        // watched only while something is pending.
        if (answers_ >= 0 && !pending_.empty()) watched.push_back({answers_, POLLOUT, 0});
        if (output_place_ == output_place::pipe && output_ >= 0) watched.push_back({output_, POLLIN, 0});
        // The descriptor stays readable after the end; watching it further would turn the loop
        // into a busy one.
        if (!ended_) watched.push_back({pidfd_, POLLIN, 0});
        // With nothing left to watch, no event can change the result, so the condition is asked a
        // last time.
        if (watched.empty()) return done();
        // A short round at most, so that a condition that no descriptor
        // shows (a sleeping process) is seen soon.
        const int r = ::poll(watched.data(), watched.size(), static_cast<int>(std::min<long>(left.count(), 5)));
        if (r < 0 && errno != EINTR) return done();
        for (const auto& p : watched) {
            if (p.revents == 0) continue;
            if (p.fd == answers_) {
                // A full pipe takes only a part. If 4 of 10 bytes go in, taken_ becomes 4 and the
                // next write starts at the fifth byte.
                const ssize_t n = ::write(answers_, pending_.data() + taken_, pending_.size() - taken_);
                if (n > 0) taken_ += static_cast<std::size_t>(n);
                // A program that has ended takes no more answers.
                if (taken_ == pending_.size() || (n < 0 && errno == EPIPE)) {
                    pending_.clear();
                    taken_ = 0;
                }
            } else if (p.fd == output_) {
                read_pipe(output_, output_text_);
            } else if (p.fd == pidfd_) {
                ended_ = true;
            }
        }
    }
}

// Returns once the pipe has taken the answers, which does not mean that the program has read them.
// What is left after a timeout stays pending and goes out in later waits.
void piped_session::send(std::string_view answers)
{
    pending_.append(answers);
    pump([&] { return pending_.empty() || ended_; }, 120s);
}

bool piped_session::waits_for_answers(std::chrono::milliseconds timeout)
{
    return pump(
        [&] {
            int unread = -1;
            // FIONREAD counts bytes in the pipe that the program has not read. Only when that is
            // zero can its sleep be a wait for more answers.
            return pending_.empty() && ::ioctl(answers_, FIONREAD, &unread) == 0 && unread == 0 &&
                   process_state(pid_) == 'S';
        },
        timeout);
}

bool piped_session::waits_or_ended(std::chrono::milliseconds timeout)
{
    return pump(
        [&] {
            const char state = process_state(pid_);
            // 'Z' covers the moment when the program has ended but its descriptor has not been
            // polled yet.
            return ended_ || state == 'S' || state == 'Z';
        },
        timeout);
}

bool piped_session::output_holds(std::string_view text, std::chrono::milliseconds timeout)
{
    // Searches everything collected since the start, so text that appeared before this call counts
    // too.
    return pump([&] { return output_text_.find(text) != std::string::npos; }, timeout);
}

bool piped_session::output_ends_with(std::string_view text, std::chrono::milliseconds timeout)
{
    return pump([&] { return std::string_view(output_text_).ends_with(text); }, timeout);
}

// With no reader left, the program's next write to the pipe fails or raises SIGPIPE. For output to
// a file this does nothing.
void piped_session::close_output()
{
    if (output_place_ != output_place::pipe || output_ < 0) return;
    ::close(output_);
    output_ = -1;
}

// The program's standard input shares these flags, so a change it makes to them, such as
// O_NONBLOCK, shows here.
int piped_session::input_flags() const { return ::fcntl(input_read_end_, F_GETFL); }

// Ends the input, waits for the program, reaps it and gathers its results. It can be called once,
// as the process id is given up.
piped_run piped_session::finish(std::chrono::milliseconds timeout)
{
    close_input_when_sent_ = true;
    const bool output_read = output_place_ != output_place::pipe;
    // A pipe may still hold output after the program has ended, so its end is awaited as well.
    // Files can be read afterwards.
    pump([&] { return ended_ && (output_read || output_ < 0); }, timeout);
    piped_run run;
    // A program still running at the timeout is killed, as the wait below has no limit; the flag
    // tells this from a death by some other signal.
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        run.killed = true;
    }
    rusage usage{};
    // wait4 also reports the resources used by this one child; on Linux ru_maxrss is in KiB.
    while (::wait4(pid_, &run.status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.peak_memory_kib = usage.ru_maxrss;
    pid_ = -1;
    // Output to a named file is not copied into the result; the test reads that file itself.
    if (output_place_ == output_place::unnamed_file) run.output = slurp(output_);
    else if (output_place_ == output_place::pipe) run.output = output_text_;
    run.errors = slurp(errors_);
    return run;
}

// The whole exchange in one call: finish closes the input behind the answers, so the program sees
// its end after the last one.
piped_run run_piped(const fs::path& folder, std::string_view answers, const std::string& stdout_path)
{
    piped_session program(folder, stdout_path);
    program.send(answers);
    return program.finish();
}

}  // namespace zelbanik::testing
