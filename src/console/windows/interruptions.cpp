// Ctrl+C, Ctrl+Break and the console window's closing during a conversion
// on Windows. One console control handler serves the whole program: it
// always puts the console modes back first.

#include "console/system.hpp"
#include "console/windows/console.hpp"

#include <atomic>

namespace zelbanik::console {

namespace {

std::atomic<bool> watching{false};
std::atomic<bool> requested{false};
HANDLE main_thread = nullptr;
DWORD main_thread_id = 0;
std::atomic<bool> main_thread_may_block{false};

// How long a Ctrl+C goes on breaking off the main thread's blocked writes:
// one that had only just begun when the request came is caught as well.
constexpr int cancel_rounds = 10;
constexpr DWORD cancel_pause_ms = 20;

BOOL WINAPI on_control_event(DWORD event)
{
    if (watching) {
        requested = true;
        // The handler runs on a thread of its own: a write that a console
        // or pipe does not take is broken off, so that the conversion can
        // save its output at once.
        const bool closing = event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT;
        for (int round = 0; watching && (closing || round < cancel_rounds); ++round) {
            windows::cancel_main_thread_io();
            ::Sleep(cancel_pause_ms);
        }
        if (!closing) return TRUE;
        // A closed window, logoff or shutdown ends the process as soon as
        // this returns: it waits, for as long as Windows allows (about 5 s),
        // until the conversion has saved its output and ended the program.
        ::Sleep(INFINITE);
    }
    windows::restore_console_modes();
    return FALSE;  // the system's own handling: the program ends
}

}  // namespace

void system::watch_interruptions()
{
    requested = false;
    watching = true;
}

void system::stop_watching_interruptions() { watching = false; }

bool system::interruption_requested() { return requested; }

void system::let_interruption_take_effect()
{
    if (!requested.exchange(false)) return;
    windows::restore_console_modes();
    // The status the system's handler ends a program with on Ctrl+C.
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

bool windows::stop_requested_while_watched() { return watching && requested; }

void windows::cancel_main_thread_io()
{
    if (main_thread != nullptr && main_thread_may_block) ::CancelSynchronousIo(main_thread);
}

windows::blocking_write::blocking_write(HANDLE handle)
    : marked_(::GetCurrentThreadId() == main_thread_id && ::GetFileType(handle) != FILE_TYPE_DISK)
{
    if (marked_) main_thread_may_block = true;
}

windows::blocking_write::~blocking_write()
{
    if (marked_) main_thread_may_block = false;
}

void windows::handle_console_control_events()
{
    // A handle of the main thread itself (GetCurrentThread gives a
    // stand-in that means whichever thread uses it).
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &main_thread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS);
    main_thread_id = ::GetCurrentThreadId();
    ::SetConsoleCtrlHandler(on_control_event, TRUE);
}

}  // namespace zelbanik::console
