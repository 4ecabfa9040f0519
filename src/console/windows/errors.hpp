#pragma once

#include "console/file_error.hpp"

#include <cstdint>

namespace zelbanik::console::windows {

// The user's terms for a Win32 error code (GetLastError), the same terms
// the POSIX side gives for errno.
file_error error_from_win32(std::uint32_t error_code);

// The same, for the error of the call that just failed.
file_error last_error();

}  // namespace zelbanik::console::windows
