// Ctrl+C, Ctrl+Break and the console window's closing during a conversion
// on Windows. One console control handler serves the whole program: it
// always puts the console modes back first.

#include "console/system.hpp"
#include "console/windows/console.hpp"

#include <atomic>

namespace zelbanik::console::system {

namespace {

std::atomic<bool> watching{false};
std::atomic<bool> requested{false};

BOOL WINAPI on_control_event(DWORD event)
{
    if (watching) {
        requested = true;
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
        // A closed window, logoff or shutdown ends the process as soon as
        // this returns: it waits, for as long as Windows allows, until
        // the conversion has saved its output and ended the program.
        ::Sleep(INFINITE);
    }
    windows::restore_console_modes();
    return FALSE;  // the system's own handling: the program ends
}

}  // namespace

void watch_interruptions()
{
    requested = false;
    watching = true;
}

void stop_watching_interruptions() { watching = false; }

bool interruption_requested() { return requested; }

void let_interruption_take_effect()
{
    if (!requested.exchange(false)) return;
    windows::restore_console_modes();
    // The status the system's handler ends a program with on Ctrl+C.
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace zelbanik::console::system

namespace zelbanik::console::windows {

void handle_console_control_events() { ::SetConsoleCtrlHandler(system::on_control_event, TRUE); }

}  // namespace zelbanik::console::windows
