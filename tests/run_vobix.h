// Runs the real program as a separate process, for tests of what it does
// from the outside: exit status, standard output and error, files.
#pragma once

#include <string>
#include <vector>

namespace vobixtest {

struct ProgramResult {
    int Status = -1; // exit status; -1 when the program did not exit normally
    std::string Out;
    std::string Err;
};

// Runs build/vobix with `args` in the folder `cwd`.
ProgramResult RunVobix(const std::vector<std::string>& args, const std::string& cwd);

// Starts build/vobix with `args` in the folder `cwd`, its output thrown
// away, and returns at once with its process id (-1 when it cannot start).
int StartVobix(const std::vector<std::string>& args, const std::string& cwd);

// A new empty folder for one test, under the test temporary folder; it is
// removed when the test program ends.
std::string MakeTempFolder();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);

} // namespace vobixtest
