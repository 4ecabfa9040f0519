#pragma once

namespace zelbanik::shell {

// Whether the dialogue goes on, or standard input has ended.
enum class session { goes_on, input_ended };

}  // namespace zelbanik::shell
