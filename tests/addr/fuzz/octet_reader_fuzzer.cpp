// libFuzzer target for the octet reader and the subnet test, built natively
// (pure code): the input is an adapter address, its mask and a target,
// separated by NUL bytes, each read from a buffer of exactly its own size so
// that any read past a text is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "addr/subnet_match.h"

using namespace xodvnt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<std::vector<char>> parts(1);
    for (std::size_t i = 0; i < size && parts.size() <= 3; ++i) {
        if (data[i] == 0) {
            parts.emplace_back();
        } else {
            parts.back().push_back(char(data[i]));
        }
    }
    while (parts.size() < 3) parts.emplace_back();
    auto view = [](const std::vector<char>& bytes) {
        return std::string_view(bytes.data(), bytes.size());
    };
    const std::string_view ip = view(parts[0]);
    const std::string_view mask = view(parts[1]);
    const std::string_view target = view(parts[2]);

    (void)ReadOctets(ip);
    const AdapterAddress adapter{ip, mask};
    const bool onSubnet = FindAdapterOnSubnet({adapter}, target) == 0;
    // An address always lies on its own subnet, unless the mask is unset.
    if ((FindAdapterOnSubnet({adapter}, ip) == 0) != (mask != "0.0.0.0")) std::abort();
    // The first adapter in list order wins.
    const std::ptrdiff_t found = FindAdapterOnSubnet({adapter, adapter}, target);
    if (found != (onSubnet ? 0 : kNoAdapter)) std::abort();
    return 0;
}
