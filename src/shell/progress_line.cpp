#include "shell/progress_line.hpp"

#include "shell/texts.hpp"

#include <algorithm>
#include <cmath>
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

namespace {

// The figure in hundredths exactly as "%1.2f" rounds it: the float times 100
// is exact in double precision, and printf rounds that value to nearest,
// ties to even, as the default rounding mode does. Adding 2^52 to a value
// from 0 to 2^52 leaves no bits below the units, so adding it and taking
// it away again rounds that way, inline.
std::int64_t hundredths_of(float percentage)
{
    constexpr double units_only = 4503599627370496.0;  // 2^52
    const double x = static_cast<double>(percentage) * 100.0;
    return static_cast<std::int64_t>((x + units_only) - units_only);
}

}  // namespace

progress_text::progress_text(float percentage)
{
    std::memcpy(text_.data(), texts::progress_prefix.data(), texts::progress_prefix.size());
    set(percentage);
}

void progress_text::set(float percentage) { set_hundredths(hundredths_of(percentage)); }

void progress_text::set_hundredths(std::int64_t hundredths)
{
    // As "%1.2f" writes them: the whole per cent without leading zeros (at
    // least one digit), a point, two digits.
    const auto h = static_cast<unsigned>(std::clamp<std::int64_t>(hundredths, 0, 99999));
    char* const start = text_.data() + texts::progress_prefix.size();
    char* f = start;
    const unsigned whole = h / 100;
    if (whole >= 100) *f++ = static_cast<char>('0' + whole / 100);
    if (whole >= 10) *f++ = static_cast<char>('0' + whole / 10 % 10);
    *f++ = static_cast<char>('0' + whole % 10);
    *f++ = '.';
    *f++ = static_cast<char>('0' + h / 10 % 10);
    *f++ = static_cast<char>('0' + h % 10);
    std::memcpy(f, texts::progress_suffix.data(), texts::progress_suffix.size());
    size_ = static_cast<std::size_t>(f - text_.data()) + texts::progress_suffix.size();
}

namespace {

std::int64_t hundredths(std::uint64_t bytes_read, std::uint64_t length)
{
    return hundredths_of(progress_percentage(bytes_read, length));
}

}  // namespace

