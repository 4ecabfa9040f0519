#pragma once

// The calls that differ from one platform to another. Each of posix/ and
// windows/ implements all of them; everything else in console/ is shared.

#include "console/file_error.hpp"
#include "console/name_limit.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zelbanik::console::system {

// --- Standard streams ---------------------------------------------------

// Readies the console for the program (and undoes it at exit where the
// platform needs that).
void prepare_console();

bool output_is_terminal();

// A part of a text to write. Laid out as the system's own entry of a
// gathered write where it has one, so that a long list goes to it as it is.
struct output_piece {
    const char* data;
    std::size_t size;
};

// Writes every piece in order; on a terminal as one call where it can, so
// that it shows at once. An empty error on success; file_problem::given_up
// when the rest was dropped because the program was asked to stop during a
// conversion (a console that does not take the text must not hold that up).
file_error write_output(std::span<const output_piece> pieces);

// As write_output, but also given up once `most` has passed with text
// still left: the program is about to end.
file_error write_output_within(std::span<const output_piece> pieces, std::chrono::milliseconds most);

// Clears the terminal, homes the cursor and writes `text`, as one update.
file_error write_new_screen(std::string_view text);

// Best effort: a message for standard error.
void write_error_output(std::string_view text);

// Reads what standard input has, up to buffer.size() bytes; 0 at its end
// or on an error.
std::size_t read_input(std::span<char> buffer);

// The longest name of a file the system takes: an answer longer than it
// is skipped rather than held.
name_limit longest_name();

// Greatest number of pieces that one write_output call passes on at once.
std::size_t output_pieces_per_call();

// --- Key wait -----------------------------------------------------------

// Waits for one key on the keyboard without echo and discards it; returns
// at once when there is no keyboard to wait on. What was typed on standard
// input before the wait, whole lines and an unfinished one, is handed to
// `keep_typed_ahead` first, so that a key is only ever one pressed during
// the wait; an end of input typed among it is handed on as an empty text.
void wait_for_key(const std::function<void(std::string_view)>& keep_typed_ahead);

// --- Interruptions -----------------------------------------------------

// While interruptions are watched, the requests to stop the program
// (interrupt, terminate, hang-up, and their kin on each platform) only set
// a flag, so that a conversion can save what it has converted first.
// Requests the program was started to ignore stay ignored.
void watch_interruptions();
void stop_watching_interruptions();
bool interruption_requested();
// Gives the request its usual effect once it is no longer watched: the
// program ends by it. Returns only if the request was ignored after all.
void let_interruption_take_effect();

// --- Threads ------------------------------------------------------------

// A helper thread, with a small stack of its own: it needs little. Its
// handle joins it when it goes.
struct helper_thread;
struct helper_thread_join {
    void operator()(helper_thread* thread) const;
};
using helper_thread_handle = std::unique_ptr<helper_thread, helper_thread_join>;

// Runs run(argument) on a new helper thread; an empty handle when the
// system has no thread to give (a limit of processes, no memory for its
// stack).
helper_thread_handle start_helper_thread(void (*run)(void*), void* argument);

// Readies a helper thread: the requests to stop and other signals go to the
// main thread alone, where they can wake a blocked write to the console.
void prepare_helper_thread();

// --- Files --------------------------------------------------------------

struct opened_input {
    native_file file;
    std::uint64_t length = 0;
    file_identity identity;
};

// Opens a regular file for reading; anything else is refused.
file_error open_input(const std::string& name, opened_input& opened);

enum class output_kind { regular, device };

struct opened_output {
    native_file file;
    file_identity identity;
    output_kind kind = output_kind::regular;
    bool empty = true;  // a regular file that holds nothing yet
};

// Opens `name` for writing, creating it when missing, without emptying it.
file_error open_output(const std::string& name, opened_output& opened);

// Empties a regular file opened by open_output.
file_error empty_file(native_file file);

// Reads up to buffer.size() bytes; the count, or an error.
file_error read_file(native_file file, std::span<std::uint8_t> buffer, std::size_t& count);

// Writes all of `data`, or fails.
file_error write_file(native_file file, std::span<const char> data);

// Closes the file; its error, if the close reports one.
file_error close_file(native_file file);

}  // namespace zelbanik::console::system
