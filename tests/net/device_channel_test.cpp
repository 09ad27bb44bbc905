// The device channel through the exports, as a host uses it, against a
// device the test plays itself on loopback: opening, the buffered reads,
// writes, a device that ends or resets the stream, and rejected calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "host_library.h"
#include "loopback_peer.h"
#include "recorder.h"
#include "trace_match.h"
#include "trace_words.h"

using xotest::Client;
using xotest::HostLibrary;
using xotest::LoopbackPeer;
using xotest::PatternBytes;
using xotest::Recorder;
using xotest::TraceLine;
using xotest::kNetCall;
using xotest::kNetData;
using xotest::kNetError;
using xotest::kNetSevere;
using Lines = std::vector<TraceLine>;

namespace {

constexpr int kReadSize = 128;

// Lines of one read that receives `count` bytes into a 128-byte buffer.
Lines ReceivingRead(int wanted, int count) {
    return {{kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[" + std::to_string(wanted) + "]--\n"},
            {kNetData, "XoNet:: ReadDevice Sock[{sock}] ReadSize[128]\n"},
            {kNetData, "XoDvNet:: ReadXoNetDevice ReadSize[" + std::to_string(count) + "]\n"}};
}

// Lines of a read that only hands out buffered bytes.
Lines BufferedRead(int wanted) {
    return {{kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[" + std::to_string(wanted) + "]--\n"}};
}

Lines EmptyRead(int wanted) {
    return {{kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[" + std::to_string(wanted) + "]--\n"},
            {kNetData, "XoDvNet:: ReadXoNetDevice ReadSize[0]\n"}};
}

class DeviceChannel : public ::testing::Test {
protected:
    void SetUp() override { recorder.Clear(); }

    // Opens the channel on the test's device and takes the connection.
    void OpenOnPeer(int readSize = kReadSize) {
        ASSERT_EQ(library->OpenDevice(client, peer.port(), "127.0.0.1", readSize), 1);
        ASSERT_TRUE(peer.Accept());
        recorder.Clear();
    }
    int32_t Read(std::string& out, int32_t wanted) {
        std::vector<char> buffer(size_t(wanted) + 1, '\x5A');
        const int32_t got = library->ReadDevice(client, buffer.data(), wanted);
        out.assign(buffer.data(), got > 0 ? size_t(got) : 0);
        return got;
    }
    Lines TakeLines() { return xotest::WithSocketPlaceholder(recorder.TakeTraces()); }

    Recorder recorder;  // before the library, so that the doubles find it
    HostLibrary library{"recorded"};
    Client client{library};
    LoopbackPeer peer;
};

TEST_F(DeviceChannel, OpenConnectsAndWriteSendsOnce) {
    ASSERT_EQ(library->OpenDevice(client, peer.port(), "127.0.0.1", kReadSize), 1);
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetCall, "XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[128]\n"},
                     {kNetCall, "XoNet:: OpenDevice IP[127.0.0.1]\n"}}));

    const std::string data("\x01hello\0device\xFF\0", 15);
    EXPECT_EQ(library->WriteDevice(client, data.data(), int32_t(data.size())), int32_t(data.size()));
    EXPECT_EQ(peer.Receive(data.size()), data);
    const auto dumps = recorder.Dumps();
    EXPECT_EQ(TakeLines(), (Lines{{kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[15]--\n"},
                                  {kNetData, "XoNet:: SendDevice Sock[{sock}] WriteSize[15]\n"},
                                  {kNetData, "XoDvNet:: WriteXoNetDevice SendSize[15]\n"}}));
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_STREQ(dumps[0].format, "Send size = %d\n");
    EXPECT_STREQ(dumps[0].text, "Send size = 15\n");
    EXPECT_EQ(dumps[0].args[0], 15);
    EXPECT_EQ(xotest::DumpBytes(dumps[0]), data);

    // A write of nothing is one send of nothing.
    EXPECT_EQ(library->WriteDevice(client, "", 0), 0);
    EXPECT_EQ(TakeLines(), (Lines{{kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[0]--\n"},
                                  {kNetData, "XoNet:: SendDevice Sock[{sock}] WriteSize[0]\n"},
                                  {kNetData, "XoDvNet:: WriteXoNetDevice SendSize[0]\n"}}));
}

TEST_F(DeviceChannel, OneReceiveIsHandedOutOverSeveralReads) {
    OpenOnPeer();
    const std::string sent = PatternBytes(100);
    peer.Send(sent);

    std::string got, all;
    ASSERT_EQ(Read(got, 30), 30);
    all += got;
    const auto dumps = recorder.Dumps();
    EXPECT_EQ(TakeLines(), ReceivingRead(30, 100));
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_STREQ(dumps[0].format, "Read size = %d\n");
    EXPECT_STREQ(dumps[0].text, "Read size = 100\n");
    EXPECT_EQ(xotest::DumpBytes(dumps[0]), sent);

    for (int expected : {30, 30, 10}) {
        ASSERT_EQ(Read(got, 30), expected);
        all += got;
        EXPECT_EQ(TakeLines(), BufferedRead(30));
    }
    EXPECT_EQ(all, sent);

    // The buffer is empty: the fifth read receives again (and finds nothing).
    EXPECT_EQ(Read(got, 30), 0);
    EXPECT_EQ(TakeLines(), EmptyRead(30));
}

TEST_F(DeviceChannel, ShortBufferIsReturnedWithoutJoiningANewReceive) {
    OpenOnPeer();
    const std::string first = PatternBytes(40, 1);
    peer.Send(first);
    std::string got;
    ASSERT_EQ(Read(got, 30), 30);
    EXPECT_EQ(got, first.substr(0, 30));
    recorder.Clear();

    // Newer bytes wait in the socket; the 10 buffered ones come back alone.
    const std::string second = PatternBytes(5, 2);
    peer.Send(second);
    ASSERT_EQ(Read(got, 50), 10);
    EXPECT_EQ(got, first.substr(30));
    EXPECT_EQ(TakeLines(), BufferedRead(50));

    ASSERT_EQ(Read(got, 50), 5);
    EXPECT_EQ(got, second);
    EXPECT_EQ(TakeLines(), ReceivingRead(50, 5));
}

TEST_F(DeviceChannel, ReadOfNothingStillReceivesAndKeepsTheBytes) {
    OpenOnPeer();
    const std::string sent = PatternBytes(20, 3);
    peer.Send(sent);

    EXPECT_EQ(library->ReadDevice(client, nullptr, 0), 0);
    EXPECT_EQ(TakeLines(), ReceivingRead(0, 20));

    std::string got;
    ASSERT_EQ(Read(got, 20), 20);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(TakeLines(), BufferedRead(20));
}

// Reads of one device's bytes into a 128-byte receive buffer. A read that
// finds the buffer empty and wants at least 128 bytes receives straight into
// the caller's buffer; every other receive goes through the channel's own.
// Either way the counts, the bytes and the trace lines are those of one
// receive into the buffer handed out over the reads.
struct ReadStep {
    int wanted;
    int count;     // what the read returns
    int received;  // what its receive took in; kNoReceive: it hands out buffered bytes
    bool direct;   // whether that receive lands in the caller's buffer
};
constexpr int kNoReceive = -1;

struct DirectCase {
    const char* what;
    int sent;
    std::vector<ReadStep> reads;
};

const DirectCase kDirectCases[] = {
    {"one byte less than the buffer wanted", 100, {{127, 100, 100, false}}},
    {"the buffer size wanted", 100, {{128, 100, 100, true}}},
    {"far more than the buffer wanted", 100, {{4096, 100, 100, true}}},
    {"more sent than the buffer holds", 200, {{128, 128, 128, true}, {128, 72, 72, true}}},
    {"the same bytes, taken a little less at a time", 200,
     {{127, 127, 128, false}, {127, 1, kNoReceive, false}, {127, 72, 72, false}}},
    {"buffered bytes left: a large read takes them without a receive", 100,
     {{30, 30, 100, false}, {128, 70, kNoReceive, false}}},
};

TEST_F(DeviceChannel, ReceiveStraightIntoTheCallersBufferKeepsBytesAndTrace) {
    for (const DirectCase& c : kDirectCases) {
        SCOPED_TRACE(c.what);
        OpenOnPeer();
        const std::string sent = PatternBytes(size_t(c.sent), 4);
        peer.Send(sent);
        std::string all;
        for (const ReadStep& step : c.reads) {
            SCOPED_TRACE("read of " + std::to_string(step.wanted));
            constexpr char kFill = '\x5A';
            std::vector<char> buffer(size_t(step.wanted) + 16, kFill);
            ASSERT_EQ(library->ReadDevice(client, buffer.data(), step.wanted), step.count);
            const std::string got(buffer.data(), size_t(step.count));
            EXPECT_EQ(got, sent.substr(all.size(), size_t(step.count)));
            // Nothing past the bytes handed out is touched.
            EXPECT_EQ(std::string(buffer.begin() + step.count, buffer.end()),
                      std::string(buffer.size() - size_t(step.count), kFill));
            const auto dumps = recorder.Dumps();
            const bool receives = step.received != kNoReceive;
            EXPECT_EQ(TakeLines(), receives ? ReceivingRead(step.wanted, step.received)
                                            : BufferedRead(step.wanted));
            ASSERT_EQ(dumps.size(), receives ? 1u : 0u);
            if (receives) {
                EXPECT_STREQ(dumps[0].text,
                             ("Read size = " + std::to_string(step.received) + "\n").c_str());
                EXPECT_EQ(xotest::DumpBytes(dumps[0]), sent.substr(all.size(), size_t(step.received)));
                const auto* const data = reinterpret_cast<const char*>(uintptr_t(dumps[0].blobAddress));
                EXPECT_EQ(data == buffer.data(), step.direct);
            }
            all += got;
        }
        EXPECT_EQ(all, sent);
        peer.Close();  // first, so that the channel's close finds the notice there
        library->CloseDevice(client);
    }
}

TEST_F(DeviceChannel, ReadThatFindsNothingReturnsWithinItsWait) {
    OpenOnPeer();
    std::string got;
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_EQ(Read(got, 16), 0);
    EXPECT_LT(::GetTickCount64() - start, 1000u);
    EXPECT_EQ(TakeLines(), EmptyRead(16));
    EXPECT_TRUE(recorder.Dumps().empty());
}

// A device that ends the stream, or resets it: every read fails, the
// channel stays open until the host closes it.
const Lines kEndedStream = {{kNetError, "XoNet:: ReadDevice revc 0 return(close)\n"},
                            {kNetError, "XoNet:: ReadDevice recv ErrorCode[-1], LastError[0]\n"}};
const Lines kResetStream = {
    {kNetError, "XoNet:: ReadDevice recv ErrorCode[-1], LastError[10054]\n"}};

struct EndCase {
    const char* name;
    bool reset;
    int failingReads;
    // What the socket layer may report: Wine's socket server takes a reset
    // in as the connection's end, so the receive then finds the end of
    // stream; Windows reports the reset itself.
    std::vector<Lines> causes;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class DeviceEndsStream : public DeviceChannel, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DeviceEndsStream, EveryReadFailsUntilTheHostCloses) {
    const EndCase& c = GetParam();
    OpenOnPeer();
    if (c.reset) {
        peer.Reset();
    } else {
        peer.Close();
    }
    std::string got;
    for (int round = 0; round < c.failingReads; ++round) {
        EXPECT_EQ(Read(got, 8), -1) << "round " << round;
        const Lines lines = TakeLines();
        bool matched = false;
        for (const Lines& cause : c.causes) {
            Lines expected = {{kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[8]--\n"},
                              {kNetData, "XoNet:: ReadDevice Sock[{sock}] ReadSize[128]\n"}};
            expected.insert(expected.end(), cause.begin(), cause.end());
            expected.push_back({kNetSevere, "XoDvNet:: ReadDevice Error Code[-1]\n"});
            matched = matched || lines == expected;
        }
        EXPECT_TRUE(matched) << "round " << round << ": " << ::testing::PrintToString(lines);
    }
    EXPECT_TRUE(recorder.Dumps().empty());

    // Still open: the close runs the socket layer's close, which finds the
    // device's end already there.
    const ULONGLONG start = ::GetTickCount64();
    library->CloseDevice(client);
    EXPECT_LT(::GetTickCount64() - start, 1000u);
    EXPECT_EQ(TakeLines(), (Lines{{kNetCall, "XoDvNet:: CloseXoNetDevice\n"},
                                  {kNetCall, "XoNet:: CloseDevice\n"},
                                  {kNetCall, "XoNet:: CloseDevice FD_CLOSED\n"}}));
    EXPECT_EQ(Read(got, 8), -1);
    EXPECT_EQ(TakeLines(), (Lines{{kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[8]--\n"},
                                  {kNetError, "XoDvNet:: ReadXoNetDeive Device is not opened\n"}}));
}

INSTANTIATE_TEST_SUITE_P(Ends, DeviceEndsStream,
                         ::testing::Values(EndCase{"OrderlyEnd", false, 3, {kEndedStream}},
                                           EndCase{"Reset", true, 1, {kEndedStream, kResetStream}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceChannel, WriteAfterTheDeviceResetFails) {
    OpenOnPeer();
    peer.Reset();
    EXPECT_EQ(library->WriteDevice(client, "abc", 3), -1);
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[3]--\n"},
                     {kNetData, "XoNet:: SendDevice Sock[{sock}] WriteSize[3]\n"},
                     {kNetError, "XoNet:: SendDevice send ErrorCode[-1], LastError[10054]\n"},
                     {kNetData, "XoDvNet:: WriteXoNetDevice SendSize[-1]\n"}}));
}

TEST_F(DeviceChannel, OpenOnAnOpenChannelChangesNothing) {
    OpenOnPeer();
    peer.Send("0123456789");
    std::string got;
    ASSERT_EQ(Read(got, 4), 4);
    recorder.Clear();

    LoopbackPeer other;
    EXPECT_EQ(library->OpenDevice(client, other.port(), "127.0.0.1", 64), 0);
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetCall, "XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[64]\n"}}));
    EXPECT_FALSE(other.Accept(200)) << "a second connection was made";

