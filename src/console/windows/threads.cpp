// Helper threads on Windows.

#include "console/system.hpp"

#include <new>
#include <windows.h>

namespace zelbanik::console::system {

struct helper_thread {
    void (*run)(void*);
    void* argument;
    HANDLE thread;
};

namespace {

// A helper only waits and writes: a small stack leaves room under a tight
// limit of memory.
constexpr SIZE_T helper_stack_size = 256 * 1024;

DWORD WINAPI helper_thread_entry(void* thread)
{
    auto* started = static_cast<helper_thread*>(thread);
    started->run(started->argument);
    return 0;
}

}  // namespace

void helper_thread_join::operator()(helper_thread* thread) const
{
    ::WaitForSingleObject(thread->thread, INFINITE);
    ::CloseHandle(thread->thread);
    delete thread;
}

helper_thread_handle start_helper_thread(void (*run)(void*), void* argument)
{
    auto* started = new (std::nothrow) helper_thread{run, argument, nullptr};
    if (!started) return {};
    started->thread = ::CreateThread(nullptr, helper_stack_size, helper_thread_entry, started,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!started->thread) {
        delete started;
        return {};
    }
    return helper_thread_handle(started);
}

// Console control events run on a thread of their own on Windows; a helper
// thread needs nothing.
void prepare_helper_thread() {}

}  // namespace zelbanik::console::system
