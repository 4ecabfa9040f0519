#include "pty_session.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace zelbanik::testing {

namespace fs = std::filesystem;

namespace {

// The program under test: the one built beside the tests, unless
// ZELBANIK_PROGRAM names another (a wrapper that runs the Windows program
// under wine, say).
const char* program()
{
    const char* chosen = std::getenv("ZELBANIK_PROGRAM");
    return chosen != nullptr && *chosen != '\0' ? chosen : ZELBANIK_PROGRAM;
}

}  // namespace

scratch_folder::scratch_folder()
{
    std::string pattern = (fs::temp_directory_path() / "zelbanik-test-XXXXXX").string();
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

pty_session::pty_session(const fs::path& folder)
{
    const char* const path = program();
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
        termios t{};
        ::tcgetattr(STDIN_FILENO, &t);
        t.c_lflag &= static_cast<tcflag_t>(~ECHO);
        t.c_oflag &= static_cast<tcflag_t>(~OPOST);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execl(path, "zelbanik", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
}

pty_session::~pty_session()
{
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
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

bool pty_session::wait_for(std::string_view suffix, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!std::string_view(output_).ends_with(suffix)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !read_some(left)) return std::string_view(output_).ends_with(suffix);
    }
    return true;
}

bool pty_session::stays_quiet(std::chrono::milliseconds quiet)
{
    const std::size_t before = output_.size();
    read_some(quiet);
    return output_.size() == before;
}

std::string pty_session::take_output()
{
    std::string all;
    all.swap(output_);
    return all;
}

termios pty_session::terminal_settings() const
{
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

int pty_session::wait_status(bool including_stops)
{
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG | (including_stops ? WUNTRACED : 0));
        if (r == pid_) {
            if (WIFEXITED(status) || WIFSIGNALED(status)) reaped_ = true;
            return status;
        }
        read_some(10ms);  // keeps the terminal drained
    }
    throw std::runtime_error("the program did not end");
}

piped_run run_piped(const fs::path& folder, std::string_view answers, const std::string& stdout_path)
{
    const fs::path in_path = folder / ".answers";
    const fs::path out_path = stdout_path.empty() ? folder / ".output" : fs::path(stdout_path);
    const fs::path err_path = folder / ".errors";
    std::ofstream(in_path, std::ios::binary).write(answers.data(), static_cast<std::streamsize>(answers.size()));
    const char* const path = program();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();  // no controlling terminal: key waits return at once
        const int in = ::open(in_path.c_str(), O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execl(path, "zelbanik", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    piped_run run;
    ::waitpid(pid, &run.status, 0);
    const auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    };
    if (stdout_path.empty()) run.output = slurp(out_path);
    run.errors = slurp(err_path);
    fs::remove(in_path);
    fs::remove(err_path);
    if (stdout_path.empty()) fs::remove(out_path);
    return run;
}

}  // namespace zelbanik::testing
