// Helper threads on Windows.

#include "console/system.hpp"

namespace zelbanik::console::system {

// Console control events run on a thread of their own on Windows; a helper
// thread needs nothing.
void prepare_helper_thread() {}

}  // namespace zelbanik::console::system
