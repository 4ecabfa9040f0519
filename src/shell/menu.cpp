/*
 * Runs the main menu: shows it, reads an answer, and either leaves, opens the chosen conversion's
 * screen or reports a wrong choice, then starts over.
 */
#include "shell/menu.hpp"

#include "console/key_wait.hpp"
#include "shell/answer.hpp"
#include "shell/conversion_screen.hpp"
#include "shell/conversions.hpp"
#include "shell/texts.hpp"

#include <string>

namespace zelbanik::shell {

namespace {

constexpr int exit_choice = 7;

std::string menu_text()
{
    std::string text;
    text.append(texts::banner_title)
        .append(texts::banner_line)
        .append(texts::menu_entries)
        .append(texts::menu_prompt);
    return text;
}

}  // namespace

session main_menu(console::screen& out, console::answers& in)
{
    const std::string menu = menu_text();
    for (;;) {
        out.new_screen(menu);
        const auto answer = in.read_answer();
        if (!answer) return session::input_ended;
        const auto choice = parse_number(*answer);
        if (choice == exit_choice) return session::goes_on;
        // An answer that is no number holds no value: it cannot equal 7 and skips the lookup, so
        // "abc" ends at wrong_choice just as 9 does.
        if (const auto chosen = choice ? conversion_for(*choice) : std::nullopt) {
            if (conversion_screen(*chosen, out, in) == session::input_ended) return session::input_ended;
            continue;
        }
        out.write(texts::wrong_choice);
        console::wait_for_key(out, in);
    }
}

}  // namespace zelbanik::shell
