// Output files over POSIX calls.
#include "frontend/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "frontend/stop_signals.h"

namespace mainwin {

namespace {

platform::FileResult Failure(const std::string& path) {
    return {false, path + ": " + std::strerror(errno)};
}

// How messages name an output.
std::string Shown(const std::string& path) {
    return IsStandardOutput(path) ? "standard output" : path;
}

// An existing file that is no regular file, folder or link (a device, a
// pipe, a socket): written into, never replaced.
bool IsSpecial(const struct stat& st) {
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

platform::FileResult WriteInto(int fd, const std::string& path, const uint8_t* data, size_t size) {
    return WriteGivingWay(fd, data, size) ? platform::FileResult{} : Failure(path);
}

// The file each output CheckOutput has seen is written to: the final target
// of its links at the check.
struct Resolved {
    std::string Path, Target;
};
std::vector<Resolved> Checked;

platform::FileResult TargetOf(const std::string& path, std::string& target) {
    for (const Resolved& output : Checked)
        if (output.Path == path) {
            target = output.Target;
            return {};
        }
    return platform::FinalTarget(path, target);
}

// Whether `folder` is this process's folder of descriptors: /proc/PID/fd,
// or a thread's /proc/PID/task/TID/fd (/dev/fd, /proc/self/fd and
// /proc/thread-self/fd lead there).
bool IsOwnDescriptorFolder(const std::string& folder) {
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real)) return false;
    const std::string own = "/proc/" + std::to_string(::getpid());
    const std::string_view path = real;
    return path == own + "/fd" || (path.starts_with(own + "/task/") && path.ends_with("/fd"));
}

// What a name stands for: a file system object (its device and inode), a
// name not taken yet in a folder (the folder's device and inode, and the
// name), or where neither is there, the whole path.
struct Identity {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Name;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const std::string& path) {
    struct stat st;
    // Writing into a character device (a terminal, /dev/null) replaces
    // nothing: it is one output only by one descriptor or one name.
    if (const int fd = OwnDescriptor(path); fd >= 0) {
        if (::fstat(fd, &st) == 0 && !S_ISCHR(st.st_mode)) return {st.st_dev, st.st_ino, ""};
        return {0, 0, "descriptor " + std::to_string(fd)};
    }
    std::string target;
    platform::FinalTarget(path, target);
    std::error_code ec;
    const std::string whole = std::filesystem::absolute(target, ec).lexically_normal().string();
    if (::stat(target.c_str(), &st) == 0)
        return S_ISCHR(st.st_mode) ? Identity{0, 0, whole} : Identity{st.st_dev, st.st_ino, ""};
    if (::stat(platform::FolderOf(target).c_str(), &st) == 0)
        return {st.st_dev, st.st_ino, target.substr(target.find_last_of('/') + 1)};
    return {0, 0, whole};
}

} // namespace

bool IsSpecialFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && IsSpecial(st);
}

int OwnDescriptor(const std::string& path) {
    if (IsStandardOutput(path)) return STDOUT_FILENO;
    std::string step = path;
    for (int links = 0; links <= 40; ++links) {
        if (IsOwnDescriptorFolder(platform::FolderOf(step))) {
            const std::string_view name = std::string_view(step).substr(step.find_last_of('/') + 1);
            int fd = -1;
            const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
            return error == std::errc() && end == name.data() + name.size() ? fd : -1;
        }
        if (!platform::FollowLink(step, step)) return -1;
    }
    return -1;
}

platform::FileResult CheckOutput(const std::string& path) {
    if (const int fd = OwnDescriptor(path); fd >= 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return {};
        errno = EBADF; // closed, or open for reading only
        return Failure(Shown(path));
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return Failure(path);
    }
    std::string target;
    if (const platform::FileResult followed = platform::FinalTarget(path, target); !followed.Ok)
        return followed;
    std::erase_if(Checked, [&](const Resolved& output) { return output.Path == path; });
    Checked.push_back({path, target});
    if (IsSpecialFile(path))
        return ::access(path.c_str(), W_OK) == 0 ? platform::FileResult{} : Failure(path);
    const std::string folder = platform::FolderOf(target);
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
    const int first = OwnDescriptor(a);
    if (first >= 0 && first == OwnDescriptor(b)) return true;
    return IdentityOf(a) == IdentityOf(b);
}

platform::FileResult WriteOutput(const std::string& path, const uint8_t* data, size_t size) {
    if (const int fd = OwnDescriptor(path); fd >= 0) {
        std::fflush(nullptr); // what the program's streams hold goes out first
        return WriteInto(fd, Shown(path), data, size);
    }
    std::string target;
    if (const platform::FileResult resolved = TargetOf(path, target); !resolved.Ok) return resolved;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && IsSpecial(st)) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return Failure(path);
        platform::FileResult result = WriteInto(fd, path, data, size);
        if (::close(fd) != 0 && result.Ok) result = Failure(path);
        return result;
    }
    return platform::ReplaceFile(target, path, data, size);
}

platform::FileResult OpenOutputStream(const std::string& path, int& fd) {
    if (const int own = OwnDescriptor(path); own >= 0) {
        std::fflush(nullptr);
        fd = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
        return fd >= 0 ? platform::FileResult{} : Failure(Shown(path));
    }
    std::string target;
    if (const platform::FileResult resolved = TargetOf(path, target); !resolved.Ok) return resolved;
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd >= 0 ? platform::FileResult{} : Failure(path);
}

platform::FileResult BeginOutputFile(const std::string& path, platform::AtomicFile& file) {
    std::string target;
    if (const platform::FileResult resolved = TargetOf(path, target); !resolved.Ok) return resolved;
    return platform::BeginAtomicFile(target, path, file);
}

bool WriteGivingWay(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR && StopSignal() == 0) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        if (size > 0 && StopSignal() != 0) {
            errno = EINTR;
            return false;
        }
    }
    return true;
}

} // namespace mainwin
