/*
 * Flushes pending output even when no wait follows, then lets the answers keep what was typed
 * before the key.
 */
#include "console/key_wait.hpp"

#include "console/answers.hpp"
#include "console/screen.hpp"
#include "console/system.hpp"

namespace zelbanik::console {

void wait_for_key(screen& out, answers& in)
{
    out.flush();
    if (!out.is_terminal()) return;
    system::wait_for_key([&in](std::string_view typed_ahead) { in.keep(typed_ahead); });
}

}  // namespace zelbanik::console
