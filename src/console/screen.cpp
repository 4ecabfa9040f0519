#include "console/screen.hpp"

#include "console/system.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

namespace zelbanik::console {

namespace {

// Text waiting to be written sits in one store; it goes out when the store
// or the list of pieces is full, and on a terminal also at each flush and
// once terminal_write_most bytes are named.
constexpr std::size_t store_size = 64 * 1024;
// On a terminal a few milliseconds of lines per write: the figure still
// moves smoothly, and a call costs next to nothing against its text.
constexpr std::size_t terminal_write_most = 64 * 1024;
// How long the last words before the program ends may wait for a console
// that does not take them (stopped by Ctrl-S, a full pipe): a console that
// works takes them at once, and a stop ends the program within half a
// second.
constexpr std::chrono::milliseconds last_write_most{400};
// A run of one line is held as a chunk of some copies of the line, named
// again and again in one gathered write. A copy in the chunk costs about
// a fourteenth of what naming the chunk once more does (mostly the
// system's own work per piece), so a run of n lines is cheapest with about
// the square root of 14 n copies in its chunk: a multiple of
// aligned_copies, within chunk_bytes_most. Shorter runs are copied whole.
constexpr std::size_t aligned_copies = 16;
constexpr std::size_t vector_bytes = 16;
constexpr double copy_to_piece = 14.0;
constexpr std::size_t chunk_bytes_most = 16 * 1024;
// Longer lines are taken one copy at a time.
constexpr std::size_t line_most = 32;

// `times` copies of a line of at most line_most bytes, one after another:
// each by two stores, of the line's first and last 16 bytes, or by one
// plain copy.
void copy_line(char* to, std::string_view line, std::size_t times)
{
    const std::size_t size = line.size();
    if (size < vector_bytes) {
        for (std::size_t i = 0; i < times; ++i) std::memcpy(to + i * size, line.data(), size);
        return;
    }
    char head[vector_bytes];
    char tail[vector_bytes];
    std::memcpy(head, line.data(), vector_bytes);
    std::memcpy(tail, line.data() + size - vector_bytes, vector_bytes);
    for (std::size_t i = 0; i < times; ++i) {
        std::memcpy(to + i * size, head, vector_bytes);
        std::memcpy(to + i * size + size - vector_bytes, tail, vector_bytes);
    }
}

// How a run of `times` lines of `size` bytes is cut: `copies` in its
// chunk, named `whole` times, and the last `left_bytes` of the chunk once
// more. A file's runs are nearly all of one or two lengths, so the last
// two plans are kept, and the roots and divisions are done once for each.
struct chunk_plan {
    std::uint64_t times = 0;
    std::size_t size = 0;
    std::size_t copies = 0;
    std::uint64_t whole = 0;
    std::size_t left_bytes = 0;
};

chunk_plan plan_chunk(std::uint64_t times, std::size_t size)
{
    // Copies in the chunk, as above.
    const auto share = static_cast<std::uint64_t>(std::sqrt(copy_to_piece * static_cast<double>(times)));
    const std::size_t most =
        std::max<std::size_t>(aligned_copies, chunk_bytes_most / size / aligned_copies * aligned_copies);
    chunk_plan plan{.times = times, .size = size};
    plan.copies = static_cast<std::size_t>(
        std::min<std::uint64_t>({(share + aligned_copies - 1) / aligned_copies * aligned_copies,
                                 times / aligned_copies * aligned_copies, most}));
    plan.whole = times / plan.copies;
    plan.left_bytes = static_cast<std::size_t>(times - plan.whole * plan.copies) * size;
    return plan;
}

}  // namespace

struct screen::runs {
    std::array<chunk_plan, 2> plans{};
    std::size_t older_plan = 0;
    const chunk_plan& plan_for(std::uint64_t times, std::size_t size)
    {
        for (const chunk_plan& plan : plans)
            if (plan.times == times && plan.size == size) return plan;
        chunk_plan& plan = plans[older_plan];
        older_plan ^= 1;
        return plan = plan_chunk(times, size);
    }

    std::unique_ptr<char[]> store{new char[store_size]};  // left uninitialised
    std::size_t used = 0;  // bytes of store taken
    // Parts of store, in order: a plain array filled in place, since a long
    // run names one chunk hundreds of times.
    std::size_t max_pieces = system::output_pieces_per_call();
    std::unique_ptr<system::output_piece[]> piece_list{new system::output_piece[max_pieces]};
    std::size_t piece_count = 0;
    std::size_t named = 0;  // bytes the pieces name
    std::size_t named_most = SIZE_MAX;  // a write is due beyond this

