// The process-wide trace channel: binds the optional debug-output library
// once and hands it every message, one at a time under the trace lock.
#pragma once

#include <cstdint>

#include "trace/trace_words.h"

namespace xodvnt {

// Opens the channel under `moduleName` (at most 255 characters), or counts
// one more user when it is open already. Never reports a failure: a channel
// that cannot open stays closed and drops every message.
void TraceOpen(const char* moduleName);
// Drops one user; the last one closes the channel and frees the library.
void TraceRelease();

void Trace(uint32_t traceWord, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceDump(const void* data, int32_t length, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A text argument as a trace line shows it: "(null)" for a missing one.
inline const char* TraceText(const char* text) { return text != nullptr ? text : "(null)"; }

// For tests: a copy of the channel's state, read under the trace lock.
struct TraceChannelSnapshot {
    bool locked;  // false when the trace lock was not obtained
    char moduleName[256];
    bool libraryLoaded;
    int32_t openResult;
    int32_t userCount;
    bool entriesResolved;
};
TraceChannelSnapshot SnapshotTraceChannel();

}  // namespace xodvnt
