// A write to a device that accepts and never reads: the library promises
// that a write gives up 5000 ms after it started, returning the bytes that
// went out, and that the connection stays usable.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host_library.h"
#include "loopback_peer.h"
#include "recorder.h"
#include "trace_match.h"
#include "trace_words.h"
#include "unique_resource.h"

using xotest::Client;
using xotest::HostLibrary;
using xotest::PatternBytes;
using xotest::Recorder;
using xotest::TraceLine;
using Lines = std::vector<TraceLine>;

namespace {

// A device with a 4 KB receive buffer that reads nothing until told to.
class StalledDevice {
public:
    StalledDevice() : listener_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
        int small = 4096;
        ::setsockopt(listener_.get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small),
                     sizeof(small));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::inet_addr("127.0.0.1");
        int length = sizeof(address);
        if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_.get(), 1) != 0 ||
            ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("stalled device cannot listen");
        }
        port_ = ::ntohs(address.sin_port);
    }
    ~StalledDevice() {
        if (reader_.joinable()) reader_.join();
    }
    int port() const { return port_; }
    bool Accept() {
        connection_.reset(::accept(listener_.get(), nullptr, nullptr));
        return bool(connection_);
    }
    // From now on reads everything until the library ends its side, then
    // ends the connection too.
    void ReadToEnd() {
        reader_ = std::thread([this] {
            char buffer[65536];
            int got = 0;
            while ((got = ::recv(connection_.get(), buffer, sizeof(buffer), 0)) > 0) {
                received_.append(buffer, size_t(got));
            }
            connection_.reset();
        });
    }
    // Reads `count` bytes at once (the connection must hold them), then
    // stalls again.
    std::string ReadSome(size_t count) {
        std::string bytes;
        char buffer[65536];
        while (bytes.size() < count) {
            const int got = ::recv(connection_.get(), buffer,
                                   int(std::min(sizeof(buffer), count - bytes.size())), 0);
            if (got <= 0) break;
            bytes.append(buffer, size_t(got));
        }
        return bytes;
    }
    const std::string& Received() {
        reader_.join();
        return received_;
    }

private:
    xodvnt::UniqueSocket listener_;
    xodvnt::UniqueSocket connection_;
    int port_ = 0;
    std::thread reader_;
    std::string received_;
};

// A write into a stalled device: some of `data` goes out, not all, and the
// call ends at its 5000 ms limit, not seconds after. Returns the count.
int32_t WriteIntoTheStall(const HostLibrary& library, ClientHandle client,
                          const std::string& data) {
    const ULONGLONG start = ::GetTickCount64();
    const int32_t sent = library->WriteDevice(client, data.data(), int32_t(data.size()));
    const ULONGLONG spent = ::GetTickCount64() - start;
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, int32_t(data.size()));
    EXPECT_GE(spent, 4900u);
    EXPECT_LT(spent, 6500u) << "the write outlived its 5000 ms";
    return sent;
}

}  // namespace

TEST(DeviceWrite, DeviceThatNeverReadsGetsWhatFitsWithinTheLimit) {
    Recorder recorder;
    HostLibrary library("recorded");
    Client client(library);
    StalledDevice device;
    ASSERT_EQ(library->OpenDevice(client, device.port(), "127.0.0.1", 128), 1);
    ASSERT_TRUE(device.Accept());
    recorder.Clear();

    const std::string data = PatternBytes(16u << 20);
    const int32_t sent = WriteIntoTheStall(library, client, data);

    const std::string count = std::to_string(sent);
    EXPECT_EQ(xotest::WithSocketPlaceholder(recorder.Traces()),
              (Lines{{xotest::kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[16777216]--\n"},
                     {xotest::kNetData, "XoNet:: SendDevice Sock[{sock}] WriteSize[16777216]\n"},
                     {xotest::kNetData, "XoDvNet:: WriteXoNetDevice SendSize[" + count + "]\n"}}));
    const auto dumps = recorder.Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(std::string(dumps[0].text), "Send size = " + count + "\n");

    // The connection still works: the device takes up reading, gets exactly
    // the bytes reported and a later write, and the close completes.
    device.ReadToEnd();
    recorder.Clear();
    EXPECT_EQ(library->WriteDevice(client, "ok", 2), 2);
    library->CloseDevice(client);
    const std::string& received = device.Received();
    ASSERT_EQ(received.size(), size_t(sent) + 2);
    EXPECT_TRUE(received.compare(0, size_t(sent), data, 0, size_t(sent)) == 0);
    EXPECT_EQ(received.substr(size_t(sent)), "ok");
    EXPECT_EQ(xotest::WithSocketPlaceholder(recorder.Traces()),
              (Lines{{xotest::kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[2]--\n"},
                     {xotest::kNetData, "XoNet:: SendDevice Sock[{sock}] WriteSize[2]\n"},
                     {xotest::kNetData, "XoDvNet:: WriteXoNetDevice SendSize[2]\n"},
                     {xotest::kNetCall, "XoDvNet:: CloseXoNetDevice\n"},
                     {xotest::kNetCall, "XoNet:: CloseDevice\n"},
                     {xotest::kNetCall, "XoNet:: CloseDevice FD_CLOSED\n"}}));
}

// A second write that the device lets part of through, after a first one
// that ran into the limit: it too ends at the limit with the bytes that went
// out, so nothing the first left behind ends it early or miscounts it.
TEST(DeviceWrite, WriteAfterOneThatRanIntoTheLimitKeepsItsOwnLimitAndCount) {
    Recorder recorder;
    HostLibrary library("recorded");
    Client client(library);
    StalledDevice device;
    ASSERT_EQ(library->OpenDevice(client, device.port(), "127.0.0.1", 128), 1);
    ASSERT_TRUE(device.Accept());

    const std::string data = PatternBytes(16u << 20);
    const int32_t first = library->WriteDevice(client, data.data(), int32_t(data.size()));
    ASSERT_GT(first, 0);
    ASSERT_LT(first, int32_t(data.size()));
    // Room for the second write, which then stalls in turn.
    const std::string taken = device.ReadSome(size_t(first));
    ASSERT_EQ(taken.size(), size_t(first));
    EXPECT_TRUE(taken.compare(0, taken.size(), data, 0, taken.size()) == 0);

    recorder.Clear();
    const std::string rest = data.substr(size_t(first));
    const int32_t second = WriteIntoTheStall(library, client, rest);
    const std::string size = std::to_string(rest.size());
    EXPECT_EQ(xotest::WithSocketPlaceholder(recorder.Traces()),
              (Lines{{xotest::kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[" + size + "]--\n"},
                     {xotest::kNetData, "XoNet:: SendDevice Sock[{sock}] WriteSize[" + size + "]\n"},
                     {xotest::kNetData,
                      "XoDvNet:: WriteXoNetDevice SendSize[" + std::to_string(second) + "]\n"}}));

    device.ReadToEnd();
    library->CloseDevice(client);
    const std::string& received = device.Received();
    ASSERT_EQ(received.size(), size_t(second));
    EXPECT_TRUE(received.compare(0, received.size(), rest, 0, received.size()) == 0);
}
