/*
 * Each call goes straight to the system layer; the watch object holds no state itself, so a noted
 * request outlives it there.
 */
#include "console/interruptions.hpp"

#include "console/system.hpp"

namespace zelbanik::console {

interruption_watch::interruption_watch() { system::watch_interruptions(); }
interruption_watch::~interruption_watch() { system::stop_watching_interruptions(); }
bool interruption_watch::requested() const { return system::interruption_requested(); }

void end_by_interruption() { system::let_interruption_take_effect(); }

}  // namespace zelbanik::console
