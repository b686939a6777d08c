// The outputs the user names on the command line (the screenshot, the
// trace, the sound file). "-" is standard output, and a name that leads to
// one of the program's own open descriptors (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N) is that descriptor: both are written into,
// whatever file they hold. An existing file that is not a regular file (a
// device such as /dev/null, a named pipe) is written into directly and
// never replaced; a symbolic link is followed to the file it names; a
// regular or new file is written whole through a temporary file. A stop
// signal (stop_signals.h) interrupts an open or a write that waits: it fails
// with the system's "Interrupted system call".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_io.h"

namespace mainwin {

inline bool IsStandardOutput(const std::string& path) { return path == "-"; }

// The program's own descriptor that `path` names: 1 for "-", N for a name
// whose links lead through this process's /proc/PID/fd/N; -1 for any other.
int OwnDescriptor(const std::string& path);

// Checks before a run that the output can be written: a descriptor open
// for writing, an existing device or pipe that is writable, or a file whose
// folder exists, is a folder and is writable. The error text starts with
// the path. It also fixes the file that later writes of `path` go to: the
// one its links lead to now; a link put at that name during the run is
// replaced, not followed.
platform::FileResult CheckOutput(const std::string& path);

// True when the two paths name one file: the same descriptor of the
// program, the same file system object, or, for files not there yet, the
// same name in the same folder (compared by what the folder is, so a link
// to a folder names the folder's files). A character device (a terminal,
// /dev/null) is one file only by one descriptor or one name: writing there
// replaces nothing.
bool SameFile(const std::string& a, const std::string& b);

// Writes `data` as the whole output.
platform::FileResult WriteOutput(const std::string& path, const uint8_t* data, size_t size);

// An existing file that is no regular file or folder (a device, a pipe):
// written into, never replaced.
bool IsSpecialFile(const std::string& path);

// Opens a streamed output for writing in place: a regular file is
// truncated or created. `fd` is a descriptor of its own, to be closed.
platform::FileResult OpenOutputStream(const std::string& path, int& fd);

// Begins a streamed output written whole through a temporary file beside
// the file CheckOutput fixed for `path` (platform::BeginAtomicFile).
platform::FileResult BeginOutputFile(const std::string& path, platform::AtomicFile& file);

// Writes all of `data` to `fd`. A write that a stop signal interrupts gives
// up (errno EINTR), whatever part of it was done. False, with errno set,
// when a write fails.
bool WriteGivingWay(int fd, const uint8_t* data, size_t size);

} // namespace mainwin
