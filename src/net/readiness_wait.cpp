#include "net/readiness_wait.h"

namespace xodvnt {

int32_t RemainingMs(ULONGLONG start, int32_t limitMs) {
    const ULONGLONG spent = ::GetTickCount64() - start;
    if (limitMs <= 0 || spent >= ULONGLONG(limitMs)) return 0;
    return static_cast<int32_t>(ULONGLONG(limitMs) - spent);
}

bool PrepareTransfer(SOCKET socket, int32_t size, int32_t timeoutMs, const TransferTexts& texts,
                     int32_t* result) {
    // An invalid socket is only reported here: the wait then fails on it.
    if (socket == INVALID_SOCKET) texts.traceSocketInvalid();
    const int ready = WaitForSocket(socket, texts.readiness, timeoutMs);
    if (ready == SOCKET_ERROR) {
        texts.traceWaitError(::WSAGetLastError());
        if (texts.endsOnWaitError) {
            *result = -1;
            return false;
        }
    } else if (ready == 0) {
        *result = 0;
        return false;
    }
    texts.traceBeforeTransfer(TraceSocket(socket), size);
    // A transfer that fails sets its own error; one that does not (a closed
    // connection) must not report what an earlier call left behind.
    ::WSASetLastError(0);
    return true;
}

}  // namespace xodvnt
