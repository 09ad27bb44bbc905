// What the UDP server's export tests share: a host's library and client
// object, and a read that shows what it wrote into the caller's buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_library.h"
#include "recorder.h"
#include "trace_match.h"
#include "udp_test_support.h"

namespace udptest {

struct Got {
    int32_t result;
    std::string bytes;  // what the buffer holds over the result's length
    uint16_t port;
    UdpPeer peer;  // the caller's record afterwards
    bool bufferUntouched;
};

class UdpServer : public ::testing::Test {
protected:
    void SetUp() override { recorder.Clear(); }

    void OpenServer() {
        port = 0;
        ASSERT_EQ(library->OpenUdpServer(client, &port), 1);
        ASSERT_NE(port, 0);
        recorder.Clear();
    }
    void Add(const UdpPeer& peer) { library->AddIpAddressUdpServer(client, &peer); }
    void Delete(const UdpPeer& peer) { library->DeleteIpAddressUdpServer(client, &peer); }

    Got Read(UdpPeer peer, int32_t size = 256) {
        std::vector<char> buffer(size_t(size) + 8, '\x5A');
        uint16_t from = 0xBEEF;
        Got got{};
        got.result = library->ReadUdpServer(client, buffer.data(), size, &peer, &from);
        got.bytes.assign(buffer.data(), got.result > 0 ? size_t(got.result) : 0);
        got.bufferUntouched = true;
        for (size_t i = got.bytes.size(); i < buffer.size(); ++i) {
            if (buffer[i] != '\x5A') got.bufferUntouched = false;
        }
        got.port = from;
        got.peer = peer;
        return got;
    }
    // Reads for an address no device uses: takes one datagram in, hands none out.
    void TakeIn() { EXPECT_EQ(Read(ByAddress("127.0.0.99")).result, 0); }

    Lines TakeLines() { return xotest::WithSocketPlaceholder(recorder.TakeTraces()); }

    xotest::Recorder recorder;  // before the library, so that the doubles find it
    xotest::HostLibrary library{"recorded"};
    xotest::Client client{library};
    uint16_t port = 0;
};

}  // namespace udptest
