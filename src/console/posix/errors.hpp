#pragma once

#include "console/files.hpp"

namespace zelbanik::console::posix {

// The user's terms for an errno value.
file_error error_from_errno(int error_number);

}  // namespace zelbanik::console::posix
