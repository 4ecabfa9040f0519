#include "codec/block_kernels.hpp"
#include "console/answers.hpp"
#include "console/environment.hpp"
#include "console/screen.hpp"
#include "shell/menu.hpp"
#include "shell/messages.hpp"
#include "shell/texts.hpp"

#include <new>

namespace {

int run_program()
{
    // A switch for testing and diagnosis: the kernels every conversion uses.
    // Set but empty, it is not set.
    if (const auto kernels = zelbanik::console::environment_value("ZELBANIK_KERNELS"); kernels && !kernels->empty())
        if (!zelbanik::codec::use_block_kernels(*kernels))
            zelbanik::console::write_error_output(zelbanik::shell::unknown_kernels_message(*kernels));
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

}  // namespace

// The program takes no arguments; whatever is given is ignored. What it
// cannot go on without ends it here, once the terminal is restored on the
// way out: with a message and status 1.
int main()
{
    try {
        return run_program();
    } catch (const std::bad_alloc&) {
        zelbanik::console::write_error_output(zelbanik::shell::texts::out_of_memory);
    } catch (...) {
        zelbanik::console::write_error_output(zelbanik::shell::texts::cannot_go_on);
    }
    return 1;
}
