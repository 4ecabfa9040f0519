#include "shell/progress_line.hpp"

#include "shell/texts.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace zelbanik::shell {

float progress_percentage(std::uint64_t bytes_read, std::uint64_t length)
{
    if (length == 0) return percent_factor;
    const double share = static_cast<double>(bytes_read) / static_cast<double>(length);
    const auto percentage = static_cast<float>(share * static_cast<double>(percent_factor));
    return percentage > percent_factor ? percent_factor : percentage;
}

static_assert(texts::progress_prefix.size() + std::string_view("100.00").size() + texts::progress_suffix.size() <=
                  progress_text_capacity,
              "the longest line must fit");

progress_text::progress_text(float percentage)
{
    const auto put = [this](std::string_view s) {
        std::memcpy(text_.data() + size_, s.data(), s.size());
        size_ += s.size();
    };
    put(texts::progress_prefix);
    char figure[32];
    const int n = std::snprintf(figure, sizeof figure, "%1.2f", static_cast<double>(percentage));
    put({figure, static_cast<std::size_t>(n)});
    put(texts::progress_suffix);
}

namespace {

// The figure in hundredths exactly as "%1.2f" rounds it: the float times 100
// is exact in double precision, and printf rounds that value to nearest,
// ties to even, as nearbyint does in the default rounding mode.
std::int64_t hundredths(std::uint64_t bytes_read, std::uint64_t length)
{
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(progress_percentage(bytes_read, length)) * 100.0));
}

}  // namespace

std::uint64_t next_text_change(std::uint64_t bytes_read, std::uint64_t length)
{
    if (bytes_read >= length) return no_further_change;
    const std::int64_t now = hundredths(bytes_read, length);
    if (hundredths(length, length) == now) return no_further_change;
    // The figure no_further_change falls as the count grows, so the first count with a
    // larger figure can be found by bisection.
    std::uint64_t low = bytes_read + 1;
    std::uint64_t high = length;
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (hundredths(mid, length) > now) high = mid;
        else low = mid + 1;
    }
    return low;
}

void progress_line::start()
{
    next_call_ = 1;
    next_change_ = 1;
    run_start_ = 1;
    has_text_ = false;
}

void progress_line::show(std::uint64_t bytes_read, std::uint64_t length)
{
    if (bytes_read >= next_change_) {
        if (!live_ && has_text_) out_.repeat(text_.view(), bytes_read - run_start_);
        text_ = progress_text(progress_percentage(bytes_read, length));
        has_text_ = true;
        run_start_ = bytes_read;
        next_change_ = next_text_change(bytes_read, length);
    }
    if (live_) {
        out_.write(text_.view());
        next_call_ = bytes_read + 1;
    } else {
        next_call_ = next_change_;
    }
}

void progress_line::finish(std::uint64_t bytes_read)
{
    if (!live_ && has_text_ && bytes_read >= run_start_) out_.repeat(text_.view(), bytes_read - run_start_ + 1);
    has_text_ = false;
}

}  // namespace zelbanik::shell
