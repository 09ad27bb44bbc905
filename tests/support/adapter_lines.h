// The trace lines GetLocalAddressEx writes for each adapter it looks at and
// for the one it picks.
#pragma once

#include <string>
#include <vector>

#include "recorder.h"
#include "trace_words.h"

namespace xotest {

struct AdapterText {
    const char* description;
    const char* ip;
    const char* mask;
};

inline void AddAdapterLines(std::vector<TraceLine>& traces, const AdapterText& adapter) {
    traces.push_back({kNetCall, "\t\t***\n"});
    traces.push_back({kNetCall, std::string("\tAdapter Desc: \t") + adapter.description + "\n"});
    traces.push_back({kNetCall, std::string("\tIP Address: \t") + adapter.ip + "\n"});
    traces.push_back({kNetCall, std::string("\tIP Mask: \t") + adapter.mask + "\n"});
    traces.push_back({kNetCall, "\t\t***\n"});
}

inline void AddAdapterLines(std::vector<TraceLine>& traces, const char* description,
                            const char* ip, const char* mask) {
    AddAdapterLines(traces, AdapterText{description, ip, mask});
}

inline TraceLine FoundAdapterLine(const char* ip) {
    return {kNetInfo,
            std::string("GetLocalAddressEx :: Find Target Adapter IP-Address[") + ip + "].\n"};
}

}  // namespace xotest
