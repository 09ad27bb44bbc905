// The quick-start examples in C (bin\device_conversation.exe,
// notification_loop.exe, password_check.exe), linked against XODVNT.dll as a
// C host links it, run against the simulator's devices on loopback.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "host_library.h"
#include "host_tool_run.h"
#include "simulator_process.h"
#include "text_contains.h"
#include "snmp_test_support.h"
#include "udp_device.h"

using xotest::DevicePort;
using xotest::FreeUdpPort;
using xotest::RunProgram;
using xotest::SimulatorProcess;
using xotest::Contains;
using xotest::ToolRun;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    const std::string raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (char c : raw) {
        if (c != '\r') text.push_back(c);
    }
    return text;
}

}  // namespace

TEST(QuickStartExamples, DeviceConversationReadsTheEchoBack) {
    SimulatorProcess sim("--tcp echo");
    const std::string port = std::to_string(xotest::TcpPort(sim));
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        std::string output;
    };
    const Case cases[] = {
        {"echo", "127.0.0.1 " + port + " hello-device", 0,
         "sent 12 bytes, read back 12: hello-device\n"},
        // Port 9 on 127.0.0.58: nothing listens there.
        {"no device", "127.0.0.58 9 hello", 1, "cannot connect to 127.0.0.58:9\n"},
        {"missing text", "127.0.0.1 " + port, 2,
         "usage: device_conversation <device-ip> <port> <text>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunProgram("device_conversation.exe", c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(run.output, c.output);
    }
}

// Both devices send to the server's port at their own address (see the
// test network's routes); one is registered by address, one by node name.
TEST(QuickStartExamples, NotificationLoopHearsBothDevicesThenClosesTheServer) {
    const std::string port = std::to_string(FreeUdpPort());
    SimulatorProcess sim("--udp 127.0.0.56 127.0.0.56:" + port +
                         " plain=ping count=0 interval=100 --udp 127.0.0.57 127.0.0.57:" + port +
                         " node=DEV-Q count=0 interval=100");
    const std::string trace = xotest::ProgramFolder() + "examples-loop-" +
                              std::to_string(::GetCurrentProcessId()) + ".log";
    ::DeleteFileA(trace.c_str());
    ::SetEnvironmentVariableA("XODBGOUT_FILE", trace.c_str());
    const ToolRun run = RunProgram("notification_loop.exe", port + " 127.0.0.56 DEV-Q 4");
    ::SetEnvironmentVariableA("XODBGOUT_FILE", nullptr);
    const std::string log = ReadText(trace);
    ::DeleteFileA(trace.c_str());

    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.rfind("listening on port " + port + "\n", 0), 0u) << run.output;
    EXPECT_TRUE(Contains(run.output,
                         "from 127.0.0.56:" + DevicePort(sim, "127.0.0.56") + ", 4 bytes: ping\n"))
        << run.output;
    // The node peer learned the sender's address from its status message.
    EXPECT_TRUE(Contains(run.output, "from 127.0.0.57:" + DevicePort(sim, "127.0.0.57") +
                                         " (node DEV-Q), 42 bytes: ....STATE=\"RUN\";"
                                         "NODENAME=\"DEV-Q\";SEQ=\""))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "\n4 datagrams; closed\n")) << run.output;
    // The close goes through only once both peers are gone.
    EXPECT_TRUE(Contains(log, "RemainCnt[0]\n")) << log;
    EXPECT_TRUE(Contains(log, "NET: XoDvNet:: CloseXoNetUdpServer complete!\n")) << log;
}

TEST(QuickStartExamples, PasswordCheckTakesThePasswordFromStandardInput) {
    constexpr char kPassword[] = "Quick-St4rt";
    const std::string scheme0 = "127.0.0.1:16341";
    const std::string scheme1 = "127.0.0.1:16342";
    const std::string device = std::string(" community=") + xotest::kDeviceCommunity +
                               " password=" + kPassword;
    SimulatorProcess sim("--snmp " + scheme0 + device + " scheme=0 --snmp " + scheme1 + device +
                         " scheme=1");
    struct Case {
        const char* name;
        std::string device;
        std::string input;
        int exitCode;
        std::string output;
    };
    const Case cases[] = {
        {"scheme 0, right", scheme0, std::string(kPassword) + "\n", 0, "verified\n"},
        {"scheme 0, wrong", scheme0, "Quick-St4rT\n", 1, "not verified: 10\n"},
        {"scheme 1, right, CR LF", scheme1, std::string(kPassword) + "\r\n", 0, "verified\n"},
        {"scheme 1, wrong", scheme1, "quick-st4rt\n", 1, "not verified: 10\n"},
        {"nothing on standard input", scheme1, "", 2, "no password on standard input\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = xotest::RunProgramWithInput("password_check.exe", c.device, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(run.output, c.output);
    }
}
