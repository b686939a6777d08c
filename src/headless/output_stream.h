// A streamed output (the trace, the sound file): its bytes go out through a
// buffer while the run makes them, to where frontend/output_file.h says. A
// regular or new file is written in place, or, for a whole stream, to a
// temporary file beside it that is renamed over it only at the end, so that
// a failure leaves the old file. The first failed write ends the stream:
// nothing more is written and its error is kept for the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace mainwin {

struct OutputStream {
    std::string Name; // how errors name it: the path, or "standard output"
    int Fd = -1;
    bool Whole = false;        // written through Temp
    platform::AtomicFile Temp; // a whole stream's temporary file
    bool Failed = false;
    std::string Error; // "NAME: reason", once failed
    std::vector<uint8_t> Buffer;
    size_t Used = 0;
};

// Opens the output `path` with a buffer of `capacity` bytes; `whole`: a
// regular or new file is written through a temporary file. The error text
// starts with the path.
platform::FileResult OpenStream(const std::string& path, bool whole, size_t capacity,
                                OutputStream& stream);

// Appends the bytes, writing the buffer out when it is full. False once the
// stream has failed.
bool PutSlow(OutputStream& stream, const uint8_t* data, size_t size);
inline bool Put(OutputStream& stream, const void* data, size_t size) {
    if (stream.Used + size > stream.Buffer.size())
        return PutSlow(stream, static_cast<const uint8_t*>(data), size);
    std::memcpy(stream.Buffer.data() + stream.Used, data, size);
    stream.Used += size;
    return true;
}

// True when the stream writes a file of its own whose first bytes can be
// written again at the end (a whole stream).
inline bool Rewritable(const OutputStream& stream) { return stream.Whole; }

// Writes out what is buffered and, with `start`, writes `startSize` bytes
// again at the start of a rewritable stream; then closes it, putting a
// whole stream's file in place. The stream's first failure, if any.
platform::FileResult CloseStream(OutputStream& stream, const uint8_t* start = nullptr,
                                 size_t startSize = 0);

} // namespace mainwin
