// slow_device.exe: a DelayedDevice in a process of its own, so that its
// threads and its crypto never share a process with the library under test,
// as a real device does not.
//   slow_device <password> <scheme> <delay-ms | silent>
// Prints "agent 127.0.0.1:PORT" once it listens, serves until its standard
// input ends, then reports what it saw: "requests N", one "set OID HEX" per
// variable of each set request, and one "string OID HEX" per string it
// holds. The password objects' values are never printed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "delayed_device.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out.empty() ? "-" : out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: slow_device <password> <scheme> <delay-ms | silent>\n");
        return 2;
    }
    const int delay = std::strcmp(argv[3], "silent") == 0 ? xotest::DelayedDevice::kSilent : std::atoi(argv[3]);
    try {
        xotest::DelayedDevice device(argv[1], argv[2], delay);
        std::printf("agent %s\n", device.address().c_str());
        std::fflush(stdout);
        char byte = 0;
        DWORD count = 0;
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &count, nullptr) && count > 0) {
        }
        const auto requests = device.requests();
        std::printf("requests %u\n", unsigned(requests.size()));
        // The password objects' subtree: what is set there is a secret.
        const std::string passwordObjects = "1.3.6.1.4.1.7391.2.4.3.";
        for (const snmpcodec::Message& request : requests) {
            if (request.pdu.type != snmpcodec::kTagSetRequest) continue;
            for (const snmpcodec::VarBind& bind : request.pdu.varbinds) {
                const std::string oid = snmpcodec::FormatOid(bind.name);
                if (oid.compare(0, passwordObjects.size(), passwordObjects) == 0) continue;
                std::printf("set %s %s\n", oid.c_str(),
                            Hex(std::string(bind.value.bytes.begin(), bind.value.bytes.end())).c_str());
            }
        }
        for (const auto& [oid, value] : device.Strings()) std::printf("string %s %s\n", oid.c_str(), Hex(value).c_str());
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "slow_device: %s\n", e.what());
        return 1;
    }
    return 0;
}
