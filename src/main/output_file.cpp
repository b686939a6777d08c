// Output files over POSIX calls.
#include "main/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "main/stop_signals.h"

namespace mainwin {

namespace {

// Output goes by one of three routes: standard output and special files are written in place
// through a descriptor, and other paths are handed whole to the atomic writer. CheckOutput follows
// the same split, so a path can be tested before a long run without being opened or changed.
// In-place writes end in WriteGivingWay, which gives up once a stop signal has arrived. Error
// texts are built from errno, so Failure has to be called before another call can overwrite it.
platform::FileResult Failure(const std::string& path) {
    return {false, path + ": " + std::strerror(errno)};
}

platform::FileResult WriteInto(int fd, const std::string& path, const uint8_t* data, size_t size) {
    return WriteGivingWay(fd, data, size) ? platform::FileResult{} : Failure(path);
}

} // namespace

bool IsSpecialFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

platform::FileResult CheckOutput(const std::string& path) {
    if (IsStandardOutput(path)) return {};
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // The stat succeeded and left no error code, so one is set for Failure to report.
        errno = EISDIR;
        return Failure(path);
    }
    // A device or pipe is opened in place, so its own write permission decides and its folder does
    // not matter.
    if (IsSpecialFile(path))
        return ::access(path.c_str(), W_OK) == 0 ? platform::FileResult{} : Failure(path);
    std::string target;
    if (const platform::FileResult followed = platform::FinalTarget(path, target); !followed.Ok)
        return followed;
    const std::string folder = platform::FolderOf(target);
    if (::stat(folder.c_str(), &st) != 0)
        return {false, path + ": the folder " + folder + " does not exist"};
    if (!S_ISDIR(st.st_mode)) return {false, path + ": " + folder + " is not a folder"};
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return {false, path + ": the folder " + folder + " is not writable (" +
                           std::strerror(errno) + ")"};
    // A target that does not exist yet passes, since the folder checks above already cover
    // creating it.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
        return Failure(path);
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    if (IsStandardOutput(a) || IsStandardOutput(b)) return a == b;
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string targetA, targetB;
    platform::FinalTarget(a, targetA);
    platform::FinalTarget(b, targetB);
    const fs::path first = fs::absolute(targetA, ec).lexically_normal();
    const fs::path second = fs::absolute(targetB, ec).lexically_normal();
    // Comparing normalised paths also works for files not yet created: /d/x/../a.png and /d/a.png
    // match. The device and inode test below needs both files to exist and catches hard links.
    if (first == second) return true;
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

platform::FileResult WriteOutput(const std::string& path, const uint8_t* data, size_t size) {
    if (IsStandardOutput(path)) {
        // Text still buffered in stdout has to go out before bytes written straight to the
        // descriptor.
        std::fflush(stdout);
        return WriteInto(STDOUT_FILENO, "standard output", data, size);
    }
    if (IsSpecialFile(path)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return Failure(path);
        platform::FileResult result = WriteInto(fd, path, data, size);
        // A failed close counts as a failed write, but does not replace an earlier error.
        if (::close(fd) != 0 && result.Ok) result = Failure(path);
        return result;
    }
    return platform::WriteFileAtomically(path, data, size); // it follows links itself
}

platform::FileResult OpenOutputStream(const std::string& path, int& fd) {
    if (IsStandardOutput(path)) {
        std::fflush(stdout);
        // The caller gets a duplicate, so closing it leaves the real standard output open.
        fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        return fd >= 0 ? platform::FileResult{} : Failure("standard output");
    }
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd >= 0 ? platform::FileResult{} : Failure(path);
}

bool WriteGivingWay(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR && StopSignal() == 0) continue;
            return false;
        }
        // A write may be partial: if 4 of 10 bytes go out, the loop continues with the remaining
        // 6.
        data += n;
        size -= static_cast<size_t>(n);
        // Data already fully written counts as success even if a stop signal is pending.
        if (size > 0 && StopSignal() != 0) {
            errno = EINTR;
            return false;
        }
    }
    return true;
}

} // namespace mainwin
