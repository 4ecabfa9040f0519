// Interrupt, terminate and hang-up signals during a conversion on POSIX.

#include "console/posix/interruptions.hpp"
#include "console/system.hpp"

#include <array>
#include <csignal>

namespace zelbanik::console {

namespace {

constexpr std::array interrupting_signals{SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t requested_signal = 0;
std::array<struct sigaction, interrupting_signals.size()> previous_actions{};
std::array<bool, interrupting_signals.size()> watched{};
bool watching = false;

extern "C" void note_signal(int signal_number) { requested_signal = signal_number; }

}  // namespace

void system::watch_interruptions()
{
    requested_signal = 0;
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write to a console that does not take it (a full
    // pipe, a terminal stopped by Ctrl-S) must wake up, or the request
    // would wait for the console.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i) {
        watched[i] = ::sigaction(interrupting_signals[i], nullptr, &previous_actions[i]) == 0 &&
                     previous_actions[i].sa_handler != SIG_IGN;
        if (watched[i]) ::sigaction(interrupting_signals[i], &action, nullptr);
    }
    watching = true;
}

void system::stop_watching_interruptions()
{
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i)
        if (watched[i]) ::sigaction(interrupting_signals[i], &previous_actions[i], nullptr);
    watched = {};
    watching = false;
}

bool system::interruption_requested() { return requested_signal != 0; }

bool posix::stop_requested_while_watched() { return watching && system::interruption_requested(); }

void system::let_interruption_take_effect()
{
    const int signal_number = requested_signal;
    requested_signal = 0;
    if (signal_number != 0) ::raise(signal_number);
}

}  // namespace zelbanik::console
