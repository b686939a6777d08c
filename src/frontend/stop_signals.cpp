// The handler only notes the signal, or ends the program with calls that
// are safe in a handler (write, _exit). The lines it writes are kept in two
// buffers: it reads the one `Shown` names while the other is filled.
#include "frontend/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

namespace mainwin {

namespace {

volatile std::sig_atomic_t FirstSignal = 0;
volatile std::sig_atomic_t SecondSignal = 0; // a further signal has come
volatile std::sig_atomic_t Safe = 0;         // the battery file is written

constexpr size_t LinesCapacity = 16384;
char Lines[2][LinesCapacity];
volatile std::sig_atomic_t LinesSize[2] = {0, 0};
volatile std::sig_atomic_t Shown = 0;

[[noreturn]] void EndAtOnce() {
    const int shown = Shown;
    const char* at = Lines[shown];
    size_t left = static_cast<size_t>(LinesSize[shown]);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, at, left);
        if (n <= 0) break;
        at += n;
        left -= static_cast<size_t>(n);
    }
    ::_exit(128 + FirstSignal);
}

void OnStopSignal(int signal) {
    if (FirstSignal == 0) {
        FirstSignal = signal;
        return;
    }
    SecondSignal = 1;
    if (Safe) EndAtOnce();
}

} // namespace

void CatchStopSignals() {
    FirstSignal = 0;
    SecondSignal = 0;
    Safe = 0;
    LinesSize[Shown] = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        action.sa_flags = 0; // no SA_RESTART: a waiting call gives way
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

int StopSignal() { return FirstSignal; }

void BatteryIsSafe() {
    Safe = 1;
    if (SecondSignal) EndAtOnce();
}

void SetUnwrittenOutputs(const std::string& lines) {
    const int next = 1 - Shown;
    const size_t size = std::min(lines.size(), LinesCapacity);
    std::memcpy(Lines[next], lines.data(), size);
    LinesSize[next] = static_cast<std::sig_atomic_t>(size);
    std::atomic_signal_fence(std::memory_order_release);
    Shown = next;
}

} // namespace mainwin
