#include "console/answers.hpp"
#include "console/screen.hpp"
#include "shell/menu.hpp"
#include "shell/messages.hpp"

// The program takes no arguments; whatever is given is ignored.
int main()
{
    zelbanik::console::screen out;
    out.set_failure_handler([](const zelbanik::console::file_error& error) {
        zelbanik::console::write_error_output(zelbanik::shell::console_failure_message(error));
    });
    zelbanik::console::answers in(out);
    // Input that ends at a prompt leaves the cursor after it: the shell's
    // own prompt then starts on a line of its own.
    if (zelbanik::shell::main_menu(out, in) == zelbanik::shell::session::input_ended && out.is_terminal())
        out.write("\n");
    return 0;
}
