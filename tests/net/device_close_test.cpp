// Closing the device channel against the device simulator: a device that
// answers the end of our stream lets the close finish at once, whatever it
// still sends; a silent one costs the full 5000 ms wait.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "host_library.h"
#include "recorder.h"
#include "simulator_process.h"
#include "text_contains.h"
#include "trace_match.h"
#include "trace_words.h"

using xotest::Client;
using xotest::Contains;
using xotest::HostLibrary;
using xotest::Recorder;
using xotest::SimulatorProcess;
using xotest::TcpPort;
using xotest::TraceLine;
using xotest::kNetCall;
using xotest::kNetSevere;
using Lines = std::vector<TraceLine>;

namespace {

const Lines kClosedOnNotice = {{kNetCall, "XoDvNet:: CloseXoNetDevice\n"},
                               {kNetCall, "XoNet:: CloseDevice\n"},
                               {kNetCall, "XoNet:: CloseDevice FD_CLOSED\n"}};

// The simulator's lines after "ready", without the carriage returns.
std::string Said(const SimulatorProcess& sim) {
    std::string text;
    for (char c : sim.output()) {
        if (c != '\r') text.push_back(c);
    }
    return text;
}

class DeviceClose : public ::testing::Test {
protected:
    void Open(const SimulatorProcess& sim, int readSize = 64) {
        ASSERT_NE(TcpPort(sim), 0) << sim.banner();
        ASSERT_EQ(library->OpenDevice(client, TcpPort(sim), "127.0.0.1", readSize), 1);
    }
    // Closes the channel; returns how long the close took, in ms.
    double TimedClose() {
        recorder.Clear();
        LARGE_INTEGER frequency, before, after;
        ::QueryPerformanceFrequency(&frequency);
        ::QueryPerformanceCounter(&before);
        library->CloseDevice(client);
        ::QueryPerformanceCounter(&after);
        return double(after.QuadPart - before.QuadPart) * 1000.0 / double(frequency.QuadPart);
    }
    Lines TakeLines() { return xotest::WithSocketPlaceholder(recorder.TakeTraces()); }

