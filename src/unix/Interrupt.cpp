#include "unix/Interrupt.h"

#include <csignal>
#include <cstdlib>

namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void NoteSignal(int number)
{
    g_signal = number;
}

} // namespace

void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool Interrupted()
{
    return g_signal != 0;
}

void EndByInterrupt()
{
    int number = g_signal != 0 ? static_cast<int>(g_signal) : SIGINT;
    std::signal(number, SIG_DFL);
    std::raise(number);
    std::_Exit(128 + number);
}
