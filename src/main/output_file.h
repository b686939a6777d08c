// The outputs the user names on the command line (the screenshot, the
// trace, the sound file): "-" is standard output; an existing file that is
// not a regular file (a device such as /dev/null, a named pipe) is written
// into directly and never replaced; a symbolic link is followed to the file
// it names; a regular or new file is written whole through a temporary
// file. A stop signal (stop_signals.h) interrupts an open or a write that
// waits: it fails with the system's "Interrupted system call".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace mainwin {

inline bool IsStandardOutput(const std::string& path) { return path == "-"; }

// An existing file that is no regular file or folder (a device, a pipe):
// written into, never replaced.
bool IsSpecialFile(const std::string& path);

// Checks before a run that the output can be written: an existing device or
// pipe that is writable, or a file whose folder exists, is a folder and is
// writable. The error text starts with the path.
platform::FileResult CheckOutput(const std::string& path);

// True when the two paths name one file: the same path once links are
// followed, or the same file system object. "-" only matches "-".
bool SameFile(const std::string& a, const std::string& b);

// Writes `data` as the whole output.
platform::FileResult WriteOutput(const std::string& path, const uint8_t* data, size_t size);

// Opens a streamed output for writing in place: a regular file is
// truncated or created. `fd` is a descriptor of its own, to be closed.
platform::FileResult OpenOutputStream(const std::string& path, int& fd);

// Writes all of `data` to `fd`. A write that a stop signal interrupts gives
// up (errno EINTR), whatever part of it was done. False, with errno set,
// when a write fails.
bool WriteGivingWay(int fd, const uint8_t* data, size_t size);

} // namespace mainwin
