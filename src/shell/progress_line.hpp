#pragma once

#include "console/screen.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace zelbanik::shell {

inline constexpr float percent_factor = 100.0F;
inline constexpr std::uint64_t no_further_change = std::numeric_limits<std::uint64_t>::max();

// Share of the file read, in per cent: bytes read divided by length, then
// times percent_factor, in double precision, stored as a float. Never above
// 100, even for a file that grows while it is read.
float progress_percentage(std::uint64_t bytes_read, std::uint64_t length);

// Room for the longest line, "Končano: 100.00%\r".
inline constexpr std::size_t progress_text_capacity = 48;

// The whole line for a percentage: "Končano: ", the figure as "%1.2f"
// writes it, a percent sign and a carriage return.
class progress_text {
public:
    explicit progress_text(float percentage);
    // The line for another percentage, or for its figure in hundredths.
    void set(float percentage);
    void set_hundredths(std::int64_t hundredths);
    std::string_view view() const { return {text_.data(), size_}; }

private:
    std::array<char, progress_text_capacity> text_;
    std::size_t size_ = 0;
};

// The smallest count of bytes read above `bytes_read` whose line differs
// from the line of `bytes_read`, or `no_further_change`.
std::uint64_t next_text_change(std::uint64_t bytes_read, std::uint64_t length);

// The line rewritten in place after every byte read. The text is formatted
// only when its figure changes, and the copies of one text are written as
// one run. On a terminal the lines up to a block's end are on the screen
// when update_to returns, so that they show before the block's output is
// written; elsewhere they may wait for more.
class progress_line {
public:
    explicit progress_line(console::screen& out) : out_(out), shown_per_block_(out.is_terminal()) {}

    // A new file: nothing read yet.
    void start();

    // The line for every count after the last one passed, up to
    // `bytes_read`: a whole block at once. This costs one step per change
    // of the figure, whatever the block's size.
    void update_to(std::uint64_t bytes_read, std::uint64_t length)
    {
        while (bytes_read >= next_change_) show_change(length);
        if (shown_per_block_) show_run_to(bytes_read);
    }

    // The file has ended (or stopped) after `bytes_read` bytes: what is
    // still held back is written.
    void finish(std::uint64_t bytes_read);

private:
    // The line from next_change_ on: the run before it written, the next
    // change found.
    void show_change(std::uint64_t length);
    // The run of the current line up to `bytes_read` written.
    void write_run_to(std::uint64_t bytes_read);
    void show_run_to(std::uint64_t bytes_read);

    console::screen& out_;
    bool shown_per_block_;
    progress_text text_{0.0F};
    std::uint64_t next_change_ = 1;  // the next count whose text differs
    std::int64_t next_figure_ = -1;  // the figure at next_change_, if known
    std::uint64_t run_start_ = 1;  // the first count of text_ not yet written
    bool has_text_ = false;
};

}  // namespace zelbanik::shell
