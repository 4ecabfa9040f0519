// Interrupt, terminate and hang-up signals during a conversion on POSIX.

#include "console/system.hpp"

#include <array>
#include <csignal>

namespace zelbanik::console::system {

namespace {

constexpr std::array interrupting_signals{SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t requested_signal = 0;
std::array<struct sigaction, interrupting_signals.size()> previous_actions{};
std::array<bool, interrupting_signals.size()> watched{};

extern "C" void note_signal(int signal_number) { requested_signal = signal_number; }

}  // namespace

void watch_interruptions()
{
    requested_signal = 0;
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i) {
        watched[i] = ::sigaction(interrupting_signals[i], nullptr, &previous_actions[i]) == 0 &&
                     previous_actions[i].sa_handler != SIG_IGN;
        if (watched[i]) ::sigaction(interrupting_signals[i], &action, nullptr);
    }
}

void stop_watching_interruptions()
{
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i)
        if (watched[i]) ::sigaction(interrupting_signals[i], &previous_actions[i], nullptr);
    watched = {};
}

bool interruption_requested() { return requested_signal != 0; }

void let_interruption_take_effect()
{
    const int signal_number = requested_signal;
    requested_signal = 0;
    if (signal_number != 0) ::raise(signal_number);
}

}  // namespace zelbanik::console::system