    std::size_t room() const { return store_size - used; }
    std::size_t pieces_free() const { return max_pieces - piece_count; }
    bool write_due() const { return named >= named_most; }
    // How many more names of a piece of `size` bytes fit before a write:
    // at least one once the list is empty.
    std::size_t names_free(std::size_t size) const
    {
        const std::size_t by_text = named >= named_most ? 0 : (named_most - named) / size;
        return std::min(pieces_free(), piece_count == 0 ? std::max<std::size_t>(by_text, 1) : by_text);
    }
    std::span<const system::output_piece> pieces() const { return {piece_list.get(), piece_count}; }
    // A piece that follows the last one in the store joins it.
    void add_piece(const char* data, std::size_t size)
    {
        named += size;
        if (piece_count > 0) {
            system::output_piece& last = piece_list[piece_count - 1];
            if (last.data + last.size == data) {
                last.size += size;
                return;
            }
        }
        piece_list[piece_count++] = {data, size};
    }
    // The same piece n more times; n is at most pieces_free().
    void name_again(system::output_piece piece, std::size_t n)
    {
        system::output_piece* at = piece_list.get() + piece_count;
        for (std::size_t i = 0; i < n; ++i) at[i] = piece;
        piece_count += n;
        named += n * piece.size;
    }
};

screen::screen() : terminal_((system::prepare_console(), system::output_is_terminal())), runs_(std::make_unique<runs>())
{
    if (terminal_) runs_->named_most = terminal_write_most;
}

screen::~screen() { flush(); }

void screen::set_failure_handler(std::function<void(const file_error&)> handler)
{
    failure_handler_ = std::move(handler);
}

void screen::failed_with(file_error error)
{
    // Text given up for a request to stop the program: the console itself
    // has not failed, and the conversion's message still follows.
    if (error.problem == file_problem::given_up) return;
    if (!failure_) failure_ = std::move(error);
    if (mode_ == on_failure::end_program) end_for_failure();
}

void screen::end_for_failure(std::string_view also_tell)
{
    if (!failure_) failure_ = {file_problem::input_output, {}};
    if (failure_handler_) failure_handler_(failure_);
    write_error_output(also_tell);
    std::_Exit(EXIT_FAILURE);
}

void write_error_output(std::string_view text)
{
    if (!text.empty()) system::write_error_output(text);
}

void screen::write_out(std::string_view text)
{
    if (failed()) return;
    const std::array<system::output_piece, 1> piece{{{text.data(), text.size()}}};
    if (auto error = system::write_output(piece)) failed_with(std::move(error));
}

void screen::append(std::string_view text)
{
    runs& r = *runs_;
    if (r.room() < text.size() || r.pieces_free() == 0 || r.write_due()) flush();
    if (text.size() > store_size) {
        write_out(text);
        return;
    }
    char* at = r.store.get() + r.used;
    std::memcpy(at, text.data(), text.size());
    r.used += text.size();
    r.add_piece(at, text.size());
}

void screen::write(std::string_view text)
{
    // On a terminal with the lines still waiting, in the same write.
    append(text);
    if (terminal_) flush();
}

void screen::new_screen(std::string_view text)
{
    if (!terminal_) {
        append(text);
        return;
    }
    flush();
    if (failed()) return;
    if (auto error = system::write_new_screen(text)) failed_with(std::move(error));
}

void screen::repeat(std::string_view line, std::uint64_t times)
{
    if (line.empty() || times == 0) return;
    runs& r = *runs_;
    const std::size_t size = line.size();
    if (size > line_most) {
        for (; times > 0; --times) append(line);
        return;
    }
    if (times < aligned_copies) {
        // A short run is copied whole.
        const std::size_t bytes = static_cast<std::size_t>(times) * size;
        if (r.room() < bytes + vector_bytes || r.pieces_free() < 1 || r.write_due()) flush();
        char* run = r.store.get() + r.used;
        copy_line(run, line, static_cast<std::size_t>(times));
        r.used += bytes;
        r.add_piece(run, bytes);
        return;
    }
    const chunk_plan& plan = r.plan_for(times, size);
    const std::size_t copies = plan.copies;
    const std::size_t chunk_bytes = copies * size;
    if (r.room() < chunk_bytes + vector_bytes || r.pieces_free() < 2 || r.write_due()) flush();
    r.used = (r.used + vector_bytes - 1) / vector_bytes * vector_bytes;
    // aligned_copies copies of the line fill a whole number of 16-byte
    // units, so chunk after chunk stays aligned. The rest of the chunk by
    // doubling copies of the first ones.
    char* chunk = r.store.get() + r.used;
    r.used += chunk_bytes;
    const std::size_t first_bytes = aligned_copies * size;
    copy_line(chunk, line, aligned_copies);
    for (std::size_t have = first_bytes; have < chunk_bytes; have *= 2)
        std::memcpy(chunk + have, chunk, std::min(have, chunk_bytes - have));
    const std::uint64_t whole = plan.whole;
    const std::size_t left = plan.left_bytes;
    r.add_piece(chunk, chunk_bytes);
    for (std::uint64_t more = whole - 1; more > 0;) {
        if (r.names_free(chunk_bytes) == 0) write_pieces(false);
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(more, r.names_free(chunk_bytes)));
        r.name_again({chunk, chunk_bytes}, n);
        more -= n;
    }
    if (left > 0) {
        if (r.names_free(left) == 0) write_pieces(false);
        r.name_again({chunk + chunk_bytes - left, left}, 1);
    }
}

bool screen::write_pieces(bool release_store, write_bound bound)
{
    bool written = false;
    if (!failed()) {
        const auto pieces = runs_->pieces();
        file_error error = bound == write_bound::none ? system::write_output(pieces)
                                                      : system::write_output_within(pieces, last_write_most);
        written = !error;
        if (error) failed_with(std::move(error));
    }
    runs_->piece_count = 0;
    runs_->named = 0;
    if (release_store) runs_->used = 0;
    return written;
}

void screen::flush()
{
    if (runs_->piece_count > 0) write_pieces(true);
    runs_->used = 0;
}

void screen::write_last(std::string_view text)
{
    // Never through flush(), whose write has no bound: the text is named
    // as it is after what waits, and written with it. Only when the list of
    // pieces is full does what waits go first, and the text is given up
    // with it when the console does not take it in time.
    runs& r = *runs_;
    if (r.pieces_free() == 0 && !write_pieces(false, write_bound::last_write)) {
        r.used = 0;
        return;
    }
    r.add_piece(text.data(), text.size());
    write_pieces(true, write_bound::last_write);
}

}  // namespace zelbanik::console
