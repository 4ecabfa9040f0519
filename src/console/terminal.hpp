#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/uio.h>
#include <vector>

namespace zelbanik::console {

// Standard output. On a terminal every write reaches it at once, as one
// write; elsewhere output is buffered and flushed before each read of an
// answer, each key wait and at exit. If the console cannot be written the
// program says so on standard error and ends with a failure status.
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

private:
    void write_out(const char* data, std::size_t size);
    void write_out(std::vector<iovec>& pieces);
    void append(std::string_view text);

    bool terminal_;
    std::string buffer_;
    void flush_pieces();

    // Runs waiting to be written: pieces of buffer_ and of chunks_.
    std::vector<iovec> pieces_;
    std::vector<std::string> chunks_;
    std::size_t next_chunk_ = 0;
};

// Standard input, read in blocks so that several answers can be typed on
// one line. Before reading it flushes the screen.
class answers {
public:
    explicit answers(screen& out) : out_(out) {}

    // The next whitespace-delimited token, or nothing at the end of input
    // or on a read error.
    std::optional<std::string> read_token();

private:
    bool fill();

    screen& out_;
    char buffer_[64 * 1024];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Waits for one key on the controlling terminal, without echo, and discards
// it; returns at once when there is no controlling terminal. Text already
// buffered from standard input is not touched. The terminal's settings are
// restored on every way out, signals included.
void wait_for_key(screen& out);

}  // namespace zelbanik::console
