// File reads and atomic writes over POSIX calls.
#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

FileResult Failure(const std::string& path) { return {false, path + ": " + std::strerror(errno)}; }

// Writes all of `data`, retrying short writes and interrupted calls.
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

unsigned TempNumber = 0; // makes the names of temporary files unique within the process

// The folder part of `path`, "." when it has none.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Renames the whole file `temp` over `path`; the temporary is removed when
// that fails.
FileResult RenameOver(const std::string& temp, const std::string& path) {
    if (::rename(temp.c_str(), path.c_str()) == 0) return {};
    const FileResult failure = Failure(path);
    ::unlink(temp.c_str());
    return failure;
}

// Writes the data to an unnamed file in the folder of `path` (O_TMPFILE),
// which gets a name only once it is whole and on disk, just before it is
// renamed over `path`: a crash or a kill during the write leaves nothing
// behind. False, with nothing written, when the folder offers no unnamed
// files; otherwise the outcome is in `result`.
bool WriteUnnamed(const std::string& path, const uint8_t* data, size_t size, FileResult& result) {
    const int fd = ::open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    if (!WriteAll(fd, data, size) || ::fsync(fd) != 0) {
        result = Failure(path);
        ::close(fd);
        return true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp =
            path + "." + std::to_string(::getpid()) + "-" + std::to_string(TempNumber++);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            ::close(fd);
            result = RenameOver(temp, path);
            return true;
        }
        if (errno != EEXIST) break;
    }
    ::close(fd);
    return false;
}

// The same through a named temporary file, where unnamed files are missing.
FileResult WriteNamed(const std::string& path, const uint8_t* data, size_t size) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return Failure(path);
    if (!WriteAll(fd, data, size) || ::fsync(fd) != 0) {
        const FileResult failure = Failure(path);
        ::close(fd);
        ::unlink(temp.c_str());
        return failure;
    }
    // mkstemp creates the file 0600; saved files get the usual 0666 less umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (::close(fd) != 0) {
        const FileResult failure = Failure(path);
        ::unlink(temp.c_str());
        return failure;
    }
    return RenameOver(temp, path);
}

} // namespace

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
    FileResult result;
    if (WriteUnnamed(path, data, size, result)) return result;
    return WriteNamed(path, data, size);
}

} // namespace platform
