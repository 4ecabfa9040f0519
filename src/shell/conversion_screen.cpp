#include "shell/conversion_screen.hpp"

#include "codec/decoder.hpp"
#include "console/interruptions.hpp"
#include "console/key_wait.hpp"
#include "shell/answer.hpp"
#include "shell/file_conversion.hpp"
#include "shell/messages.hpp"
#include "shell/progress_line.hpp"
#include "shell/texts.hpp"

#include <optional>
#include <string>
#include <variant>

namespace zelbanik::shell {

namespace {

enum class names_answer { given, batch_abandoned, input_ended };

// Asks for the names of file number `k`: the file read, then the file
// written. "0" at either prompt abandons the batch.
names_answer ask_names(const conversion& chosen, std::int64_t k, console::screen& out, console::answers& in,
                       console::answer& input, console::answer& output)
{
    out.write(std::string(texts::file_number) + std::to_string(k) + std::string(chosen.first_prompt));
    auto first = in.read_answer();
    if (!first) return names_answer::input_ended;
    if (first->text == texts::exit_token) return names_answer::batch_abandoned;
    out.write(chosen.second_prompt);
    auto second = in.read_answer();
    if (!second) return names_answer::input_ended;
    if (second->text == texts::exit_token) return names_answer::batch_abandoned;
    input = std::move(*first);
    output = std::move(*second);
    return names_answer::given;
}

// Tells how the conversion ended. A request to end the program during a
// conversion ends it, once the user has been told; a conversion stopped by a
// console that cannot be written is told on standard error instead.
void tell_outcome(const conversion& chosen, const file_names& files, const file_outcome& outcome,
                  console::screen& out)
{
    if (outcome.reason == stop_reason::console_failed) out.end_for_failure(stopped_conversion_message(files));
    if (out.failed()) out.end_for_failure();
    if (outcome.reason == stop_reason::interrupted || outcome.stop_requested) {
        // A console that does not take the message must not keep the
        // program from ending.
        out.write_last(outcome_message(chosen, files, outcome) + "\n");
        console::end_by_interruption();
        return;
    }
    out.write(outcome_message(chosen, files, outcome));
}

}  // namespace

session conversion_screen(const conversion& chosen, console::screen& out, console::answers& in)
{
    std::optional<codec::digit_decoder> decoder;
    if (chosen.direction == conversion_direction::decode) decoder.emplace(chosen.system);
    progress_line progress(out);
    std::string screen_top;
    screen_top.append(chosen.heading).append(texts::exit_notice).append(texts::count_prompt);

    for (;;) {
        out.new_screen(screen_top);
        const auto answer = in.read_answer();
        if (!answer) return session::input_ended;
        // An answer that is not a number starts a new batch, as a negative
        // count does.
        const int count = parse_number(*answer).value_or(-1);
        if (count == 0) return session::goes_on;
        for (std::int64_t k = 1; k <= count; ++k) {
            console::answer input, output;
            const names_answer names = ask_names(chosen, k, out, in, input, output);
            if (names == names_answer::input_ended) return session::input_ended;
            if (names == names_answer::batch_abandoned) break;
            if (input.length == console::answer_length::too_long || output.length == console::answer_length::too_long) {
                out.write(names_too_long_message(input, output, in.limit()));
            } else {
                const file_names files{std::move(input.text), std::move(output.text)};
                tell_outcome(chosen, files, convert_file(chosen, files, out, decoder, progress), out);
            }
            out.write(texts::press_any_key);
            console::wait_for_key(out, in);
        }
    }
}

}  // namespace zelbanik::shell
