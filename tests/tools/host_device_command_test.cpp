// The host tool's device command (bin\xodvnt-host.exe device ...) against
// the device simulator: what a person trying the library by hand sees.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "host_library.h"
#include "host_tool_run.h"
#include "loopback_peer.h"
#include "simulator_process.h"
#include "text_contains.h"

using xotest::Contains;
using xotest::RunHostTool;
using xotest::SimulatorProcess;
using xotest::TcpPort;
using xotest::ToolRun;

namespace {

TEST(HostDeviceCommand, WritesReadsAndClosesAgainstAnEchoingDevice) {
    SimulatorProcess sim("--tcp echo");
    const std::string port = std::to_string(TcpPort(sim));
    const ToolRun run = RunHostTool("device 127.0.0.1 " + port + " --send \"hi there\" --read 8");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "open 127.0.0.1:" + port + " (read size 1024): 1\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "write 8 bytes: 8\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "read 8 bytes: hi there\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "close: ")) << run.output;
}

TEST(HostDeviceCommand, ShowsBytesAndFailures) {
    SimulatorProcess sim("--tcp send-hex 41005C7F close-after 0");
    const std::string port = std::to_string(TcpPort(sim));
    ToolRun run = RunHostTool("device 127.0.0.1 " + port + " --read 10 --wait 300", false);
    // Four bytes, then the device's end of stream: the bytes read are shown,
    // the failed read is told on standard error, and the channel is closed.
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_EQ(run.errors,
              "xodvnt-host device: the read failed: the device closed the connection, or the "
              "connection broke (result -1)\n");
    EXPECT_TRUE(Contains(run.output, "read 4 bytes: A\\x00\\x5C\\x7F\nclose: ")) << run.output;

    sim.Stop();
    run = RunHostTool("device 127.0.0.1 " + port, false);
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "xodvnt-host device: cannot connect to 127.0.0.1:" + port +
                              ": no device listens there (result 0)\n");
    EXPECT_EQ(RunHostTool("device 127.0.0.1 notaport").exitCode, 2);
}

// A device that keeps sending a byte now and then must not hold the command
// past its --wait.
TEST(HostDeviceCommand, TricklingDeviceEndsTheReadAtTheWait) {
    xotest::LoopbackPeer peer;
    ToolRun run{};
    const ULONGLONG start = ::GetTickCount64();
    std::thread tool([&] {
        run = RunHostTool("device 127.0.0.1 " + std::to_string(peer.port()) +
                          " --read 1000 --wait 300");
    });
    ASSERT_TRUE(peer.Accept());
    // A byte every 20 ms or so, far too slow for 1000 bytes within the wait,
    // until the command ends its side.
    int sent = 0;
    bool ended = false;
    try {
        while (!ended && ::GetTickCount64() - start < 10000) {
            peer.Send("x");
            ++sent;
            ended = peer.SeesEndOfStream(10);
        }
    } catch (const std::runtime_error&) {
        // The command closed the connection.
    }
    const ULONGLONG readMs = ::GetTickCount64() - start;
    peer.Close();
    tool.join();
    EXPECT_TRUE(ended);
    EXPECT_LT(readMs, 3000u) << "the command read past its wait";
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::size_t at = run.output.find("\nread ");
    ASSERT_NE(at, std::string::npos) << run.output;
    const int got = std::atoi(run.output.c_str() + at + 6);
    EXPECT_GT(got, 0) << run.output;
    EXPECT_LE(got, sent) << run.output;
    EXPECT_TRUE(Contains(run.output, "\nread " + std::to_string(got) + " bytes: " +
                                         std::string(std::size_t(got), 'x') + "\n"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "close: ")) << run.output;
}

}  // namespace
