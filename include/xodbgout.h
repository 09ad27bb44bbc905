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
/*
 * The XoDbgOut.dll built with XODVNT writes each message as one line:
 *   2026-12-22 16:42:07.123 [1100/1104] DVNET SEVERE SNMP: message text
 * local time, [process id/thread id], module name, the level and component
 * names of the TraceWord (bits without a name in hex, as in "SEVERE|0x0040"),
 * then the formatted text (at most 4000 characters; a longer one is cut and
 * the cut marked; line breaks inside it are written as \n). A dump is a line
 * labelled DUMP with the formatted header, then rows of 16 bytes (offset,
 * hex, printable ASCII). Each line, and each dump with all its rows, is
 * written in one piece, so output from other threads and processes never
 * lands inside it.
 *
 * It reads its configuration from environment variables at the first
 * DebugOpen of the process (a host sets them with SetEnvironmentVariableA
 * before it loads XODVNT.dll, or changes them later with DebugSetting):
 *   XODBGOUT_FILE=<path>      append to this file (created if missing; other
 *                             processes may append to it at the same time:
 *                             writers of one file share a named mutex,
 *                             "XoDbgOutLogFile_" + a hash of its full path,
 *                             and wait at most 2000 ms for it; after a wait
 *                             that ran out, writes do not wait until the
 *                             mutex is free again).
 *                             If it cannot be opened, the other outputs go on
 *                             and a NOTICE line there says why.
 *   XODBGOUT_STDERR=1         also write to standard error.
 *   XODBGOUT_DEBUGGER=1       always write to the debugger output
 *                             (OutputDebugStringA); 0: never. Unset, a line
 *                             goes there only while a debugger is attached
 *                             (IsDebuggerPresent at that line), since each
 *                             OutputDebugStringA costs a host a system call
 *                             (under Wine a wineserver request) that nobody
 *                             may be reading. A debugger-output viewer that
 *                             is not a debugger needs XODBGOUT_DEBUGGER=1.
 *   XODBGOUT_LEVELS=<list>    keep only these levels: names SEVERE, ERROR,
 *                             INFO, CALL, DATA, ALL, or a mask of the high-half
 *                             bits (0x0003), joined by ',', '|', '+' or blanks.
 *   XODBGOUT_COMPONENTS=<list> keep only these components: SNMP, NET, ALL, or a
 *                             mask of the low-half bits.
 *                             A message is kept when one of its level bits and
 *                             one of its component bits are kept. Dumps count
 *                             as DATA NET.
 *   XODBGOUT_DUMP_MAX=<bytes> bytes shown per dump, 0 to 65536 (default 256);
 *                             a line says how many were left out.
 *   XODBGOUT_OFF=1            write nothing.
 * Switches take 1/0, yes/no, on/off, true/false. A value that is not
 * understood leaves that setting at its default and is reported in a NOTICE
 * line (written once some output is on, also when that is only later).
 *
 * A host changes these settings at run time with DebugSetting (below), by the
 * same names and values, for instance to turn the trace on from main() after
 * XODVNT.dll has loaded. DebugOpen therefore returns 1 whenever the library is
 * open, even while it keeps no message or has no output yet: XODVNT then hands
 * it every message, and one that is not kept costs a check under this
 * library's lock (XODVNT's trace lock is taken per message whatever the
 * result). It returns 2 (bound but silent) only for XODBGOUT_OFF=1: XODVNT
 * then forwards nothing for the rest of the process, and no DebugSetting can
 * undo that, so the person who starts a process can keep its trace off.
 * Opens are counted; the last DebugClose closes the file (it returns 1, or 0
 * when nothing was open) and forgets the run-time settings: the next first
 * DebugOpen reads the environment again. Calls while not open write nothing.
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
typedef int32_t (XODBGOUT_API *DebugSettingFn)(const char* name, const char* value);

/* DebugSetting results. */
#define XODBGOUT_SETTING_CHANGED      1 /* the setting holds from the next message on */
#define XODBGOUT_SETTING_REFUSED      0 /* unknown name, value not understood, or a
                                           file that cannot be opened: nothing
                                           changed, and a NOTICE line says why */
#define XODBGOUT_SETTING_SWITCHED_OFF 2 /* XODBGOUT_OFF=1 at open: the trace stays off */
#define XODBGOUT_SETTING_NOT_OPEN     3 /* no DebugOpen is in force: nothing to change */

int32_t XODBGOUT_API DebugOpen(const char* module);
int32_t XODBGOUT_API DebugClose(const char* module);
void XODBGOUT_API TraceWrite(const char* module, uint32_t word, const char* format, va_list args);
void XODBGOUT_API DumpWrite(const char* module, const void* data, int32_t length,
                            const char* format, va_list args);

/* Changes one setting of the open library: `name` is one of the variable
 * names above (XODBGOUT_STDERR, XODBGOUT_DEBUGGER, XODBGOUT_FILE,
 * XODBGOUT_LEVELS, XODBGOUT_COMPONENTS, XODBGOUT_DUMP_MAX, XODBGOUT_OFF; any
 * case), `value` as the variable would hold it; null or "" gives the setting
 * its default back. Returns an XODBGOUT_SETTING_* result. A new file is
 * opened before the old one is let go, so a refused file leaves the log where
 * it was. Not one of XODVNT's four entry points: XODVNT never calls it. A host
 * that links XODVNT.dll finds the copy XODVNT loaded without linking
 * XoDbgOut.dll itself, which so stays optional (xodvnt.hpp wraps this):
 *   HMODULE dbgout = GetModuleHandleA("XoDbgOut.dll");    NULL: no trace library
 *   FARPROC entry = dbgout ? GetProcAddress(dbgout, "DebugSetting") : NULL;
 *   DebugSetting("XODBGOUT_FILE", "C:\\logs\\host.log");
 *   DebugSetting("XODBGOUT_LEVELS", "SEVERE,ERROR");
 *   DebugSetting("XODBGOUT_FILE", NULL);   // the file closed again */
int32_t XODBGOUT_API DebugSetting(const char* name, const char* value);

#ifdef __cplusplus
}
#endif

#endif /* XODBGOUT_H */
