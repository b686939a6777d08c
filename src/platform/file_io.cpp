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

// Gives the file being written its permissions. The new version of a
// replaced file gets the old one's permission bits and owner; where this
// user may not give it the owner, the group alone; where not even that,
// the user's own. `old` is null for a new file, which gets the usual 0666
// less the umask (mkstemp would leave it 0600).
void SetPermissions(int fd, const struct stat* old) {
    if (!old) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        return;
    }
    if (::fchown(fd, old->st_uid, old->st_gid) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
    ::fchmod(fd, old->st_mode & 0777);
}

// A temporary file in the folder of the file it becomes, holding the data
// whole and on disk. It is unnamed (O_TMPFILE) where the folder offers
// that, otherwise named `Name` throughout; either way it is locked from
// the start, so that no other writer takes it for a leftover.
struct Temporary {
    int Fd = -1;
    std::string Name; // empty while unnamed
};

// Closes and removes the temporary file, keeping errno.
void Discard(Temporary& temp) {
    const int error = errno;
    ::close(temp.Fd);
    if (!temp.Name.empty()) ::unlink(temp.Name.c_str());
    temp.Fd = -1;
    errno = error;
}

// Opens the temporary file, locked, unnamed where it may be; false, with
// errno set and nothing left, when that fails.
bool OpenTemporary(const std::string& folder, const struct stat* old, bool mayBeUnnamed,
                   Temporary& temp) {
    // An unnamed file gets its name through /proc/self/fd.
    temp.Fd = mayBeUnnamed && ::access("/proc/self/fd", X_OK) == 0
                  ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                  : -1;
    if (temp.Fd < 0) {
        temp.Name = TempStem(folder) + "XXXXXX";
        temp.Fd = ::mkostemp(temp.Name.data(), O_CLOEXEC);
        if (temp.Fd < 0) return false;
    }
    SetPermissions(temp.Fd, old);
    if (::flock(temp.Fd, LOCK_EX) == 0) return true;
    Discard(temp);
    return false;
}

// Writes the temporary file whole and on disk; false, with errno set and
// nothing left, when that fails.
bool WriteTemporary(const std::string& folder, const struct stat* old, const uint8_t* data,
                    size_t size, Temporary& temp) {
    if (!OpenTemporary(folder, old, true, temp)) return false;
    if (WriteAll(temp.Fd, data, size) && ::fsync(temp.Fd) == 0) return true;
    Discard(temp);
    return false;
}

// Gives the whole temporary file the name `name`, which must be free
// (EEXIST when it is taken: nothing is ever replaced).
bool LinkAs(const Temporary& temp, const std::string& name) {
    if (!temp.Name.empty()) return ::link(temp.Name.c_str(), name.c_str()) == 0;
    const std::string self = "/proc/self/fd/" + std::to_string(temp.Fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Renames the whole temporary file over `target`: an unnamed one first
// gets a short name of its own (".vobix-PID-N"). The descriptor, and with
// it the lock, is kept until the file has its final name. Errors name
// `path`, the file the caller asked for; nothing is left behind.
FileResult RenameOver(Temporary& temp, const std::string& target, const std::string& path) {
    const std::string stem = TempStem(FolderOf(target));
    for (int attempt = 0; temp.Name.empty() && attempt < 100; ++attempt) {
        const std::string name = stem + std::to_string(TempNumber++);
        if (LinkAs(temp, name))
            temp.Name = name;
        else if (errno != EEXIST)
            break;
    }
    FileResult result;
    if (temp.Name.empty() || ::rename(temp.Name.c_str(), target.c_str()) != 0) {
        result = Failure(path);
        if (!temp.Name.empty()) ::unlink(temp.Name.c_str());
    }
    ::close(temp.Fd);
    return result;
}

} // namespace

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool FollowLink(const std::string& path, std::string& next) {
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return false;
    link.resize(static_cast<size_t>(n));
    next = link.starts_with('/') ? link : FolderOf(path) + "/" + link;
    return true;
}

FileResult FinalTarget(const std::string& path, std::string& target) {
    target = path;
    for (int links = 0; links < 40; ++links)
        if (!FollowLink(target, target)) return {};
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
    const FileResult followed = FinalTarget(path, target);
    if (!followed.Ok) return followed;
    return ReplaceFile(target, path, data, size);
}

// Whether `target` may be replaced: not a device, pipe or socket, and
// writable when it exists. `old` is the regular file it replaces, if any;
// the folder's leftovers are removed.
static FileResult CheckReplaceable(const std::string& target, const std::string& path,
                                   struct stat& st, const struct stat*& old) {
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    // A device, pipe or socket is never replaced by a regular file.
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
        return {false, path + ": Not a regular file"};
    // A file the user keeps from being written is refused, as opening it
    // for writing would be, not replaced.
    old = exists && S_ISREG(st.st_mode) ? &st : nullptr;
    if (old && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Failure(path);
    RemoveLeftovers(FolderOf(target));
    return {};
}

FileResult ReplaceFile(const std::string& target, const std::string& path, const uint8_t* data,
                       size_t size) {
    struct stat st;
    const struct stat* old = nullptr;
    if (const FileResult checked = CheckReplaceable(target, path, st, old); !checked.Ok)
        return checked;
    Temporary temp;
    if (!WriteTemporary(FolderOf(target), old, data, size, temp)) return Failure(path);
    return RenameOver(temp, target, path);
}

FileResult BeginAtomicFile(const std::string& target, const std::string& path, AtomicFile& file) {
    struct stat st;
    const struct stat* old = nullptr;
    if (const FileResult checked = CheckReplaceable(target, path, st, old); !checked.Ok)
        return checked;
    Temporary temp;
    // Named throughout: a file written for a long time shows its progress.
    if (!OpenTemporary(FolderOf(target), old, false, temp)) return Failure(path);
    file = {temp.Fd, path, target, temp.Name};
    return {};
}

FileResult FinishAtomicFile(AtomicFile& file) {
    Temporary temp{file.Fd, file.Temp};
    file.Fd = -1;
    if (::fsync(temp.Fd) != 0) {
        const FileResult failure = Failure(file.Path);
        Discard(temp);
        return failure;
    }
    return RenameOver(temp, file.Target, file.Path);
}

void AbandonAtomicFile(AtomicFile& file) {
    if (file.Fd < 0) return;
    Temporary temp{file.Fd, file.Temp};
    Discard(temp);
    file.Fd = -1;
}

FileResult WriteNewFile(const std::string& path, const uint8_t* data, size_t size, bool& taken) {
    taken = false;
    const std::string folder = FolderOf(path);
    RemoveLeftovers(folder);
    Temporary temp;
    if (!WriteTemporary(folder, nullptr, data, size, temp)) return Failure(path);
    FileResult result;
    if (!LinkAs(temp, path)) {
        taken = errno == EEXIST;
        result = Failure(path);
    }
    if (!temp.Name.empty()) ::unlink(temp.Name.c_str());
    ::close(temp.Fd);
    return result;
}

} // namespace platform
