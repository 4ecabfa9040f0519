#pragma once

// Runs the built program the way a user does: on a pseudo-terminal, with
// typed answers and keys, or with answers on a pipe and no terminal at all.
// Every wait here watches for a state of the program (a terminal mode, a
// sleeping process, an empty pipe, a line of output) with a generous bound;
// none decides anything by waiting a fixed time.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zelbanik::testing {

using namespace std::chrono_literals;

// Compares two byte strings and, when they differ, reports the first
// difference: its index, the lengths, and the bytes around it on both sides
// with control characters escaped. For EXPECT_PRED_FORMAT2.
::testing::AssertionResult same_bytes(const char* expected_expression, const char* actual_expression,
                                      std::string_view expected, std::string_view actual);

// `text` with control characters and quotes escaped, as C writes them.
std::string printable(std::string_view text);

// A folder of its own for one test, under GoogleTest's temporary folder,
// with a name that no other run shares; removed afterwards.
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

// A wait status of a program that ended by exiting with status 0.
bool exited_cleanly(int status);

// The state letter of a process as /proc shows it: 'S' while it sleeps in
// a wait, 'T' while it is stopped; 0 when it is gone.
char process_state(pid_t pid);

// `size` bytes drawn from a Mersenne Twister seeded with `seed`: the same
// bytes on every run.
std::string random_bytes(std::size_t size, unsigned seed = 10);

// `bytes` as the program writes them in hexadecimal: two upper-case digits
// a byte.
std::string hex_of(std::string_view bytes);

// An output cut short by a stop: some of the input's digits, whole groups
// only, exactly as they begin.
void expect_part_converted(const std::string& input, const std::string& converted);

// Calls `condition` until it holds or `timeout` has passed.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

// How the program's process group stands on the terminal.
enum class job_control {
    // The program leads the terminal's session: its process group is
    // orphaned, so a stop signal cannot stop it.
    none,
    // As under a shell: the program runs as the foreground job of a session
    // led by a waiting parent, so a stop signal stops it.
    foreground_job,
};

// The program on a pseudo-terminal with echo and output processing off, so
// that what it writes arrives byte for byte.
class pty_session {
public:
    explicit pty_session(const std::filesystem::path& folder, job_control jobs = job_control::none);
    ~pty_session();
    pty_session(const pty_session&) = delete;
    pty_session& operator=(const pty_session&) = delete;

    void type(std::string_view keys);
    // Reads until the output so far ends with `suffix`.
    bool wait_for(std::string_view suffix, std::chrono::milliseconds timeout = 10s);
    // Reads what the program writes until `condition` holds.
    bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);
    // True once the program waits for a key: the terminal has echo and line
    // mode off, the program sleeps, and all it has written has been read.
    bool waits_for_key(std::chrono::milliseconds timeout = 10s);
    const std::string& output() const { return output_; }

    // The program itself (under foreground_job, not its session's leader).
    pid_t pid() const { return program_; }
    termios terminal_settings() const;
    void set_terminal_settings(const termios& settings);
    // True once the terminal's session leader (the program itself, unless
    // under foreground_job) has ended; it is left to wait_status to reap.
    bool has_ended() const;
    // Waits, reading what the program writes, for the program to end
    // within `timeout`, then reads all it wrote, to the terminal's
    // hang-up; returns its wait status (under foreground_job, the leader
    // ends with the program's exit status, or 128 plus the signal that
    // ended it).
    int wait_status(std::chrono::milliseconds timeout = 10s);

private:
    bool read_some(std::chrono::milliseconds timeout);
    // Once nothing else holds the terminal: lets go of it and reads until
    // it hangs up, so that every byte written before is read.
    void read_to_hang_up();
    bool output_pending() const;

    int master_ = -1;
    int slave_ = -1;  // kept open to read the terminal's settings
    termios last_settings_{};  // as they were when the slave was let go
    pid_t leader_ = -1;
    pid_t program_ = -1;
    bool reaped_ = false;
    std::string output_;
};

// A pseudo-terminal the test holds both ends of: to be the program's
// controlling terminal, its standard input, or a file it writes.
struct terminal_pair {
    int master = -1;
    int slave = -1;
    std::string slave_path;

