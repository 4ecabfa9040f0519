#pragma once

#include "console/answers.hpp"
#include "console/screen.hpp"
#include "shell/conversions.hpp"
#include "shell/session.hpp"

namespace zelbanik::shell {

// The dialogue of one conversion: batch after batch of files, until the
// count is answered with 0 (back to the menu) or standard input ends.
session conversion_screen(const conversion& chosen, console::screen& out, console::answers& in);

}  // namespace zelbanik::shell
