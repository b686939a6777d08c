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

} // namespace

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

FileResult ReadFileInto(const std::string& path, uint8_t* buffer, size_t capacity, size_t& count) {
    count = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failure(path);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return Failure(path);
    }
    while (count < capacity) {
        const ssize_t n = ::read(fd, buffer + count, capacity - count);
        if (n < 0) {
            if (errno == EINTR) continue;
            const FileResult failure = Failure(path);
            ::close(fd);
            return failure;
        }
        if (n == 0) break;
        count += static_cast<size_t>(n);
    }
    ::close(fd);
    return {};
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
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const FileResult failure = Failure(path);
        ::unlink(temp.c_str());
        return failure;
    }
    return {};
}

} // namespace platform
