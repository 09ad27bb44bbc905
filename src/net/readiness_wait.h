// The steps that the four transfer operations share before their transfer
// call, around the one readiness wait (kit/socket_wait.h).
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "socket_wait.h"

namespace xodvnt {

// What is left of a limit of `limitMs` that started at tick `start`
// (GetTickCount64); 0 once it has passed.
int32_t RemainingMs(ULONGLONG start, int32_t limitMs);

// What one member of the transfer family writes and does around its wait.
// Each text is written by a function of its own that makes one Trace() call
// with the text as a literal, so that the compiler checks its conversions
// against the arguments as it does for every other trace line.
struct TransferTexts {
    Readiness readiness;
    void (*traceSocketInvalid)();                             // word kNetError
    void (*traceWaitError)(int lastError);                    // word kNetError
    bool endsOnWaitError;  // receivers give up; senders transfer anyway
    void (*traceBeforeTransfer)(int socket, int32_t size);  // word kNetData
};

// Runs the family's shared steps up to the transfer call. Returns true when
// the transfer call is to follow; otherwise `*result` holds the operation's
// result (0: nothing ready, no trace; -1: the wait failed).
bool PrepareTransfer(SOCKET socket, int32_t size, int32_t timeoutMs, const TransferTexts& texts,
                     int32_t* result);

// The socket as the trace prints it with %d.
inline int TraceSocket(SOCKET socket) { return static_cast<int>(socket); }

}  // namespace xodvnt
