#pragma once

#include "console/file_error.hpp"

namespace zelbanik::console::posix {

// The user's terms for an errno value.
file_error error_from_errno(int error_number);

}  // namespace zelbanik::console::posix
