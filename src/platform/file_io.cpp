// File reads and atomic writes over POSIX calls.
#include "platform/file_io.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileResult Failure(const std::string& path) { return {false, path + ": " + std::strerror(errno)}; }

unsigned TempNumber = 0; // makes the names of temporary files unique within the process

// Temporary files are named ".vobix-PID-..." in the folder of the file they
// replace: short, whatever that file's name, and the PID tells whose they are.
constexpr std::string_view TempPrefix = ".vobix-";

std::string TempStem(const std::string& folder) {
    return folder + "/" + std::string(TempPrefix) + std::to_string(::getpid()) + "-";
}

// Removes what writers killed part-way left in `folder`: temporary files
// whose process is gone. A file some process holds locked is being written
// (by a writer whose PID this process cannot see) and stays.
void RemoveLeftovers(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(TempPrefix)) continue;
        const std::string_view rest = name.substr(TempPrefix.size());
        pid_t pid = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (error != std::errc() || pid <= 0 || end == rest.data() + rest.size() || *end != '-')
            continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const int fd =
            ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(::dirfd(dir), entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Renames the whole file `temp` over `target`; the temporary is removed
// when that fails.
FileResult RenameOver(const std::string& temp, const std::string& target, const std::string& path) {
    if (::rename(temp.c_str(), target.c_str()) == 0) return {};
    const FileResult failure = Failure(path);
    ::unlink(temp.c_str());
    return failure;
}

// Writes the data to an unnamed file in the folder of `target` (O_TMPFILE),
// which gets a name only once it is whole and on disk, just before it is
// renamed over `target`. It is locked from the start, so that no other
// writer takes it for a leftover. False, with nothing written, when the
// folder offers no unnamed files; otherwise the outcome is in `result`.
// Errors name `path`, the file the caller asked for.
bool WriteUnnamed(const std::string& target, const std::string& path, const uint8_t* data,
                  size_t size, FileResult& result) {
    const std::string folder = FolderOf(target);
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX) != 0 || !WriteAll(fd, data, size) || ::fsync(fd) != 0) {
        result = Failure(path);
        ::close(fd);
        return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const std::string stem = TempStem(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = stem + std::to_string(TempNumber++);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            result = RenameOver(temp, target, path);
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) break;
    }
    ::close(fd);
    return false;
}

// A named temporary file beside `target`, locked.
FileResult OpenNamed(const std::string& target, const std::string& path, AtomicFile& file) {
    file.Path = path;
    file.Target = target;
    file.Temp = TempStem(FolderOf(target)) + "XXXXXX";
    file.Fd = ::mkostemp(file.Temp.data(), O_CLOEXEC);
    if (file.Fd < 0) return Failure(path);
    if (::flock(file.Fd, LOCK_EX) == 0) return {};
    const FileResult failure = Failure(path);
    AbandonAtomicFile(file);
    return failure;
}

// The same through a named temporary file, where unnamed files are missing.
FileResult WriteNamed(const std::string& target, const std::string& path, const uint8_t* data,
                      size_t size) {
    AtomicFile file;
    if (const FileResult opened = OpenNamed(target, path, file); !opened.Ok) return opened;
    if (!WriteAll(file.Fd, data, size)) {
        const FileResult failure = Failure(path);
        AbandonAtomicFile(file);
        return failure;
    }
    return FinishAtomicFile(file);
}

// The file a write of `path` replaces, once it is known that it may be
// replaced; the folder's leftovers are removed.
FileResult ReplaceableTarget(const std::string& path, std::string& target) {
    const FileResult result = FinalTarget(path, target);
    if (!result.Ok) return result;
    // A file the user keeps from being written is refused, as opening it
    // for writing would be, not replaced.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return Failure(path);
    RemoveLeftovers(FolderOf(target));
    return {};
}

} // namespace

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

FileResult FinalTarget(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0; links < 40; ++links) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) return Failure(path);
        link.resize(static_cast<size_t>(n));
        target = link.starts_with('/') ? link : FolderOf(target) + "/" + link;
    }
    errno = ELOOP;
    return Failure(path);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

FileResult OpenRegularFile(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Failure(path);
    struct stat st;
    FileResult result;
    if (::fstat(fd, &st) != 0) {
        result = Failure(path);
    } else if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        result = Failure(path);
    } else if (!S_ISREG(st.st_mode)) {
        result = {false, path + ": Not a regular file"};
    } else {
        return {};
    }
    ::close(fd);
    fd = -1;
    return result;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string AbsolutePath(const std::string& path) {
    if (path.starts_with('/')) return path;
    char folder[PATH_MAX];
    if (!::getcwd(folder, sizeof folder)) return path;
    return std::string(folder) + (folder[1] ? "/" : "") + path;
}

LockResult LockFile(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return LockResult::NoFile;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::Locked;
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    fd = -1;
    return busy ? LockResult::Busy : LockResult::NoFile;
}

bool ReadUpTo(int fd, uint8_t* buffer, size_t size, size_t& count) {
    count = 0;
    while (count < size) {
        const ssize_t n = ::read(fd, buffer + count, size - count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        count += static_cast<size_t>(n);
    }
    return true;
}

FileResult ReadFileInto(const std::string& path, uint8_t* buffer, size_t capacity, size_t& count) {
    count = 0;
    int fd = -1;
    const FileResult opened = OpenRegularFile(path, fd);
    if (!opened.Ok) return opened;
    const FileResult result = ReadUpTo(fd, buffer, capacity, count) ? FileResult{} : Failure(path);
    ::close(fd);
    return result;
}

FileResult ReadWholeFile(const std::string& path, std::string& contents, size_t limit) {
    contents.assign(limit + 1, '\0');
    size_t count = 0;
    const FileResult result =
        ReadFileInto(path, reinterpret_cast<uint8_t*>(contents.data()), limit + 1, count);
    contents.resize(count);
    if (result.Ok && count > limit) {
        contents.clear();
        errno = EFBIG;
        return Failure(path);
    }
    return result;
}

FileResult WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    std::string target;
    FileResult result = ReplaceableTarget(path, target);
    if (!result.Ok) return result;
    if (WriteUnnamed(target, path, data, size, result)) return result;
    return WriteNamed(target, path, data, size);
}

FileResult BeginAtomicFile(const std::string& path, AtomicFile& file) {
    std::string target;
    if (const FileResult result = ReplaceableTarget(path, target); !result.Ok) return result;
    return OpenNamed(target, path, file);
}

FileResult FinishAtomicFile(AtomicFile& file) {
    if (::fsync(file.Fd) != 0) {
        const FileResult failure = Failure(file.Path);
        AbandonAtomicFile(file);
        return failure;
    }
    // mkstemp creates the file 0600; saved files get the usual 0666 less umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(file.Fd, 0666 & ~mask);
    const FileResult result = RenameOver(file.Temp, file.Target, file.Path);
    // The descriptor, and with it the lock, is kept until the file has its
    // final name; the fsync above has reported any write error.
    ::close(file.Fd);
    file.Fd = -1;
    return result;
}

void AbandonAtomicFile(AtomicFile& file) {
    if (file.Fd < 0) return;
    ::close(file.Fd);
    ::unlink(file.Temp.c_str());
    file.Fd = -1;
}

} // namespace platform