    // The first connection and its buffer are as they were.
    ASSERT_EQ(Read(got, 100), 6);
    EXPECT_EQ(got, "456789");
    EXPECT_EQ(library->WriteDevice(client, "ok", 2), 2);
    EXPECT_EQ(peer.Receive(2), "ok");
}

TEST_F(DeviceChannel, ClosedChannelRefusesReadAndWrite) {
    const Lines refusedRead = {{kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[10]--\n"},
                               {kNetError, "XoDvNet:: ReadXoNetDeive Device is not opened\n"}};
    const Lines refusedWrite = {{kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[3]--\n"},
                                {kNetSevere, "XoDvNet:: WriteXoNetDevice Device is not opened\n"}};
    std::string got;
    // Never opened.
    EXPECT_EQ(Read(got, 10), -1);
    EXPECT_EQ(TakeLines(), refusedRead);
    EXPECT_EQ(library->WriteDevice(client, "abc", 3), -1);
    EXPECT_EQ(TakeLines(), refusedWrite);

    // Closed while holding unread bytes: they are gone with it.
    OpenOnPeer();
    peer.Send("unread bytes");
    ASSERT_EQ(Read(got, 2), 2);
    peer.AnswerEndOfStream();
    library->CloseDevice(client);
    EXPECT_TRUE(peer.EndAnswered());
    recorder.Clear();
    EXPECT_EQ(Read(got, 10), -1);
    EXPECT_EQ(TakeLines(), refusedRead);
    EXPECT_EQ(library->WriteDevice(client, "abc", 3), -1);
    EXPECT_EQ(TakeLines(), refusedWrite);

    // A close of the closed channel writes its entry line alone.
    library->CloseDevice(client);
    EXPECT_EQ(TakeLines(), (Lines{{kNetCall, "XoDvNet:: CloseXoNetDevice\n"}}));
}

// Calls with arguments no read, write or open can serve: the entry line,
// the rejection, the failure result, and nothing else changes.
struct BadCall {
    const char* name;
    enum { kOpen, kRead, kWrite } call;
    int32_t count;
    bool nullBuffer;  // the buffer, or for an open the address text, is null
    int32_t result;
    Lines lines;
};
void PrintTo(const BadCall& c, std::ostream* out) { *out << c.name; }

class BadInput : public DeviceChannel, public ::testing::WithParamInterface<BadCall> {};

TEST_P(BadInput, IsRejectedAndChangesNothing) {
    const BadCall& c = GetParam();
    OpenOnPeer();
    peer.Send("0123456789");
    std::string got;
    ASSERT_EQ(Read(got, 4), 4);
    recorder.Clear();

    char buffer[16] = {};
    char* const target = c.nullBuffer ? nullptr : buffer;
    int32_t result = 0;
    LoopbackPeer other;
    switch (c.call) {
        case BadCall::kOpen:
            peer.AnswerEndOfStream();
            library->CloseDevice(client);
            EXPECT_TRUE(peer.EndAnswered());
            recorder.Clear();
            result = library->OpenDevice(client, other.port(), c.nullBuffer ? nullptr : "127.0.0.1",
                                         c.count);
            EXPECT_FALSE(other.Accept(200)) << "connected in spite of the bad read size";
            break;
        case BadCall::kRead:
            result = library->ReadDevice(client, target, c.count);
            break;
        case BadCall::kWrite:
            result = library->WriteDevice(client, target, c.count);
            break;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(TakeLines(), c.lines);
    EXPECT_TRUE(recorder.Dumps().empty());

    if (c.call == BadCall::kOpen) {
        EXPECT_EQ(Read(got, 1), -1);  // still closed
        return;
    }
    // The connection and the six buffered bytes are untouched.
    ASSERT_EQ(Read(got, 100), 6);
    EXPECT_EQ(got, "456789");
    EXPECT_EQ(library->WriteDevice(client, "ok", 2), 2);
    EXPECT_EQ(peer.Receive(2), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BadInput,
    ::testing::Values(
        BadCall{"OpenReadSizeZero",
                BadCall::kOpen,
                0,
                false,
                0,
                {{kNetCall, "XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[0]\n"},
                 {kNetError, "XoDvNet:: OpenXoNetDevice ReadSize[0] Error\n"}}},
        BadCall{"OpenReadSizeNegative",
                BadCall::kOpen,
                -5,
                false,
                0,
                {{kNetCall, "XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[-5]\n"},
                 {kNetError, "XoDvNet:: OpenXoNetDevice ReadSize[-5] Error\n"}}},
        BadCall{"OpenWithoutAddress",
                BadCall::kOpen,
                64,
                true,
                0,
                {{kNetCall, "XoDvNet:: OpenXoNetDevice IP[(null)],ReadSize[64]\n"},
                 {kNetError, "XoDvNet:: OpenXoNetDevice IP[NULL] Error\n"}}},
        BadCall{"ReadNegativeCount",
                BadCall::kRead,
                -1,
                false,
                -1,
                {{kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[-1]--\n"},
                 {kNetError, "XoDvNet:: ReadXoNetDevice ReadSize[-1] Error\n"}}},
        BadCall{"ReadIntoNull",
                BadCall::kRead,
                4,
                true,
                -1,
                {{kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[4]--\n"},
                 {kNetError, "XoDvNet:: ReadXoNetDevice Buffer[NULL] ReadSize[4] Error\n"}}},
        BadCall{"WriteNegativeCount",
                BadCall::kWrite,
                -2,
                false,
                -1,
                {{kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[-2]--\n"},
                 {kNetError, "XoDvNet:: WriteXoNetDevice WriteSize[-2] Error\n"}}},
        BadCall{"WriteFromNull",
                BadCall::kWrite,
                3,
                true,
                -1,
                {{kNetData, "XoDvNet:: WriteXoNetDevice --WriteSize[3]--\n"},
                 {kNetError, "XoDvNet:: WriteXoNetDevice Data[NULL] WriteSize[3] Error\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Opens that cannot connect: the socket layer's cause, then the channel's
// line, and the channel stays closed.
struct FailedOpen {
    const char* name;
    std::string address;
    int connectError;
};
void PrintTo(const FailedOpen& c, std::ostream* out) { *out << c.name; }

class OpenFails : public DeviceChannel, public ::testing::WithParamInterface<FailedOpen> {};

TEST_P(OpenFails, TracesTheConnectErrorAndStaysClosed) {
    const FailedOpen& c = GetParam();
    const int port = xotest::UnusedLoopbackPort();
    EXPECT_EQ(library->OpenDevice(client, port, c.address.c_str(), 64), 0);
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetCall, "XoDvNet:: OpenXoNetDevice IP[" + c.address + "],ReadSize[64]\n"},
                     {kNetCall, "XoNet:: OpenDevice IP[" + c.address + "]\n"},
                     {kNetError,
                      "XoNet:: OpenDevice connect Error[" + std::to_string(c.connectError) + "]\n"},
                     {kNetError, "XoDvNet:: OpenDevice Error IP[" + c.address + "]\n"}}));
    std::string got;
    EXPECT_EQ(Read(got, 1), -1);
    EXPECT_EQ(TakeLines(), (Lines{{kNetData, "XoDvNet:: ReadXoNetDevice --ReadSize[1]--\n"},
                                  {kNetError, "XoDvNet:: ReadXoNetDeive Device is not opened\n"}}));
}

// "not.an.ip" converts to 255.255.255.255, which the connect is given.
INSTANTIATE_TEST_SUITE_P(Targets, OpenFails,
                         ::testing::Values(FailedOpen{"NothingListens", "127.0.0.1", 10061},
                                           FailedOpen{"NotAnAddress", "not.an.ip", 10051}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
