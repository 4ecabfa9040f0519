#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelbanik::console {

class screen;

// Reads up to buffer.size() bytes; 0 at the end of the input.
using byte_source = std::function<std::size_t(std::span<char>)>;

// Answers: whitespace-delimited tokens from a byte source read in blocks,
// so that several answers can be typed on one line.
class answers {
public:
    // Standard input; the screen is flushed before every read.
    explicit answers(screen& out);
    explicit answers(byte_source source);

    // The next token, or nothing at the end of input or on a read error.
    std::optional<std::string> read_token();

    // Text that belongs to the answers but was read from the source
    // elsewhere: it follows what has been read already.
    void keep(std::string_view text);

private:
    bool fill();

    byte_source source_;
    std::string buffer_;
    std::size_t begin_ = 0;
};

}  // namespace zelbanik::console
