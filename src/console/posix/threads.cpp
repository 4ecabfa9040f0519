// Helper threads on POSIX systems.

#include "console/system.hpp"

#include <csignal>
#include <pthread.h>

namespace zelbanik::console::system {

void prepare_helper_thread()
{
    // Blocked here, every signal is delivered to the main thread: a stop
    // request then interrupts the main thread's write to a console that
    // does not take it, instead of landing on a thread that is not waiting.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace zelbanik::console::system
