#pragma once

#include "console/answers.hpp"
#include "console/screen.hpp"
#include "shell/session.hpp"

namespace zelbanik::shell {

// The main menu, shown again after every conversion screen, until the user
// chooses 7 (the session goes on to its end) or standard input ends.
session main_menu(console::screen& out, console::answers& in);

}  // namespace zelbanik::shell
