#include "shell/file_conversion.hpp"

#include "codec/block_kernels.hpp"
#include "console/interruptions.hpp"
#include "shell/texts.hpp"

namespace zelbanik::shell {

namespace {

static_assert(console::input_file::block_size * codec::max_digits_per_byte + codec::block_encode_slack <=
                  console::output_file::buffer_size,
              "a block's digits must fit the output buffer");

constexpr stop_reason reason_of(codec::feed_result result)
{
    switch (result) {
    case codec::feed_result::bad_character: return stop_reason::bad_character;
    case codec::feed_result::group_too_large: return stop_reason::group_too_large;
    case codec::feed_result::going_on: break;
    }
    return stop_reason::going_on;
}

// Why the input gave no more: its end, a read given up for a request to
// stop, or a read that failed.
stop_reason reason_input_ended(const console::file_error& error)
{
    if (error.problem == console::file_problem::given_up) return stop_reason::interrupted;
    return error ? stop_reason::read_failed : stop_reason::end_of_input;
}

// Whatever ends a run between blocks: the user's request to stop, or a
// console that cannot be written any more.
struct run_watch {
    console::screen& out;
    console::interruption_watch interruption;

    stop_reason reason_to_stop() const
    {
        if (interruption.requested()) return stop_reason::interrupted;
        if (out.failed()) return stop_reason::console_failed;
        return stop_reason::going_on;
    }
};

// How the reading of one input went.
struct file_run {
    stop_reason reason = stop_reason::end_of_input;
    std::uint64_t bytes_read = 0;
    std::uint8_t stopping_character = 0;
};

// The step of an encoding: each block taken whole, as its digits.
struct encode_step {
    codec::digit_system system;

    std::size_t room_for(std::size_t bytes) const
    {
        return bytes * static_cast<std::size_t>(codec::digits_per_byte(system)) + codec::block_encode_slack;
    }
    codec::block_feed operator()(std::span<const std::uint8_t> block, char*& cursor) const
    {
        cursor = codec::encode_block(system, block, cursor);
        return {block.size(), codec::feed_result::going_on};
    }
};

// The step of a decoding: the block handed to the decoder, which stops after
// the first character it cannot take. A byte-order mark at the start of the
// text is passed over first, and counted as taken, so that positions in
// messages count it too.
struct decode_step {
    codec::digit_decoder& decoder;
    bool at_text_start = true;

    static std::size_t room_for(std::size_t bytes) { return bytes; }
    codec::block_feed operator()(std::span<const std::uint8_t> block, char*& cursor)
    {
        const std::size_t mark = at_text_start ? codec::byte_order_mark_length(block) : 0;
        at_text_start = false;
        const codec::block_feed fed = codec::feed_block(decoder, block.subspan(mark), cursor);
        return {mark + fed.consumed, fed.result};
    }
};

// Reads the input in blocks and converts each with `step`, which takes the
// block, or the block up to the character it stops at; the progress line is
// brought up to the last byte taken, as if it had been shown byte by byte.
template <class Step>
file_run convert_blocks(Step step, console::input_file& input, console::output_file& output, progress_line& progress,
                        const run_watch& watch)
{
    const std::uint64_t length = input.length();
    file_run run;
    for (;;) {
        const auto block = input.read_block();
        if (block.empty()) {
            run.reason = reason_input_ended(input.error());
            break;
        }
        // Looked at once the block is read: an input found at its end is
        // converted whole, whatever came meanwhile.
        if ((run.reason = watch.reason_to_stop()) != stop_reason::going_on) break;
        char* cursor = output.reserve(step.room_for(block.size()));
        if (cursor == nullptr) {
            run.reason = stop_reason::interrupted;
            break;
        }
        const codec::block_feed taken = step(block, cursor);
        run.bytes_read += taken.consumed;
        progress.update_to(run.bytes_read, length);
        output.commit(cursor);
        if ((run.reason = reason_of(taken.result)) != stop_reason::going_on) {
            run.stopping_character = block[taken.consumed - 1];
            break;
        }
        if (output.error()) {
            run.reason = stop_reason::write_failed;
            break;
        }
    }
    return run;
}

// A decode conversion has a decoder; an encode conversion has none.
file_run run_conversion(const conversion& chosen, console::input_file& input, console::output_file& output,
                        std::optional<codec::digit_decoder>& decoder, progress_line& progress, const run_watch& watch)
{
    if (!decoder) return convert_blocks(encode_step{chosen.system}, input, output, progress, watch);
    return convert_blocks(decode_step{*decoder}, input, output, progress, watch);
}

}  // namespace

file_outcome convert_file(const conversion& chosen, const file_names& files, console::screen& out,
                          std::optional<codec::digit_decoder>& decoder, progress_line& progress)
{
    file_outcome outcome;
    console::input_file input;
    if (auto error = input.open(files.input)) return {.reason = stop_reason::input_not_opened, .error = error};
    console::output_file output;
    if (auto error = output.create(files.output, input)) {
        const bool same = error.problem == console::file_problem::same_as_input;
        return {.reason = same ? stop_reason::output_is_input : stop_reason::output_not_created, .error = error};
    }
    // Until both files are closed, neither a request to stop nor a console
    // that fails may lose what has been converted.
    out.set_failure_mode(console::screen::on_failure::remember);
    outcome.length = input.length();
    out.write(texts::files_open);
    progress.start();
    if (decoder) decoder->reset_group();
    file_run run;
    {
        const run_watch watch{out, {}};
        run = run_conversion(chosen, input, output, decoder, progress, watch);
        progress.finish(run.bytes_read);
        outcome.input_grew = input.grew();
        input.close();
        console::file_error write_error = output.close();
        if (run.reason == stop_reason::read_failed) outcome.error = input.error();
        else if (write_error.problem == console::file_problem::given_up) {
            // The writes were given up for a request to stop: the output
            // holds what reached it, a part from the start.
            run.reason = stop_reason::interrupted;
        } else if (write_error) {
            if (run.reason != stop_reason::interrupted) run.reason = stop_reason::write_failed;
            outcome.error = std::move(write_error);
        }
        // The last write and the close can take long (a slow disk, a device
        // that blocks): a request that came meanwhile must not be lost.
        outcome.stop_requested = watch.interruption.requested();
    }
    // A console that failed after the whole input was converted stops the
    // program, but the output is complete.
    if (out.failed() && run.reason != stop_reason::interrupted && run.reason != stop_reason::end_of_input)
        run.reason = stop_reason::console_failed;
    out.set_failure_mode(console::screen::on_failure::end_program);

    outcome.reason = run.reason;
    outcome.bytes_read = run.bytes_read;
    outcome.stopping_character = run.stopping_character;
    if (decoder) {
        outcome.group_value = decoder->partial_sum();
        outcome.group_offset = run.bytes_read + 1 - static_cast<std::uint64_t>(decoder->group_span());
        outcome.digits_left = decoder->pending_digits();
    }
    return outcome;
}

}  // namespace zelbanik::shell
