// The handler writes a byte into a pipe the watcher thread reads. While a
// box is open and an end is pending, the watcher ends this process's
// children (the box's process; the program starts no others) until the
// main thread has closed the box.
#include "platform/end_signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/sdl.h"

namespace platform::sdl {

namespace {

std::atomic<int> EndSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler sets it");
int Wake[2] = {-1, -1}; // the handler's pipe to the watcher

std::mutex BoxMutex;
std::condition_variable BoxClosed;
bool BoxOpen = false;

void NoteEndSignal(int signal) {
    const int saved = errno;
    EndSignal = signal;
    const char byte = 0;
    (void)!::write(Wake[1], &byte, 1);
    errno = saved;
}

// The parent of process `pid`, from /proc; 0 when it cannot be read.
pid_t ParentOf(const char* pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    std::FILE* file = std::fopen(path, "re");
    if (!file) return 0;
    char stat[512];
    const size_t size = std::fread(stat, 1, sizeof stat - 1, file);
    std::fclose(file);
    stat[size] = '\0';
    // "PID (NAME) STATE PPID ...", where NAME may hold anything.
    const char* name = nullptr;
    for (const char* at = stat; *at; ++at)
        if (*at == ')') name = at;
    int parent = 0;
    return name && std::sscanf(name + 1, " %*c %d", &parent) == 1 ? parent : 0;
}

void EndChildren() {
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid > 0 && *end == '\0' && ParentOf(entry->d_name) == self)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    ::closedir(proc);
}

void Watch() {
    for (;;) {
        char byte;
        const ssize_t n = ::read(Wake[0], &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        std::unique_lock lock(BoxMutex);
        while (BoxOpen && EndSignal != 0) {
            EndChildren();
            BoxClosed.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
}

} // namespace

void HandleEndSignals() {
    if (::pipe2(Wake, O_CLOEXEC) != 0) return;
    ::fcntl(Wake[1], F_SETFL, O_NONBLOCK); // the handler never waits
    std::thread(Watch).detach();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction handler = {};
        handler.sa_handler = NoteEndSignal;
        sigemptyset(&handler.sa_mask);
        ::sigaction(signal, &handler, nullptr);
    }
}

int TakeEndSignal() { return EndSignal.exchange(0); }

bool EndSignalled() { return EndSignal != 0; }

bool OpenMessageBox() {
    const std::lock_guard lock(BoxMutex);
    if (EndSignal != 0) return false;
    BoxOpen = true;
    return true;
}

void CloseMessageBox() {
    {
        const std::lock_guard lock(BoxMutex);
        BoxOpen = false;
    }
    BoxClosed.notify_all();
}

} // namespace platform::sdl
