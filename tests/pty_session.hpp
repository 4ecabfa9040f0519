#pragma once

// Runs the built program the way a user does: on a pseudo-terminal, with
// typed answers and keys, or with answers on a pipe and no terminal at all.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>

namespace zelbanik::testing {

using namespace std::chrono_literals;

// A folder of its own for one test, removed afterwards.
class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    void write(std::string_view name, std::string_view bytes) const;
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;

private:
    std::filesystem::path path_;
};

// The program on a pseudo-terminal with echo and output processing off, so
// that what it writes arrives byte for byte.
class pty_session {
public:
    explicit pty_session(const std::filesystem::path& folder);
    ~pty_session();
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    void type(std::string_view keys);
    // Reads until the output so far ends with `suffix`.
    bool wait_for(std::string_view suffix, std::chrono::milliseconds timeout = 10s);
    // True when nothing is written for `quiet`.
    bool stays_quiet(std::chrono::milliseconds quiet = 300ms);
    const std::string& output() const { return output_; }
    // Everything written so far, then forgotten.
    std::string take_output();

    pid_t pid() const { return pid_; }
    termios terminal_settings() const;
    // Waits for the program to end or stop; returns the wait status.
    int wait_status(bool including_stops = false);

private:
    bool read_some(std::chrono::milliseconds timeout);

    int master_ = -1;
    int slave_ = -1;  // kept open to read the terminal's settings
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string output_;
};

struct piped_run {
    std::string output;
    std::string errors;
    int status = 0;
};

// Runs the program with `answers` on standard input, in a session of its
// own without a controlling terminal. `stdout_path` sends the output to a
// file (or device) instead of collecting it.
piped_run run_piped(const std::filesystem::path& folder, std::string_view answers,
                    const std::string& stdout_path = {});

}  // namespace zelbanik::testing
