#pragma once

namespace zelbanik::console {

class screen;
class answers;

// Waits for one key on the keyboard, without echo, and discards it. The
// request is only waited on when it can be seen: when standard output is
// a terminal that has a keyboard. What was typed ahead stays answers: an
// unfinished line is the start of the next answer.
// The terminal's settings are restored on every way out, signals included.
void wait_for_key(screen& out, answers& in);

}  // namespace zelbanik::console
