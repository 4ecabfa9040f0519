#include "console/answers.hpp"

#include "console/screen.hpp"
#include "console/system.hpp"

#include <algorithm>
#include <array>

namespace zelbanik::console {

namespace {

constexpr std::size_t read_size = 64 * 1024;

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

constexpr char quote = '"';
// Within quotes, only the closing quote and the end of the line end a run.
constexpr std::string_view quoted_run_ends = "\"\n\r";

struct byte_order_mark {
    std::string_view bytes;
    answers_encoding encoding;
};

constexpr std::array<byte_order_mark, 3> byte_order_marks{{
    {"\xEF\xBB\xBF", answers_encoding::utf8},
    {"\xFF\xFE", answers_encoding::utf16_little_endian},
    {"\xFE\xFF", answers_encoding::utf16_big_endian},
}};

// The UTF-16 code units a UTF-8 byte adds to a name: a letter counts at
// its first byte, one beyond the basic plane as a surrogate pair.
constexpr std::size_t utf16_units_of(unsigned char byte)
{
    if ((byte & 0xC0) == 0x80) return 0;
    return byte >= 0xF0 ? 2 : 1;
}

void append_utf8(char32_t code_point, std::string& out)
{
    const auto byte = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (code_point < 0x80) {
        byte(code_point);
    } else if (code_point < 0x800) {
        byte(0xC0 | (code_point >> 6));
        byte(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        byte(0xE0 | (code_point >> 12));
        byte(0x80 | ((code_point >> 6) & 0x3F));
        byte(0x80 | (code_point & 0x3F));
    } else {
        byte(0xF0 | (code_point >> 18));
        byte(0x80 | ((code_point >> 12) & 0x3F));
        byte(0x80 | ((code_point >> 6) & 0x3F));
        byte(0x80 | (code_point & 0x3F));
    }
}

constexpr char32_t replacement_character = 0xFFFD;
constexpr bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void utf16_to_utf8::convert(std::span<const char> bytes, std::string& out)
{
    const auto unit_of = [this](char first, char second) {
        const auto a = static_cast<std::uint8_t>(first), b = static_cast<std::uint8_t>(second);
        return static_cast<char16_t>(big_endian_ ? (a << 8) | b : (b << 8) | a);
    };
    std::size_t i = 0;
    if (odd_byte_ && !bytes.empty()) {
        take_unit(unit_of(static_cast<char>(*odd_byte_), bytes[0]), out);
        odd_byte_.reset();
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2) take_unit(unit_of(bytes[i], bytes[i + 1]), out);
    if (i < bytes.size()) odd_byte_ = static_cast<std::uint8_t>(bytes[i]);
}

void utf16_to_utf8::take_unit(char16_t unit, std::string& out)
{
    if (high_surrogate_ != 0) {
        const char16_t high = high_surrogate_;
        high_surrogate_ = 0;
        if (is_low_surrogate(unit)) {
            append_utf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{unit} - 0xDC00), out);
            return;
        }
        append_utf8(replacement_character, out);
    }
    if (is_high_surrogate(unit)) high_surrogate_ = unit;
    else append_utf8(is_low_surrogate(unit) ? replacement_character : char32_t{unit}, out);
}

answers::answers(screen& out)
    : answers(
          [&out](std::span<char> buffer) {
              out.flush();
              return system::read_input(buffer);
          },
          system::longest_name())
{}

answers::answers(byte_source source, name_limit limit) : source_(std::move(source)), limit_(limit) {}

void answers::keep(std::string_view text)
{
    // Text typed on the keyboard has no byte-order mark.
    if (encoding_ == answers_encoding::undecided) encoding_ = answers_encoding::utf8;
    buffer_.erase(0, begin_);
    begin_ = 0;
    buffer_.append(text);
}

// Reads one block from the source into the text, turned into UTF-8 where
// it is UTF-16.
answers::source_state answers::read_more()
{
    std::string& into = utf16_ ? raw_ : buffer_;
    const std::size_t old_size = into.size();
    into.resize(old_size + read_size);
    const std::size_t n = source_({into.data() + old_size, read_size});
    into.resize(old_size + n);
    if (utf16_) {
        utf16_->convert(raw_, buffer_);
        raw_.clear();
    }
    return n > 0 ? source_state::more_to_come : source_state::ended;
}

// Tells the encoding by the byte-order mark the text starts with, and takes
// the mark away; leaves it undecided while what has come could still be the
// start of a mark.
void answers::settle_encoding(source_state source)
{
    for (const auto& mark : byte_order_marks) {
        if (!buffer_.starts_with(mark.bytes)) continue;
        encoding_ = mark.encoding;
        const std::string rest = buffer_.substr(mark.bytes.size());
        buffer_.clear();
        if (mark.encoding == answers_encoding::utf8) {
            buffer_ = rest;
        } else {
            utf16_.emplace(mark.encoding);
            utf16_->convert(rest, buffer_);
        }
        return;
    }
    const bool could_be_mark = std::any_of(byte_order_marks.begin(), byte_order_marks.end(),
                                           [this](const auto& mark) { return mark.bytes.starts_with(buffer_); });
    if (!could_be_mark || source == source_state::ended) encoding_ = answers_encoding::utf8;
}

bool answers::fill()
{
    if (end_kept_) {
        end_kept_ = false;
        return false;
    }
    buffer_.erase(0, begin_);
    begin_ = 0;
    const std::size_t old_size = buffer_.size();
    for (;;) {
        const source_state source = read_more();
        if (encoding_ == answers_encoding::undecided) settle_encoding(source);
        if (encoding_ != answers_encoding::undecided && buffer_.size() > old_size) return true;
        if (source == source_state::ended) return false;
    }
}

// Adds as much of `run` to the answer as the limit lets through; past the
// limit the answer is too long and takes nothing more.
void answers::append_answer_text(std::string_view run, answer& into, std::size_t& units_taken) const
{
    if (into.length == answer_length::too_long) return;
    std::size_t taken = 0;
    if (limit_.unit == name_unit::byte) {
        taken = std::min(run.size(), limit_.most - units_taken);
        units_taken += taken;
    } else {
        for (; taken < run.size(); ++taken) {
            const std::size_t units = utf16_units_of(static_cast<unsigned char>(run[taken]));
            if (units_taken + units > limit_.most) break;
            units_taken += units;
        }
    }
    into.text.append(run.substr(0, taken));
    if (taken < run.size()) into.length = answer_length::too_long;
}

std::optional<answer> answers::read_answer()
{
    for (;;) {
        while (begin_ < buffer_.size() && is_space(buffer_[begin_])) ++begin_;
        if (begin_ < buffer_.size()) break;
        if (!fill()) return std::nullopt;
    }
    answer result;
    std::size_t units = 0;
    bool quoted = buffer_[begin_] == quote;
    if (quoted) ++begin_;
    // The answer is taken in runs up to where it may end; a run that
    // reaches the end of what has been read goes on after the next read.
    for (;;) {
        const std::string_view rest = std::string_view(buffer_).substr(begin_);
        const std::size_t run_end =
            quoted ? std::min(rest.find_first_of(quoted_run_ends), rest.size())
                   : static_cast<std::size_t>(std::find_if(rest.begin(), rest.end(), is_space) - rest.begin());
        append_answer_text(rest.substr(0, run_end), result, units);
        begin_ += run_end;
        if (run_end == rest.size()) {
            if (!fill()) break;
            continue;
        }
        if (quoted && buffer_[begin_] == quote) {
            ++begin_;
            quoted = false;
            continue;
        }
        break;  // white space, or the end of a line in open quotes
    }
    return result;
}

}  // namespace zelbanik::console
