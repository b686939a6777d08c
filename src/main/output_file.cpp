// Output files over POSIX calls.
#include "main/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace mainwin {

namespace {

platform::FileResult Failure(const std::string& path) {
    return {false, path + ": " + std::strerror(errno)};
}

// The folder part of `path`, "." when it has none.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with its symbolic links followed to the last one's target, which
// need not exist yet; a relative target is taken from its link's folder.
std::string FollowLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return path;
        const std::string text(target, static_cast<size_t>(n));
        path = text[0] == '/' ? text : FolderOf(path) + "/" + text;
    }
    return path;
}

// An existing file that is no regular file: written into, never replaced.
bool IsSpecial(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

platform::FileResult WriteInto(int fd, const std::string& path, const uint8_t* data, size_t size) {
    return platform::WriteAll(fd, data, size) ? platform::FileResult{} : Failure(path);
}

} // namespace

platform::FileResult CheckOutput(const std::string& path) {
    if (IsStandardOutput(path)) return {};
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Failure(path);
    }
    if (IsSpecial(path))
        return ::access(path.c_str(), W_OK) == 0 ? platform::FileResult{} : Failure(path);
    const std::string target = FollowLinks(path);
    const std::string folder = FolderOf(target);
    if (::stat(folder.c_str(), &st) != 0)
        return {false, path + ": the folder " + folder + " does not exist"};
    if (!S_ISDIR(st.st_mode)) return {false, path + ": " + folder + " is not a folder"};
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return {false, path + ": the folder " + folder + " is not writable (" +
                           std::strerror(errno) + ")"};
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
        return Failure(path);
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    if (IsStandardOutput(a) || IsStandardOutput(b)) return a == b;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path first = fs::absolute(FollowLinks(a), ec).lexically_normal();
    const fs::path second = fs::absolute(FollowLinks(b), ec).lexically_normal();
    if (first == second) return true;
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

platform::FileResult WriteOutput(const std::string& path, const uint8_t* data, size_t size) {
    if (IsStandardOutput(path)) {
        std::fflush(stdout);
        return WriteInto(STDOUT_FILENO, "standard output", data, size);
    }
    if (IsSpecial(path)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return Failure(path);
        platform::FileResult result = WriteInto(fd, path, data, size);
        if (::close(fd) != 0 && result.Ok) result = Failure(path);
        return result;
    }
    return platform::WriteFileAtomically(FollowLinks(path), data, size);
}

platform::FileResult OpenOutputStream(const std::string& path, std::FILE*& file) {
    if (IsStandardOutput(path)) {
        std::fflush(stdout);
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        file = fd < 0 ? nullptr : ::fdopen(fd, "w");
        if (!file && fd >= 0) ::close(fd);
        return file ? platform::FileResult{} : Failure("standard output");
    }
    file = std::fopen(path.c_str(), "we");
    return file ? platform::FileResult{} : Failure(path);
}

} // namespace mainwin
