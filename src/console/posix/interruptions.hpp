#pragma once

namespace zelbanik::console::posix {

// True from a request to stop during a conversion until the conversion has
// saved its output: the console must not hold the program up meanwhile.
bool stop_requested_while_watched();

}  // namespace zelbanik::console::posix