    terminal_pair();
    ~terminal_pair();
    terminal_pair(const terminal_pair&) = delete;
    terminal_pair& operator=(const terminal_pair&) = delete;
    void type(std::string_view keys) const;
    // Bytes pass unchanged: as a file to write, it keeps what it is given.
    void make_raw() const;
    // Something written to the slave waits to be read.
    bool has_data() const;
    // All that was written to the slave, once nobody else holds it: the
    // test lets go of it, and the master reads to the hang-up (throws if
    // that does not come within 10 s).
    std::string read_to_hang_up();
};

struct piped_run {
    std::string output;  // empty when standard output went to a named file
    std::string errors;
    int status = 0;
    long peak_memory_kib = 0;  // the most memory the program held at once
    // The program did not end within the bound and was killed.
    bool killed = false;
};

// Where a piped session's standard output goes.
enum class output_place {
    unnamed_file,  // read once the program has ended
    named_file,  // piped_options::stdout_path, created or emptied
    pipe,  // read while the program runs
};

enum class blocking { yes, no };

struct piped_options {
    output_place output = output_place::unnamed_file;
    std::string stdout_path;
    // The flags of the program's ends of its input and output pipes.
    blocking input_blocking = blocking::yes;
    blocking output_blocking = blocking::yes;
    // Standard input is this descriptor instead of a pipe the test writes.
    int input_fd = -1;
    // A terminal the program's session takes as its own, by its path.
    std::string controlling_terminal;
    std::optional<rlim_t> file_size_limit;
    std::optional<rlim_t> address_space_limit;
    // No thread to spare, as under a container's pids limit: the program's
    // user may have one process or thread. Root, whom the limit does not
    // bind, runs the program as an unprivileged user for it.
    bool no_thread_to_spare = false;
};

// The user a program without a thread to spare runs as, when the test is root.
inline constexpr uid_t unprivileged_user = 65534;

// The program with answers on a pipe, in a session of its own, without a
// controlling terminal unless one is given (its key waits return at once
// then). Its errors go to an unnamed temporary file. An output pipe is
// read whenever the session writes or waits, so that neither side blocks
// the other.
class piped_session {
public:
    explicit piped_session(const std::filesystem::path& folder, const piped_options& options = {});
    // Standard output to `stdout_path` when it is not empty.
    piped_session(const std::filesystem::path& folder, const std::string& stdout_path);
    ~piped_session();
    piped_session(const piped_session&) = delete;
    piped_session& operator=(const piped_session&) = delete;

    pid_t pid() const { return pid_; }
    // Writes `answers` to the program's standard input, reading the output
    // pipe meanwhile; returns once the pipe has taken them all, or the
    // program has ended.
    void send(std::string_view answers);
    // True once the program has taken from the pipe all that was sent and
    // sleeps, waiting for more.
    bool waits_for_answers(std::chrono::milliseconds timeout = 10s);
    // True once the program sleeps or has ended.
    bool waits_or_ended(std::chrono::milliseconds timeout = 10s);

    // What the output pipe has given so far, and waits on it.
    const std::string& output() const { return output_text_; }
    bool output_holds(std::string_view text, std::chrono::milliseconds timeout = 10s);
    bool output_ends_with(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Closes the test's end of the output pipe: the program's next write
    // to it fails.
    void close_output();

    // The flags of the file description of the program's standard input
    // (a pipe's read end), as they are now.
    int input_flags() const;

    // Ends the input, waits for the program to end (or kills it after
    // `timeout`) and collects what it wrote.
    piped_run finish(std::chrono::milliseconds timeout = 120s);

private:
    void start(const std::filesystem::path& folder, const piped_options& options);
    // Writes queued answers and reads the output pipe until `done` holds
    // or `timeout` has passed; whether `done` holds.
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int answers_ = -1;  // the test's end of the input pipe
    int input_read_end_ = -1;  // the program's end, kept to see its flags
    int output_ = -1;  // an output file, or the test's end of the output pipe
    int errors_ = -1;
    output_place output_place_ = output_place::unnamed_file;
    std::string pending_;  // answers sent, of which the pipe has taken
    std::size_t taken_ = 0;  // the first taken_ bytes
    bool close_input_when_sent_ = false;
    bool ended_ = false;
    std::string output_text_;
};

// Runs the program with all of `answers` on standard input at once.
piped_run run_piped(const std::filesystem::path& folder, std::string_view answers, const std::string& stdout_path = {});

}  // namespace zelbanik::testing
