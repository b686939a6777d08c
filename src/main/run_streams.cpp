/*
 * Turns the CPU state passed to the trace sink into lines of text in one shared stream, from a
 * successful open until the sink is removed.
 */
#include "main/run_streams.h"

#include <cstdio>
#include <cstring>

#include "c6502/cpu.h"
#include "c6502/trace.h"
#include "main/output_stream.h"

namespace mainwin {

namespace {

constexpr size_t TraceBufferSize = 1 << 20;

OutputStream Trace;

void Error(const std::string& what, const std::string& error) {
    std::fprintf(stderr, "vobix: cannot write %s %s\n", what.c_str(), error.c_str());
}

void TraceInstruction(const c6502::TCpu6502& cpu) {
    char line[c6502::TraceLineSize];
    c6502::FormatTraceLine(cpu, line);
    const size_t size = std::strlen(line);
    // The newline overwrites the terminating NUL, so it needs no extra room, but the line is no
    // longer a C string and its length must be taken before.
    line[size] = '\n';
    Put(Trace, line, size + 1);
}

} // namespace

bool OpenTrace(const std::string& path) {
    const platform::FileResult opened = OpenStream(path, false, TraceBufferSize, Trace);
    if (!opened.Ok) {
        Error("the trace file", opened.Error);
        return false;
    }
    c6502::SetTraceSink(TraceInstruction);
    return true;
}

void StopTrace() { c6502::SetTraceSink(nullptr); }

bool StreamFailed() { return Trace.Failed; }

bool CloseTrace() {
    // Detaching first keeps instructions from writing to a closed stream; repeating an earlier
    // StopTrace is harmless.
    StopTrace();
    if (Trace.Fd < 0) return true;
    const platform::FileResult closed = CloseStream(Trace);
    if (!closed.Ok) Error("the trace file", closed.Error);
    return closed.Ok;
}

} // namespace mainwin
