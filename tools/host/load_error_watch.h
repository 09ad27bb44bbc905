// The number DeZaZURA.dll's Load gave when XODVNT.dll's string send failed.
// The send returns XODVNT_FAILED alone and says the number only in its trace
// ("Snmp Load Error[N]"), so the watch reads it back from this process's
// trace file: the one --trace-file or XODBGOUT_FILE names, or else a file of
// its own in the temporary folder, there for the one call and deleted after.
// The trace never holds the value, so the file holds no secret.
#pragma once

#include <cstdint>
#include <string>

namespace xohost {

class LoadErrorWatch {
public:
    // `traceFile`: the file --trace-file gave ("" without it). Construct it
    // once XODVNT.dll is loaded, just before the call it watches.
    explicit LoadErrorWatch(const std::string& traceFile);
    ~LoadErrorWatch();
    LoadErrorWatch(const LoadErrorWatch&) = delete;
    LoadErrorWatch& operator=(const LoadErrorWatch&) = delete;

    // The number of the last "Snmp Load Error[N]" line this process traced
    // since the watch began; false when the trace holds none (a trace kept
    // off, or one that keeps no SEVERE line).
    bool LastLoadError(int32_t& result) const;

private:
    std::string path_;        // the file read back, "" when there is none
    bool own_ = false;        // the watch's own file, to close and delete
    unsigned long long start_ = 0;  // its size when the watch began
};

// The words for a Load result from -5 to -12 (include/dezazura.h), "" for
// any other.
std::string LoadResultWords(int32_t result);

}  // namespace xohost
