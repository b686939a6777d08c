// Runs the real program as a separate process, for tests of what it does
// from the outside: exit status, standard output and error, files.
#pragma once

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace vobixtest {

struct ProgramResult {
    int Status = -1; // exit status; -1 when the program did not exit normally
    std::string Out;
    std::string Err;
    long PeakKilobytes = 0; // the most memory it held (its peak resident set)
};

// What the program starts with besides its arguments.
struct ProgramSetup {
    bool StdinFromPipe = false; // Stdin comes through a pipe (otherwise it is inherited)
    std::string Stdin;
    rlim_t FileSizeLimit = RLIM_INFINITY; // a write past it fails with EFBIG
    bool StdoutToPipe = false;            // Stdout goes into a pipe that the test reads (StdoutFd)
    bool IgnoreSighup = false;            // SIGHUP starts ignored, as nohup leaves it
    // How long the program may take before it is killed and the test fails.
    double TimeLimitSeconds = 120;
};

// A program started and not yet waited for.
struct StartedProgram {
    pid_t Pid = -1;
    int StdinFd = -1;  // the writing end of the program's standard input, or -1
    int StdoutFd = -1; // the reading end of its standard output, or -1 (closed when finished)
    std::string OutPath, ErrPath;
    double TimeLimitSeconds = 120;
};

// Starts build/vobix with `args` in the folder `cwd`; SIGINT, SIGTERM, SIGHUP,
// SIGPIPE and SIGXFSZ start at their default actions, as from a shell.
StartedProgram StartVobix(const std::vector<std::string>& args, const std::string& cwd,
                          const ProgramSetup& setup = {});

// Feeds `stdinText` (when the program reads a pipe), waits for the program's
// end and collects its output. A program still running at its time limit
// is killed, and the test fails.
ProgramResult FinishVobix(StartedProgram& program, const std::string& stdinText = {});

// Waits for the child `pid` for at most `seconds`; one still running then
// is killed and reaped. True when it ended by itself, its wait status in
// `status` (and, when asked, its peak resident set in `peakKilobytes`).
bool WaitOrKill(pid_t pid, double seconds, int& status, long* peakKilobytes = nullptr);

// Runs build/vobix with `args` in the folder `cwd`.
ProgramResult RunVobix(const std::vector<std::string>& args, const std::string& cwd,
                       const ProgramSetup& setup = {});

// A new empty folder for one test, under the test temporary folder; it is
// removed when the test program ends.
std::string MakeTempFolder();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);

} // namespace vobixtest
