#include "console/answers.hpp"

#include "console/screen.hpp"
#include "console/system.hpp"

namespace zelbanik::console {

namespace {

constexpr std::size_t read_size = 64 * 1024;

constexpr bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

answers::answers(screen& out)
    : source_([&out](std::span<char> buffer) {
          out.flush();
          return system::read_input(buffer);
      })
{
}

answers::answers(byte_source source) : source_(std::move(source)) {}

void answers::keep(std::string_view text)
{
    buffer_.erase(0, begin_);
    begin_ = 0;
    buffer_.append(text);
}

bool answers::fill()
{
    buffer_.erase(0, begin_);
    begin_ = 0;
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + read_size);
    const std::size_t n = source_({buffer_.data() + old_size, read_size});
    buffer_.resize(old_size + n);
    return n > 0;
}

std::optional<std::string> answers::read_token()
{
    for (;;) {
        while (begin_ < buffer_.size() && is_space(buffer_[begin_])) ++begin_;
        if (begin_ < buffer_.size()) break;
        if (!fill()) return std::nullopt;
    }
    // A token ends at white space or at the end of the input; one split
    // across reads is joined.
    std::size_t end = begin_;
    for (;;) {
        while (end < buffer_.size() && !is_space(buffer_[end])) ++end;
        if (end < buffer_.size()) break;
        const std::size_t offset = end - begin_;
        if (!fill()) {
            end = buffer_.size();
            break;
        }
        end = begin_ + offset;
    }
    std::string token = buffer_.substr(begin_, end - begin_);
    begin_ = end;
    return token;
}

}  // namespace zelbanik::console
