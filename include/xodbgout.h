/*
 * Contract of the debug-output library XoDbgOut.dll, which XODVNT.dll loads
 * from its own folder at process attach. Any library that exports these four
 * entry points (by these undecorated names, __stdcall) can take its place.
 *
 * - DebugOpen: 0 refuses the open (XODVNT frees the library again); 1 opens
 *   and XODVNT forwards every message; any other value keeps the library bound
 *   but XODVNT forwards nothing.
 * - TraceWrite: one message. `word` is the TraceWord: the level bit in the
 *   high 16 bits, the component in the low 16 bits. `format` and `args` are
 *   printf-style.
 * - DumpWrite: a header line (format, args) followed by `length` bytes.
 * Every call is made with XODVNT's trace lock held, so calls never overlap.
 */
#ifndef XODBGOUT_H
#define XODBGOUT_H

#include <stdarg.h>
#include <stdint.h>

#ifdef _WIN32
#define XODBGOUT_API __stdcall
#else
#define XODBGOUT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* TraceWord level bits (high half) and components (low half). */
#define XO_TRACE_SEVERE 0x00010000u /* resources, locks, set-up, waits that end badly */
#define XO_TRACE_ERROR  0x00020000u /* operation errors and rejected calls */
#define XO_TRACE_INFO   0x00040000u /* notable events and results */
#define XO_TRACE_CALL   0x00080000u /* entry to an operation */
#define XO_TRACE_DATA   0x00100000u /* per-transfer detail */
#define XO_TRACE_SNMP   0x0001u
#define XO_TRACE_NET    0x0002u

typedef int32_t (XODBGOUT_API *DebugOpenFn)(const char* module);
typedef int32_t (XODBGOUT_API *DebugCloseFn)(const char* module);
typedef void (XODBGOUT_API *TraceWriteFn)(const char* module, uint32_t word,
                                          const char* format, va_list args);
typedef void (XODBGOUT_API *DumpWriteFn)(const char* module, const void* data, int32_t length,
                                         const char* format, va_list args);

int32_t XODBGOUT_API DebugOpen(const char* module);
int32_t XODBGOUT_API DebugClose(const char* module);
void XODBGOUT_API TraceWrite(const char* module, uint32_t word, const char* format, va_list args);
void XODBGOUT_API DumpWrite(const char* module, const void* data, int32_t length,
                            const char* format, va_list args);

#ifdef __cplusplus
}
#endif

#endif /* XODBGOUT_H */