namespace {

// The next change by integer arithmetic alone, or 0 where that cannot be
// sure of it. From 20000 bytes on, a byte moves the exact figure by at most
// half a hundredth, so the next change is to now + 1, at the first count g
// whose exact figure reaches now + 0.5: 20000 g >= (2 now + 1) length. The
// computed figure differs from the exact one v by at most
// v (2^-24 + 2^-52 + 2^-106) < v 2^-24 (1 + 2^-27): the float's rounding,
// with the two double roundings before it. So g is certain when the exact
// figures at g and g - 1 lie farther than that from now + 0.5: then the one
// rounds up and the other down.
std::uint64_t certain_next_change(std::uint64_t length, std::int64_t now)
{
    constexpr std::uint64_t bytes_per_half_hundredth = 20000;
    // Below 2^44 bytes (16 TiB) the products stay within 64 bits.
    constexpr std::uint64_t length_most = std::uint64_t{1} << 44;
    if (length < bytes_per_half_hundredth || length >= length_most) return 0;
    const auto figure = static_cast<std::uint64_t>(now);
    const std::uint64_t threshold = (2 * figure + 1) * length;
    const std::uint64_t g = (threshold + bytes_per_half_hundredth - 1) / bytes_per_half_hundredth;
    // The exact figure at g lies above now + 0.5 by above / (2 length), the
    // one at g - 1 below it by below / (2 length). Neither exceeds now + 1,
    // so the error is below (now + 1) 2^-24 (1 + 2^-27) at both: certain
    // when above 2^23 and below 2^23 exceed length (now + 1) (1 + 2^-27).
    const std::uint64_t above = g * bytes_per_half_hundredth - threshold;
    const std::uint64_t below = bytes_per_half_hundredth - above;
    const std::uint64_t product = length * (figure + 1);
    const std::uint64_t bound = product + (product >> 27) + 1;
    if ((above << 23) <= bound || (below << 23) <= bound) return 0;
    return g;
}

// next_text_change, for a count whose figure in hundredths is `now`; the
// figure at the change goes to `figure_there` when it is known, else -1.
std::uint64_t next_change_from(std::uint64_t bytes_read, std::uint64_t length, std::int64_t now,
                               std::int64_t& figure_there)
{
    figure_there = -1;
    if (bytes_read >= length) return no_further_change;
    // The whole file read is always 100.00.
    if (now >= hundredths_of(percent_factor)) return no_further_change;
    if (const std::uint64_t g = certain_next_change(length, now); g > bytes_read) {
        figure_there = now + 1;
        return g;
    }
    // The figure never falls as the count grows. The first count with a
    // larger figure lies close to where the exact share reaches half a
    // hundredth more: start there, widen the bracket by doubling steps, and
    // bisect it.
    std::uint64_t low = bytes_read + 1;  // the answer is at least low
    std::uint64_t high = length;  // and at most high
    const double exact = (static_cast<double>(now) + 0.5) * 0.0001 * static_cast<double>(length);
    // Most often the count just above that is the answer: it is, when its
    // figure is larger and the figure of the count before it is not.
    if (exact >= 0 && exact < static_cast<double>(length)) {
        auto guess = static_cast<std::uint64_t>(exact);
        guess += static_cast<double>(guess) < exact ? 1 : 0;
        const std::int64_t there = hundredths(guess, length);
        if (guess >= low && there > now && hundredths(guess - 1, length) <= now) {
            figure_there = there;
            return guess;
        }
    }
    const double estimate = std::ceil(exact);
    const std::uint64_t guess = std::clamp(
        estimate < 0 ? low : static_cast<std::uint64_t>(std::min(estimate, static_cast<double>(length))), low, high);
    if (hundredths(guess, length) > now) {
        high = guess;
        for (std::uint64_t step = 1; high - low >= step; step *= 2) {
            if (hundredths(high - step, length) <= now) {
                low = high - step + 1;
                break;
            }
            high -= step;
        }
    } else {
        low = guess + 1;
        for (std::uint64_t step = 1; high - low >= step; step *= 2) {
            if (hundredths(low + step - 1, length) > now) {
                high = low + step - 1;
                break;
            }
            low += step;
        }
    }
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (hundredths(mid, length) > now) high = mid;
        else low = mid + 1;
    }
    return low;
}

}  // namespace

std::uint64_t next_text_change(std::uint64_t bytes_read, std::uint64_t length)
{
    std::int64_t figure_there = -1;
    return next_change_from(bytes_read, length, hundredths(bytes_read, length), figure_there);
}

void progress_line::start()
{
    next_change_ = 1;
    next_figure_ = -1;
    run_start_ = 1;
    has_text_ = false;
}

void progress_line::show_change(std::uint64_t length)
{
    const std::uint64_t at = next_change_;
    if (has_text_ && at > run_start_) out_.repeat(text_.view(), at - run_start_);
    // The figure at a change was found with the change, where it could be.
    const std::int64_t figure = next_figure_ >= 0 ? next_figure_ : hundredths_of(progress_percentage(at, length));
    text_.set_hundredths(figure);
    has_text_ = true;
    run_start_ = at;
    next_change_ = next_change_from(at, length, figure, next_figure_);
}

void progress_line::write_run_to(std::uint64_t bytes_read)
{
    if (has_text_ && bytes_read >= run_start_) {
        out_.repeat(text_.view(), bytes_read - run_start_ + 1);
        run_start_ = bytes_read + 1;
    }
}

void progress_line::show_run_to(std::uint64_t bytes_read)
{
    write_run_to(bytes_read);
    out_.flush();
}

void progress_line::finish(std::uint64_t bytes_read)
{
    write_run_to(bytes_read);
    has_text_ = false;
}

}  // namespace zelbanik::shell
