#pragma once

#include <optional>
#include <string>

namespace zelbanik::console {

// The value of the environment variable `name`, when it is set.
std::optional<std::string> environment_value(const char* name);

}  // namespace zelbanik::console
