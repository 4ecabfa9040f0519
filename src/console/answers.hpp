#pragma once

#include "console/name_limit.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelbanik::console {

class screen;

// Reads up to buffer.size() bytes; 0 at the end of the input.
using byte_source = std::function<std::size_t(std::span<char>)>;

enum class answer_length { fits, too_long };

struct answer {
    // The answer, or, when it is too long, as much of its start as fits.
    std::string text;
    answer_length length = answer_length::fits;
};

// The encodings the answers are read in, told by a byte-order mark at the
// very start (UTF-16 is what Windows PowerShell 5.1 redirects into a file);
// without a mark, UTF-8.
enum class answers_encoding { undecided, utf8, utf16_little_endian, utf16_big_endian };

// Turns UTF-16 that arrives in pieces into UTF-8: a unit split between
// pieces, and a surrogate pair split between them, wait for their rest.
// Half of a pair on its own becomes U+FFFD.
class utf16_to_utf8 {
public:
    explicit utf16_to_utf8(answers_encoding order) : big_endian_(order == answers_encoding::utf16_big_endian) {}
    void convert(std::span<const char> bytes, std::string& out);

private:
    void take_unit(char16_t unit, std::string& out);

    bool big_endian_;
    std::optional<std::uint8_t> odd_byte_;
    char16_t high_surrogate_ = 0;
};

// Answers: words separated by white space, from a byte source read in
// blocks, so that several answers can be typed on one line. A word that
// begins with a double quote runs to the next double quote, white space
// included, and goes on after it to the next white space; the two quotes
// are not part of it, and a quote left open ends at the end of its line.
// An answer longer than `limit` is skipped in constant memory and told as
// too long.
class answers {
public:
    // Standard input, with the system's longest name as the limit; the
    // screen is flushed before every read.
    explicit answers(screen& out);
    answers(byte_source source, name_limit limit);

    // The next answer, or nothing at the end of input or on a read error.
    std::optional<answer> read_answer();

    // Text that belongs to the answers but was read from the source
    // elsewhere: it follows what has been read already. When it does not
    // end in white space, it is the start of the next answer.
    void keep(std::string_view text);
    // An end of input read elsewhere: the answers end after what they hold.
    void keep_end() { end_kept_ = true; }

    // The longest answer that is not too long.
    name_limit limit() const { return limit_; }

private:
    enum class source_state { more_to_come, ended };

    bool fill();
    source_state read_more();
    void settle_encoding(source_state source);
    void append_answer_text(std::string_view run, answer& into, std::size_t& units_taken) const;

    byte_source source_;
    name_limit limit_;
    answers_encoding encoding_ = answers_encoding::undecided;
    std::optional<utf16_to_utf8> utf16_;
    std::string buffer_;  // text read and not yet taken, from begin_
    std::size_t begin_ = 0;
    std::string raw_;  // UTF-16 as read, before it is turned into UTF-8
    bool end_kept_ = false;
};

}  // namespace zelbanik::console
