// Helpers for tests of the real XoDbgOut.dll: the library loaded by full
// path with printf-style wrappers around its va_list entry points, the log
// file read back and split into records, and the XODBGOUT_* variables set
// for one scope.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "unique_resource.h"
#include "xodbgout.h"

namespace dbgouttest {

// build\win32\bin\XoDbgOut.dll, the library as it ships beside XODVNT.dll.
std::string ShippedLibraryPath();

class DbgOutLibrary {
public:
    explicit DbgOutLibrary(const std::string& path);  // throws when it cannot load

    int32_t Open(const char* module = "DVNET") const { return open_(module); }
    int32_t Close(const char* module = "DVNET") const { return close_(module); }
    void Trace(uint32_t word, const char* format, ...) const;
    void TraceAs(const char* module, uint32_t word, const char* format, ...) const;
    void Dump(const void* data, int32_t length, const char* format, ...) const;
    int32_t Setting(const char* name, const char* value) const { return setting_(name, value); }

private:
    xodvnt::UniqueModule module_;
    DebugOpenFn open_ = nullptr;
    DebugCloseFn close_ = nullptr;
    TraceWriteFn trace_ = nullptr;
    DumpWriteFn dump_ = nullptr;
    DebugSettingFn setting_ = nullptr;
};

// This process's standard error sent to a file of the test's while it lives,
// so that what the library writes there can be read back after Stop.
class StandardErrorToFile {
public:
    explicit StandardErrorToFile(const std::string& path);
    ~StandardErrorToFile() { Stop(); }
    StandardErrorToFile(const StandardErrorToFile&) = delete;
    StandardErrorToFile& operator=(const StandardErrorToFile&) = delete;
    bool capturing() const { return bool(sink_); }
    // Standard error back as it was, the file closed before it is read back.
    void Stop();

private:
    xodvnt::UniqueFileHandle sink_;
    HANDLE saved_;
};

// Sets the given XODBGOUT_* variables and clears every other one; restores
// the cleared state when it ends.
class EnvironmentScope {
public:
    explicit EnvironmentScope(const std::vector<std::pair<const char*, std::string>>& values);
    ~EnvironmentScope();
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;
    static void ClearAll();
};

// A fresh path in the temporary folder, deleted when the object ends.
class TempLog {
public:
    explicit TempLog(const std::string& tag);
    ~TempLog();
    TempLog(const TempLog&) = delete;
    TempLog& operator=(const TempLog&) = delete;
    const std::string& path() const { return path_; }
    bool Exists() const;
    std::string Read() const;  // the whole file, shared with its writers

private:
    std::string path_;
};

// One line of the log as the library lays it out.
struct LogLine {
    SYSTEMTIME time{};
    unsigned long processId = 0;
    unsigned long threadId = 0;
    std::string module;
    std::string label;  // "SEVERE SNMP", "DUMP", "NOTICE"
    std::string text;
};

// A line and, for a dump, the rows that follow it.
struct LogRecord {
    LogLine line;
    std::vector<std::string> rows;
};

// Splits a log into records. False, with the reason in `error`, when a line
// is neither a well-formed line nor a row under a dump, or when the log does
// not end with a line break.
bool ParseLog(const std::string& text, std::vector<LogRecord>& records, std::string& error);
bool ParseLogLine(const std::string& line, LogLine& parsed);

// "label: text" of each record, for exact comparisons.
std::vector<std::string> LabelsAndTexts(const std::vector<LogRecord>& records);

// "NOTICE: program NAME", the record each opening of a log file starts with
// for the process that opened it; the programs of these tests by name.
std::string ProgramRecord(const std::string& program);
constexpr const char* kLibraryTestProgram = "dbgout_library_test.exe";

// What the writers of the concurrency tests write, so that a reader can
// tell a whole line from a damaged one.
std::string WriterLineText(const std::string& tag, int index);
std::string WriterDumpHeader(const std::string& tag, int index);
std::vector<unsigned char> WriterDumpBytes(const std::string& tag, int index);
constexpr int kWriterDumpEvery = 25;
// Writes `count` lines, and a dump after every kWriterDumpEvery-th.
void WriteWriterLog(const DbgOutLibrary& library, const std::string& tag, int count);

}  // namespace dbgouttest
