#pragma once

#include "console/file_error.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace zelbanik::console {

// Standard output. On a terminal every write reaches it at once, as one
// write, together with the runs of lines repeated before it; runs alone
// go out at flush, or in writes of about 64 KiB. Elsewhere output is
// buffered and flushed before each read of an answer, each key wait and at
// exit.
class screen {
public:
    screen();
    screen(const screen&) = delete;
    screen& operator=(const screen&) = delete;
    ~screen();

    bool is_terminal() const { return terminal_; }

    void write(std::string_view text);
    // Clears the screen and homes the cursor (on a terminal), then writes
    // `text`, all in one write.
    void new_screen(std::string_view text);
    // Writes the same status line `times` times in a row.
    void repeat(std::string_view line, std::uint64_t times);
    void flush();
    // Writes `text` before the program ends, giving up when the console
    // does not take it within a fraction of a second.
    void write_last(std::string_view text);

    // What happens when the console cannot be written: by default the
    // handler is called and the program ends with a failure status. While
    // failures are remembered instead, the first one is kept, later output
    // is dropped, and failed() tells, so that a conversion can save its
    // output first.
    enum class on_failure { end_program, remember };
    void set_failure_handler(std::function<void(const file_error&)> handler);
    void set_failure_mode(on_failure mode) { mode_ = mode; }
    bool failed() const { return static_cast<bool>(failure_); }
    // Ends the program for the failure remembered: the handler tells it,
    // then `also_tell` goes to standard error.
    [[noreturn]] void end_for_failure(std::string_view also_tell = {});

private:
    struct runs;  // runs of lines waiting to be written

    // How long a write may wait for the console: as long as it takes, or
    // last_write_most for the last words before the program ends.
    enum class write_bound { none, last_write };
    void write_out(std::string_view text);
    // Whether all of it was written (not failed, nor given up).
    bool write_pieces(bool release_store, write_bound bound = write_bound::none);
    void append(std::string_view text);
    void failed_with(file_error error);

    bool terminal_;
    on_failure mode_ = on_failure::end_program;
    file_error failure_;
    std::function<void(const file_error&)> failure_handler_;
    std::unique_ptr<runs> runs_;
};

// Best effort: a message for standard error.
void write_error_output(std::string_view text);

}  // namespace zelbanik::console
