// libFuzzer target for the status message reader: any bytes, as a receive
// hands them over (exactly `size` of them, no NUL after), under single- and
// double-byte code pages. The reader must stay inside the bytes (ASan), and
// the name it gives must be a terminated prefix of at most 32 bytes of what
// follows the field's start in the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "status_message.h"

using namespace xodvnt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);  // a block of exactly `size`
    const uint8_t* received = bytes.empty() ? nullptr : bytes.data();
    for (unsigned codePage : {1252u, 932u, 936u}) {
        char name[kNodeNameMax + 1];
        const bool found = ReadStatusNodeName(received, size, codePage, name);
        if (name[kNodeNameMax] != '\0') std::abort();
        const size_t length = std::strlen(name);
        if (length > kNodeNameMax) std::abort();
        const StatusText text = StatusMessageText(received, size);
        if (text.begin != nullptr && (text.length > size - kStatusTextOffset ||
                                      std::memchr(text.begin, 0, text.length) != nullptr)) {
            std::abort();
        }
        if (!found) {
            if (length != 0) std::abort();
            continue;
        }
        // The name follows some "NODENAME=\"" of the text.
        static const char kStart[] = "NODENAME=\"";
        const size_t startLength = sizeof(kStart) - 1;
        bool follows = false;
        for (size_t at = 0; text.begin != nullptr && at + startLength <= text.length && !follows;
             ++at) {
            follows = std::memcmp(text.begin + at, kStart, startLength) == 0 &&
                      text.length - at - startLength >= length &&
                      std::memcmp(text.begin + at + startLength, name, length) == 0;
        }
        if (!follows) std::abort();
    }
    return 0;
}
