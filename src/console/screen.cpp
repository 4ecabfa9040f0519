#include "console/screen.hpp"

#include "console/system.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace zelbanik::console {

namespace {

// Text waiting to be written off a terminal sits in one store; it goes out
// when the store or the list of pieces is full.
constexpr std::size_t store_size = 64 * 1024;
// A run of one line is held as a chunk of a few copies of the line, named
// again and again in one gathered write: building a chunk costs more per
// copy than naming it once more. Short runs get a chunk of at most
// short_chunk_lines copies, long ones one with about a run's
// long_run_pieces-th part of its copies, within chunk_bytes_most.
constexpr std::size_t short_chunk_lines = 16;
constexpr std::size_t long_run_pieces = 4;
constexpr std::size_t chunk_bytes_most = 4096;
// Longer lines are taken one copy at a time.
constexpr std::size_t line_most = 32;

}  // namespace

struct screen::runs {
    std::unique_ptr<char[]> store = std::make_unique_for_overwrite<char[]>(store_size);
    std::size_t used = 0;                  // bytes of store taken
    std::vector<std::string_view> pieces;  // parts of store, in order
    std::size_t max_pieces = system::output_pieces_per_call();

    runs() { pieces.reserve(max_pieces); }

    std::size_t room() const { return store_size - used; }
    // A piece that follows the last one in the store joins it.
    void add_piece(const char* data, std::size_t size)
    {
        if (!pieces.empty()) {
            std::string_view& last = pieces.back();
            if (last.data() + last.size() == data) {
                last = {last.data(), last.size() + size};
                return;
            }
        }
        pieces.emplace_back(data, size);
    }
};

screen::screen() : terminal_((system::prepare_console(), system::output_is_terminal())), runs_(std::make_unique<runs>())
{
}

screen::~screen() { flush(); }

void screen::set_failure_handler(std::function<void(const file_error&)> handler)
{
    failure_handler_ = std::move(handler);
}

void screen::failed_with(file_error error)
{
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
    const std::array<std::string_view, 1> piece{text};
    if (auto error = system::write_output(piece)) failed_with(std::move(error));
}

void screen::append(std::string_view text)
{
    runs& r = *runs_;
    if (r.room() < text.size() || r.pieces.size() == r.max_pieces) flush();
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
    if (terminal_) write_out(text);
    else append(text);
}

void screen::new_screen(std::string_view text)
{
    if (!terminal_) {
        append(text);
        return;
    }
    if (failed()) return;
    if (auto error = system::write_new_screen(text)) failed_with(std::move(error));
}

void screen::repeat(std::string_view line, std::uint64_t times)
{
    if (line.empty() || times == 0) return;
    if (terminal_) {
        for (; times > 0 && !failed(); --times) write_out(line);
        return;
    }
    runs& r = *runs_;
    const std::size_t size = line.size();
    if (size > line_most) {
        for (; times > 0; --times) append(line);
        return;
    }
    // Copies in the chunk: all of a short run, a share of a long one.
    std::size_t copies = times < short_chunk_lines ? static_cast<std::size_t>(times) : short_chunk_lines;
    if (times > short_chunk_lines * long_run_pieces)
        copies = static_cast<std::size_t>(
            std::min<std::uint64_t>((times + long_run_pieces - 1) / long_run_pieces, chunk_bytes_most / size));
    const std::size_t chunk_bytes = copies * size;
    if (r.room() < chunk_bytes || r.pieces.size() + 2 > r.max_pieces) flush();
    char* chunk = r.store.get() + r.used;
    r.used += chunk_bytes;
    // The first copies by two stores each, of the line's first and last
    // 16 bytes, held in registers; the rest, if any, by doubling copies of
    // those.
    const std::size_t direct = std::min(copies, short_chunk_lines);
    if (size >= 16) {
        char head[16];
        char tail[16];
        std::memcpy(head, line.data(), 16);
        std::memcpy(tail, line.data() + size - 16, 16);
        for (std::size_t i = 0; i < direct; ++i) {
            std::memcpy(chunk + i * size, head, 16);
            std::memcpy(chunk + i * size + size - 16, tail, 16);
        }
    } else {
        for (std::size_t i = 0; i < direct; ++i) std::memcpy(chunk + i * size, line.data(), size);
    }
    for (std::size_t have = direct * size; have < chunk_bytes; have *= 2)
        std::memcpy(chunk + have, chunk, std::min(have, chunk_bytes - have));
    const std::uint64_t whole = times / copies;
    const std::size_t left = static_cast<std::size_t>(times - whole * copies) * size;
    r.add_piece(chunk, chunk_bytes);
    for (std::uint64_t more = whole - 1; more > 0;) {
        if (r.pieces.size() == r.max_pieces) write_pieces(false);
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(more, r.max_pieces - r.pieces.size()));
        r.pieces.insert(r.pieces.end(), n, std::string_view(chunk, chunk_bytes));
        more -= n;
    }
    if (left > 0) {
        if (r.pieces.size() == r.max_pieces) write_pieces(false);
        r.pieces.emplace_back(chunk + chunk_bytes - left, left);
    }
}

void screen::write_pieces(bool release_store)
{
    if (!failed())
        if (auto error = system::write_output(runs_->pieces)) failed_with(std::move(error));
    runs_->pieces.clear();
    if (release_store) runs_->used = 0;
}

void screen::flush()
{
    if (!runs_->pieces.empty()) write_pieces(true);
    runs_->used = 0;
}

}  // namespace zelbanik::console
