#include "run_vobix.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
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

namespace {

// Starts the program with standard output and error going to `out` and `err`.
pid_t Spawn(const std::vector<std::string>& args, const std::string& cwd, const std::string& out,
            const std::string& err) {
    std::vector<char*> argv;
    std::string program = VOBIX_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) return pid;
    ADD_FAILURE() << "cannot start " << program;
    return -1;
}

} // namespace

int StartVobix(const std::vector<std::string>& args, const std::string& cwd) {
    return Spawn(args, cwd, "/dev/null", "/dev/null");
}

ProgramResult RunVobix(const std::vector<std::string>& args, const std::string& cwd) {
    const std::string capture = MakeTempFolder();
    const std::string out = capture + "/out", err = capture + "/err";
    ProgramResult result;
    const pid_t pid = Spawn(args, cwd, out, err);
    if (pid < 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.Status = WEXITSTATUS(status);
    result.Out = ReadFile(out);
    result.Err = ReadFile(err);
    return result;
}

} // namespace vobixtest
