#include "run_vobix.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace vobixtest {

namespace {

// The folders made for tests, removed when the test program ends.
struct TempFolders {
    std::vector<std::string> Paths;
    ~TempFolders() {
        std::error_code ignored;
        for (const std::string& path : Paths)
            std::filesystem::remove_all(path, ignored);
    }
};
TempFolders Made;

} // namespace

std::string MakeTempFolder() {
    std::string pattern = ::testing::TempDir() + "vobix-XXXXXX";
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    Made.Paths.push_back(pattern);
    return pattern;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

StartedProgram StartVobix(const std::vector<std::string>& args, const std::string& cwd,
                          const ProgramSetup& setup) {
    StartedProgram started;
    const std::string capture = MakeTempFolder();
    started.OutPath = capture + "/out";
    started.ErrPath = capture + "/err";

    std::vector<char*> argv;
    std::string program = VOBIX_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    int outFds[2] = {-1, -1};
    if ((setup.StdinFromPipe && ::pipe2(pipeFds, O_CLOEXEC) != 0) ||
        (setup.StdoutToPipe && ::pipe2(outFds, O_CLOEXEC) != 0)) {
        ADD_FAILURE() << "pipe failed";
        return started;
    }
    // A test writing to a program that has ended sees EPIPE, not SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // Only async-signal-safe calls between fork and exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
            std::signal(signal, SIG_DFL);
        if (setup.IgnoreSighup) std::signal(SIGHUP, SIG_IGN);
        if (setup.FileSizeLimit != RLIM_INFINITY) {
            const rlimit limit{setup.FileSizeLimit, setup.FileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        const int out = ::open(started.OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(started.ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        if (pipeFds[0] >= 0 && ::dup2(pipeFds[0], 0) < 0) ::_exit(126);
        if (outFds[1] >= 0 && ::dup2(outFds[1], 1) < 0) ::_exit(126);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    if (outFds[1] >= 0) ::close(outFds[1]);
    if (pid < 0) {
        ADD_FAILURE() << "cannot start " << program;
        for (const int fd : {pipeFds[1], outFds[0]})
            if (fd >= 0) ::close(fd);
        return started;
    }
    started.Pid = pid;
    started.StdinFd = pipeFds[1];
    started.StdoutFd = outFds[0];
    started.TimeLimitSeconds = setup.TimeLimitSeconds;
    return started;
}

bool WaitOrKill(pid_t pid, double seconds, int& status, long* peakKilobytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    rusage usage{};
    bool ended = false;
    for (;;) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) {
            ended = true;
            break;
        }
        if (done < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (peakKilobytes) *peakKilobytes = usage.ru_maxrss;
    return ended;
}

ProgramResult FinishVobix(StartedProgram& program, const std::string& stdinText) {
    ProgramResult result;
    if (program.Pid < 0) return result;
    // The text goes in from a thread of its own: the program may read it
    // only in part, or not at all, and still end.
    std::thread feeder;
    if (program.StdinFd >= 0) {
        feeder = std::thread([fd = program.StdinFd, &stdinText] {
            const char* data = stdinText.data();
            size_t left = stdinText.size();
            while (left > 0) {
                const ssize_t n = ::write(fd, data, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                data += n;
                left -= static_cast<size_t>(n);
            }
            ::close(fd);
        });
    }
    // A program that has not ended within the limit is killed: the test
    // fails instead of hanging.
    int status = 0;
    if (!WaitOrKill(program.Pid, program.TimeLimitSeconds, status, &result.PeakKilobytes))
        ADD_FAILURE() << "the program did not end within " << program.TimeLimitSeconds
                      << " s and was killed";
    if (feeder.joinable()) feeder.join();
    if (program.StdoutFd >= 0) ::close(program.StdoutFd);
    program.StdoutFd = -1;
    program.StdinFd = -1;
    program.Pid = -1;
    if (WIFEXITED(status)) result.Status = WEXITSTATUS(status);
    result.Out = ReadFile(program.OutPath);
    result.Err = ReadFile(program.ErrPath);
    return result;
}

ProgramResult RunVobix(const std::vector<std::string>& args, const std::string& cwd,
                       const ProgramSetup& setup) {
    StartedProgram program = StartVobix(args, cwd, setup);
    return FinishVobix(program, setup.Stdin);
}

} // namespace vobixtest
