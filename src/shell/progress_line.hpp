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
// only when its figure changes; on a terminal every update is written at
// once, elsewhere the copies of one text are written as one run.
class progress_line {
public:
    explicit progress_line(console::screen& out) : out_(out), live_(out.is_terminal()) {}

    // A new file: nothing read yet.
    void start();

    void update(std::uint64_t bytes_read, std::uint64_t length)
    {
        if (bytes_read >= next_call_) [[unlikely]] show(bytes_read, length);
    }

    // The same as update for every count after the last one passed up to
    // `bytes_read`: a whole block at once. Off a terminal this costs one
    // step per change of the figure, whatever the block's size.
    void update_to(std::uint64_t bytes_read, std::uint64_t length)
    {
        while (bytes_read >= next_call_) show(next_call_, length);
    }

    // The file has ended (or stopped) after `bytes_read` bytes: what is
    // still held back is written.
    void finish(std::uint64_t bytes_read);

private:
    void show(std::uint64_t bytes_read, std::uint64_t length);

    console::screen& out_;
    bool live_;
    progress_text text_{0.0F};
    // The next count at which update has work to do: on a terminal every
    // count, elsewhere the next change of the text.
    std::uint64_t next_call_ = 1;
    std::uint64_t next_change_ = 1;
    std::int64_t next_figure_ = -1;  // the figure at next_change_, if known
    std::uint64_t run_start_ = 1;  // the count at which text_ was first shown
    bool has_text_ = false;
};

}  // namespace zelbanik::shell
