// Helper threads on POSIX systems.

#include "console/system.hpp"

#include <algorithm>
#include <climits>
#include <csignal>
#include <new>
#include <pthread.h>

namespace zelbanik::console::system {

struct helper_thread {
    void (*run)(void*);
    void* argument;
    pthread_t thread;
};

namespace {

// A helper only waits and writes: a small stack leaves room under a tight
// limit of memory, where the default of several megabytes may not fit.
constexpr std::size_t helper_stack_size = 256 * 1024;

std::size_t stack_size()
{
#ifdef PTHREAD_STACK_MIN
    return std::max<std::size_t>(helper_stack_size, PTHREAD_STACK_MIN);
#else
    return helper_stack_size;
#endif
}

extern "C" void* helper_thread_entry(void* thread)
{
    auto* started = static_cast<helper_thread*>(thread);
    started->run(started->argument);
    return nullptr;
}

}  // namespace

void helper_thread_join::operator()(helper_thread* thread) const
{
    ::pthread_join(thread->thread, nullptr);
    delete thread;
}

helper_thread_handle start_helper_thread(void (*run)(void*), void* argument)
{
    auto* started = new (std::nothrow) helper_thread{run, argument, {}};
    if (!started) return {};
    pthread_attr_t attributes;
    bool created = false;
    if (::pthread_attr_init(&attributes) == 0) {
        ::pthread_attr_setstacksize(&attributes, stack_size());
        created = ::pthread_create(&started->thread, &attributes, helper_thread_entry, started) == 0;
        ::pthread_attr_destroy(&attributes);
    }
    if (!created) {
        delete started;
        return {};
    }
    return helper_thread_handle(started);
}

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
