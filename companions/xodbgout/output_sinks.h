// The places a line goes: the debugger output, standard error and the log
// file. Every block (a line, or a dump's header with its rows) reaches each
// output in one write, so that blocks of other threads or processes that
// append to the same file never land inside it. An append-only handle gives
// that on a local NTFS volume, but not on every file system (nor under
// Wine), so writers of one file also take a named mutex derived from its
// full path.
#pragma once

#include <windows.h>

#include <string>

#include "output_config.h"
#include "unique_resource.h"

namespace xodbgout {

class OutputSinks {
public:
    OutputSinks() = default;
    OutputSinks(const OutputSinks&) = delete;
    OutputSinks& operator=(const OutputSinks&) = delete;
    OutputSinks(OutputSinks&&) = default;
    OutputSinks& operator=(OutputSinks&&) = default;

    // Takes the outputs chosen in `config`. A log file that cannot be opened
    // leaves the other outputs on; the reason is returned in `failure`
    // ("cannot open XODBGOUT_FILE[path] Error[n]").
    void Open(const OutputConfig& config, std::string& failure);
    void Write(const std::string& block);
    // Writes `block` to the log file only (nothing when there is none), for
    // lines that describe the file's writer rather than the host's work.
    void WriteToFile(const std::string& block);
    bool HasFile() const { return static_cast<bool>(file_); }
    // Whether any output is on at this moment, once Open has tried the file
    // (the debugger output may be on only while a debugger is attached).
    bool Any() const { return DebuggerOn() || standardError_ || static_cast<bool>(file_); }
    // Closes the file and turns every output off.
    void Close();

private:
    void AppendToFile(const std::string& block);  // under the file's lock

    // IsDebuggerPresent reads a flag of the process's own memory: no system
    // call, so asking at every line costs nothing a host would notice.
    bool DebuggerOn() const {
        return debugger_ == DebuggerOutput::kAlways ||
               (debugger_ == DebuggerOutput::kWhileAttached && ::IsDebuggerPresent());
    }

    DebuggerOutput debugger_ = DebuggerOutput::kNever;
    bool standardError_ = false;
    xodvnt::UniqueFileHandle file_;
    xodvnt::UniqueHandle fileLock_;  // shared with every process writing the same file
    bool fileLockTimedOut_ = false;  // the last wait for fileLock_ timed out
};

}  // namespace xodbgout
