// Whole-file reads and safe writes for the battery, snapshot and settings
// files. Errors come back as the system's error text; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct FileResult {
    bool Ok = true;
    std::string Error; // the system's error text when !Ok
};

bool FileExists(const std::string& path);
bool IsFolder(const std::string& path);

// `path` from the root: a relative path is taken from the current folder.
std::string AbsolutePath(const std::string& path);

// The folder part of `path`, "." when it has none.
std::string FolderOf(const std::string& path);

// One step along a symbolic link: `next` receives what the link at `path`
// names (a relative link taken from the link's own folder). False when
// `path` is no link.
bool FollowLink(const std::string& path, std::string& next);

// The file a write of `path` replaces: the final target of its symbolic
// links (which need not exist yet; a relative link is taken from its own
// folder), `path` itself when it is no link. An error after 40 links.
FileResult FinalTarget(const std::string& path, std::string& target);

// Opens the file at `path`, creating it empty when it is missing, and takes
// an exclusive advisory lock on it, held until `fd` is closed. Busy when
// another open of the file holds the lock; NoFile, with `fd` -1, when the
// file cannot be opened or locked.
enum class LockResult { Locked, Busy, NoFile };
LockResult LockFile(const std::string& path, int& fd);

// Opens the file for reading. The open never waits (a named pipe cannot
// stall it); a directory, pipe or device is refused with a clear error.
FileResult OpenRegularFile(const std::string& path, int& fd);

// Writes all of `data` to an open file, retrying short writes and
// interrupted calls. False, with errno set, when a write fails.
bool WriteAll(int fd, const uint8_t* data, size_t size);

// Reads from an open file until `size` bytes have come or the file ends;
// `count` receives how many came. False, with errno set, when a read fails.
bool ReadUpTo(int fd, uint8_t* buffer, size_t size, size_t& count);

// Reads up to `capacity` bytes from the start of the file into `buffer`;
// `count` receives the number read. A short file is no error.
FileResult ReadFileInto(const std::string& path, uint8_t* buffer, size_t capacity, size_t& count);

// Reads the whole file, up to `limit` bytes, into `contents`; a larger file
// is an error ("File too large").
FileResult ReadWholeFile(const std::string& path, std::string& contents, size_t limit);

// Writes the bytes to a temporary file in the same folder, flushes it to
// disk and renames it over `path`, so a failure part-way leaves the old
// file whole. A symbolic link is followed: its final target is replaced
// and the link stays. A file without write permission is refused with the
// system's error, as a direct write would be; a device, pipe or socket
// (also at the end of a link) with "PATH: Not a regular file".
// The temporary file has no name while it is written, and a short name of
// its own (".vobix-PID-N") from just before the rename; where unnamed files
// are missing it is a named ".vobix-PID-XXXXXX" throughout. What a process
// killed part-way leaves is removed by the next write into that folder.
// A replaced file's permission bits are kept, and its owner and group as
// far as this user may set them; it is a new file (a hard link to the old
// one keeps the old contents). A new file gets 0666 less the umask.
FileResult WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size);

// WriteFileAtomically of a file whose links were followed before (by
// FinalTarget): `target` is replaced as it is, and a link found at that
// name now is replaced, not followed. Errors name `path`.
FileResult ReplaceFile(const std::string& target, const std::string& path, const uint8_t* data,
                       size_t size);

// Writes the bytes as the new file `path`, which appears only once it is
// whole and on disk, through a temporary file as above. A name that is
// taken (by anything: a file, a link, a pipe) is never replaced: the write
// fails with `taken` true.
FileResult WriteNewFile(const std::string& path, const uint8_t* data, size_t size, bool& taken);

// A file written in parts and put in place whole at its end, as ReplaceFile
// does at once: a named temporary file beside `target` (resolved as for
// ReplaceFile), locked while it is written, renamed over the target by
// FinishAtomicFile; a failure or a crash before that leaves the old file.
struct AtomicFile {
    int Fd = -1;        // the temporary file, open for writing; -1 once finished
    std::string Path;   // as asked for, named in errors
    std::string Target; // the file it replaces
    std::string Temp;   // the temporary file's name
};

FileResult BeginAtomicFile(const std::string& target, const std::string& path, AtomicFile& file);
// Flushes the file to disk and renames it over the target.
FileResult FinishAtomicFile(AtomicFile& file);
// Removes the temporary file; the old file stays.
void AbandonAtomicFile(AtomicFile& file);

} // namespace platform
