#pragma once

#include "console/terminal.hpp"

namespace zelbanik::shell {

// Whether the dialogue goes on, or standard input has ended.
enum class session { goes_on, input_ended };

// The main menu, shown again after every conversion screen, until the user
// chooses 7 or standard input ends.
void main_menu(console::screen& out, console::answers& in);

}  // namespace zelbanik::shell
