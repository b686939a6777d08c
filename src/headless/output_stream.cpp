// Streamed outputs over POSIX calls.
#include "headless/output_stream.h"

#include <unistd.h>

#include <cerrno>

#include "frontend/output_file.h"

namespace mainwin {

namespace {

void Fail(OutputStream& stream) {
    stream.Failed = true;
    stream.Error = stream.Name + ": " + std::strerror(errno);
}

bool Flush(OutputStream& stream) {
    if (!stream.Failed && stream.Used > 0 &&
        !WriteGivingWay(stream.Fd, stream.Buffer.data(), stream.Used))
        Fail(stream);
    stream.Used = 0;
    return !stream.Failed;
}

} // namespace

platform::FileResult OpenStream(const std::string& path, bool whole, size_t capacity,
                                OutputStream& stream) {
    stream = OutputStream{};
    stream.Name = IsStandardOutput(path) ? "standard output" : path;
    stream.Whole = whole && OwnDescriptor(path) < 0 && !IsSpecialFile(path);
    platform::FileResult opened;
    if (stream.Whole) {
        opened = BeginOutputFile(path, stream.Temp);
        stream.Fd = stream.Temp.Fd;
    } else {
        opened = OpenOutputStream(path, stream.Fd);
    }
    if (opened.Ok) stream.Buffer.resize(capacity);
    return opened;
}

bool PutSlow(OutputStream& stream, const uint8_t* data, size_t size) {
    if (!Flush(stream)) return false;
    if (size < stream.Buffer.size()) {
        std::memcpy(stream.Buffer.data(), data, size);
        stream.Used = size;
        return true;
    }
    if (!WriteGivingWay(stream.Fd, data, size)) Fail(stream);
    return !stream.Failed;
}

platform::FileResult CloseStream(OutputStream& stream, const uint8_t* start, size_t startSize) {
    Flush(stream);
    if (!stream.Failed && start && Rewritable(stream) &&
        ::pwrite(stream.Fd, start, startSize, 0) != static_cast<ssize_t>(startSize))
        Fail(stream);
    platform::FileResult result;
    if (stream.Failed) result = {false, stream.Error};
    if (stream.Whole) {
        if (result.Ok)
            result = platform::FinishAtomicFile(stream.Temp);
        else
            platform::AbandonAtomicFile(stream.Temp);
    } else if (stream.Fd >= 0 && ::close(stream.Fd) != 0 && result.Ok) {
        result = {false, stream.Name + ": " + std::strerror(errno)};
    }
    stream.Fd = -1;
    std::vector<uint8_t>().swap(stream.Buffer);
    return result;
}

} // namespace mainwin
