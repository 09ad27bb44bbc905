// libFuzzer target for XoDbgOut's settings parser, built natively (pure
// code): the input gives the seven settings' values in order, separated by
// NUL bytes (an empty one is unset), and whatever they hold the result stays
// within what the library can act on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output_config.h"

using namespace xodbgout;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const char* const kNames[] = {"XODBGOUT_OFF",        "XODBGOUT_DEBUGGER",
                                         "XODBGOUT_STDERR",     "XODBGOUT_FILE",
                                         "XODBGOUT_LEVELS",     "XODBGOUT_COMPONENTS",
                                         "XODBGOUT_DUMP_MAX"};
    std::vector<std::string> values(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            if (values.size() == 7) break;
            values.emplace_back();
        } else {
            values.back() += char(data[i]);
        }
    }
    values.resize(7);
    const OutputConfig config = ParseOutputConfig([&](const char* name, std::string& value) {
        for (std::size_t i = 0; i < 7; ++i) {
            if (std::strcmp(name, kNames[i]) == 0 && !values[i].empty()) {
                value = values[i];
                return true;
            }
        }
        return false;
    });
    if (config.dumpMax < 0 || config.dumpMax > kLargestDumpMax) std::abort();
    if (config.notices.size() > 6) std::abort();
    if (config.levels != kKeepAll && config.levels > 0xFFFFu) std::abort();
    if (config.components != kKeepAll && config.components > 0xFFFFu) std::abort();
    if (config.filePath != values[3]) std::abort();
    (void)KeepsWord(config, 0x00100002u);
    (void)WritesAnything(config);
    return 0;
}