    Recorder recorder;
    HostLibrary library{"recorded"};
    Client client{library};
};

// Devices that answer the end of our stream, with what they do meanwhile.
struct AnsweringDevice {
    const char* name;
    const char* options;
    std::string written;    // what the host writes and never reads back
    const char* seenByDevice;  // a line the device prints about our end
};
void PrintTo(const AnsweringDevice& c, std::ostream* out) { *out << c.name; }

class AnsweredClose : public DeviceClose, public ::testing::WithParamInterface<AnsweringDevice> {};

TEST_P(AnsweredClose, FinishesWithinMilliseconds) {
    const AnsweringDevice& c = GetParam();
    SimulatorProcess sim(c.options);
    Open(sim);
    if (!c.written.empty()) {
        ASSERT_EQ(library->WriteDevice(client, c.written.data(), int32_t(c.written.size())),
                  int32_t(c.written.size()));
    }
    ::Sleep(50);  // whatever the device sends is waiting, unread, at the close
    const double took = TimedClose();
    std::printf("close took %.3f ms\n", took);
    EXPECT_LT(took, 1000.0);
    EXPECT_EQ(TakeLines(), kClosedOnNotice);

    char byte;
    EXPECT_EQ(library->ReadDevice(client, &byte, 1), -1);
    sim.Stop();
    EXPECT_TRUE(Contains(Said(sim), c.seenByDevice)) << Said(sim);
    EXPECT_FALSE(Contains(Said(sim), "tcp error")) << Said(sim);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, AnsweredClose,
    ::testing::Values(
        AnsweringDevice{"EndsWhenWeEnd", "--tcp", "", "tcp eof 1 0\n"},
        AnsweringDevice{"UnreadGreeting", "--tcp send-hex 00FF00FF00FF stream 3000", "",
                        "tcp eof 1 0\n"},
        AnsweringDevice{"UnreadEcho", "--tcp echo", std::string(500, 'e'), "tcp eof 1 500\n"},
        AnsweringDevice{"StillStreaming", "--tcp stream 3000000", "", "tcp eof 1 0\n"},
        AnsweringDevice{"RepliesToOurEnd", "--tcp eof-reply goodbye", "x", "tcp eof 1 1\n"},
        AnsweringDevice{"AlreadyGone", "--tcp close-after 0", "", "tcp closed 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Devices that never answer the end of our stream: the close gives up
// after 5000 ms, even while bytes keep coming, and the socket is closed.
struct UnansweringDevice {
    const char* name;
    const char* options;
    const char* seenByDevice;
};
void PrintTo(const UnansweringDevice& c, std::ostream* out) { *out << c.name; }

class UnansweredClose : public DeviceClose,
                        public ::testing::WithParamInterface<UnansweringDevice> {};

TEST_P(UnansweredClose, CostsTheFullWaitAndClosesAnyway) {
    const UnansweringDevice& c = GetParam();
    SimulatorProcess sim(c.options);
    Open(sim);
    const double took = TimedClose();
    EXPECT_GE(took, 4900.0);
    EXPECT_LT(took, 8000.0);
    EXPECT_EQ(TakeLines(), (Lines{{kNetCall, "XoDvNet:: CloseXoNetDevice\n"},
                                  {kNetCall, "XoNet:: CloseDevice\n"},
                                  {kNetSevere, "XoNet:: CloseDevice WSA_WAIT_TIMEOUT\n"}}));
    char byte;
    EXPECT_EQ(library->ReadDevice(client, &byte, 1), -1);
    sim.Stop();
    EXPECT_TRUE(Contains(Said(sim), c.seenByDevice)) << Said(sim);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, UnansweredClose,
    ::testing::Values(UnansweringDevice{"Silent", "--tcp hold", "tcp eof 1 0\n"},
                      UnansweringDevice{"NeverStopsSending", "--tcp stream 2000000000 hold",
                                        "tcp accept 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceClose, DeleteClosesTheOpenChannelFirst) {
    SimulatorProcess sim("--tcp");
    Open(sim);
    recorder.Clear();
    const ULONGLONG start = ::GetTickCount64();
    client.Delete();
    EXPECT_LT(::GetTickCount64() - start, 1000u);
    const Lines lines = TakeLines();
    ASSERT_GE(lines.size(), kClosedOnNotice.size());
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), kClosedOnNotice);
    sim.Stop();
    EXPECT_TRUE(Contains(Said(sim), "tcp eof 1 0\n")) << Said(sim);
}

TEST_F(DeviceClose, ReopenStartsWithAnEmptyBuffer) {
    SimulatorProcess sim("--tcp echo");
    Open(sim, 8);
    ASSERT_EQ(library->WriteDevice(client, "abcdefgh", 8), 8);
    char buffer[16] = {};
    int32_t got = 0;
    for (int i = 0; i < 20 && got == 0; ++i) got = library->ReadDevice(client, buffer, 3);
    ASSERT_EQ(got, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    library->CloseDevice(client);  // "defgh" stays unread

    Open(sim, 8);
    ASSERT_EQ(library->WriteDevice(client, "XYZ", 3), 3);
    got = 0;
    for (int i = 0; i < 20 && got == 0; ++i) got = library->ReadDevice(client, buffer, 10);
    ASSERT_EQ(got, 3);
    EXPECT_EQ(std::string(buffer, 3), "XYZ");
    library->CloseDevice(client);
    sim.Stop();
    EXPECT_TRUE(Contains(Said(sim), "tcp eof 1 8\n")) << Said(sim);
    EXPECT_TRUE(Contains(Said(sim), "tcp eof 2 3\n")) << Said(sim);
}

TEST_F(DeviceClose, BufferThatCannotBeHadClosesTheNewConnection) {
    if (sizeof(void*) > 4) {
        // The largest read size a host can give (2 GiB - 1) is always had on a
        // 64-bit heap, so the refusal can only be shown in the 32-bit build.
        GTEST_SKIP() << "a 32-bit read size cannot exhaust a 64-bit heap";
    }
    SimulatorProcess sim("--tcp");
    const int32_t tooLarge = 0x7FFFFFFF;
    recorder.Clear();
    ASSERT_EQ(library->OpenDevice(client, TcpPort(sim), "127.0.0.1", tooLarge), 0);
    EXPECT_EQ(TakeLines(),
              (Lines{{kNetCall, "XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[2147483647]\n"},
                     {kNetCall, "XoNet:: OpenDevice IP[127.0.0.1]\n"},
                     {kNetSevere, "XoDvNet:: CoTaskMemAlloc Error\n"},
                     {kNetCall, "XoNet:: CloseDevice\n"},
                     {kNetCall, "XoNet:: CloseDevice FD_CLOSED\n"}}));
    char byte;
    EXPECT_EQ(library->ReadDevice(client, &byte, 1), -1);
    sim.Stop();
    EXPECT_TRUE(Contains(Said(sim), "tcp eof 1 0\n")) << Said(sim);
}

}  // namespace
