#include "console/screen.hpp"

#include "console/system.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace zelbanik::console {

namespace {

constexpr std::size_t flush_threshold = 64 * 1024;
constexpr std::size_t chunk_size = 4 * 1024;
constexpr std::size_t chunk_count = 64;

}  // namespace

// Text waiting to be written off a terminal. A long run of one line is held
// as a chunk with the line many times over, named again and again in one
// gathered write: its cost does not grow with its length. Runs of several
// lines wait for one write together, each in a chunk of its own.
struct screen::runs {
    std::string buffer;
    std::vector<std::string_view> pieces;  // parts of buffer and of chunks
    std::vector<std::string> chunks;
    std::size_t next_chunk = 0;
    std::size_t max_pieces = system::output_pieces_per_call();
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
    // Pieces waiting to be written point into the buffer: they go first.
    if (!runs_->pieces.empty()) flush();
    runs_->buffer.append(text);
    if (runs_->buffer.size() >= flush_threshold) flush();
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
    const std::size_t per_chunk = std::max<std::size_t>(1, chunk_size / line.size());
    if (times <= per_chunk && r.pieces.empty()) {
        // Doubling copies within the buffer, with room reserved first so
        // that the copies never read from storage that moved.
        const std::size_t start = r.buffer.size();
        const std::size_t bytes = static_cast<std::size_t>(times) * line.size();
        r.buffer.reserve(start + bytes);
        r.buffer.append(line);
        while (r.buffer.size() - start < bytes) {
            const std::size_t have = r.buffer.size() - start;
            r.buffer.append(r.buffer.data() + start, std::min(have, bytes - have));
        }
        if (r.buffer.size() >= flush_threshold) flush();
        return;
    }
    if (r.chunks.empty()) r.chunks.resize(chunk_count);
    if (r.next_chunk == r.chunks.size() || r.pieces.size() + 2 > r.max_pieces) flush();
    if (r.pieces.empty()) r.next_chunk = 0;
    if (r.pieces.empty() && !r.buffer.empty()) r.pieces.push_back(r.buffer);
    std::string& chunk = r.chunks[r.next_chunk++];
    chunk.assign(line);
    // Doubling copies: a few memcpy calls fill the chunk.
    const std::size_t chunk_bytes = per_chunk * line.size();
    while (chunk.size() < chunk_bytes) chunk.append(chunk, 0, std::min(chunk.size(), chunk_bytes - chunk.size()));
    while (times > 0) {
        if (r.pieces.size() == r.max_pieces) write_pieces();
        const std::uint64_t k = std::min<std::uint64_t>(times, per_chunk);
        r.pieces.emplace_back(chunk.data(), static_cast<std::size_t>(k) * line.size());
        times -= k;
    }
}

void screen::write_pieces()
{
    if (!failed())
        if (auto error = system::write_output(runs_->pieces)) failed_with(std::move(error));
    runs_->pieces.clear();
    runs_->buffer.clear();
}

void screen::flush()
{
    if (!runs_->pieces.empty()) {
        write_pieces();
        return;
    }
    if (runs_->buffer.empty()) return;
    write_out(runs_->buffer);
    runs_->buffer.clear();
}

}  // namespace zelbanik::console
