#pragma once

// What the parts of the Windows console layer share.

#include "console/file_error.hpp"

#include <span>
#include <string>
#include <windows.h>

namespace zelbanik::console::windows {

// Whether `handle` is a console: only a console has a console mode. (A
// file type of FILE_TYPE_CHAR, or _isatty, says yes for NUL too.)
bool is_console(HANDLE handle);

// Puts back every console mode the program has changed and not yet
// restored. Any thread may call it, at any time, more than once.
void restore_console_modes();

// Installs the handler of Ctrl+C, Ctrl+Break, a closed window, logoff and
// shutdown: it restores the console modes before the program ends, and
// while interruptions are watched it only notes the request.
void handle_console_control_events();

// Reads what the console has typed, as UTF-8: in line mode a whole line
// with its "\r\n" (or what fits in `most` bytes). False at the end of the
// input (a line that starts with Ctrl+Z) or when the console cannot be
// read.
bool read_console_text(HANDLE console, std::size_t most, std::string& text);

// Writes all of `data` to a file, pipe or device with WriteFile, in as
// many calls as it takes. A write broken off (CancelSynchronousIo) for a
// request to stop during a conversion is file_problem::given_up.
file_error write_all(HANDLE handle, std::span<const char> data);

// True from a request to stop during a conversion until the conversion has
// saved its output: the console must not hold the program up meanwhile.
bool stop_requested_while_watched();

// Breaks off a write of the main thread's to a pipe or device that blocks,
// if one is under way: it fails with ERROR_OPERATION_ABORTED. Any thread
// may call it.
void cancel_main_thread_io();

// Marks, for its life, a WriteFile of the main thread's to `handle` that
// may be broken off: not one to a disk, which ends soon, nor one to the
// console, which wine's console does not take well.
class blocking_write {
public:
    explicit blocking_write(HANDLE handle);
    ~blocking_write();
    blocking_write(const blocking_write&) = delete;
    blocking_write& operator=(const blocking_write&) = delete;

private:
    bool marked_;
};

}  // namespace zelbanik::console::windows
