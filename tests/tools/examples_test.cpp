// The quick-start examples (bin\device_conversation.exe, notification_loop.exe,
// password_check.exe and learned_device_reply.exe in C; quick_start.exe and
// several_clients.exe in C++), linked against XODVNT.dll as a host links it,
// run against the simulator's devices on loopback.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The C++ quick start: the same conversation through the owners of
// xodvnt.hpp, and with --trace the library's calls on standard error, turned
// on from main() after the linked XODVNT.dll opened its trace.
TEST(QuickStartExamples, CppQuickStartOwnsEveryResource) {
    SimulatorProcess sim("--tcp echo");
    const std::string port = std::to_string(xotest::TcpPort(sim));
    struct Case {
        const char* name;
        std::string arguments;
        int exitCode;
        std::string output;
        std::vector<std::string> trace;  // standard error, each line after its "DVNET "
    };
    const Case cases[] = {
        {"echo", "127.0.0.1 " + port + " hello-cpp", 0, "sent 9 bytes, read back 9: hello-cpp\n",
         {}},
        {"echo, traced", "--trace 127.0.0.1 " + port + " hello-cpp", 0,
         "sent 9 bytes, read back 9: hello-cpp\n",
         {"CALL NET: XoDvNet:: OpenXoNetDevice IP[127.0.0.1],ReadSize[1024]",
          "CALL NET: XoNet:: OpenDevice IP[127.0.0.1]", "CALL NET: XoDvNet:: CloseXoNetDevice",
          "CALL NET: XoNet:: CloseDevice", "CALL NET: XoNet:: CloseDevice FD_CLOSED"}},
        {"no device, traced", "--trace 127.0.0.58 9 hello", 1, "cannot connect to 127.0.0.58:9\n",
         {"CALL NET: XoDvNet:: OpenXoNetDevice IP[127.0.0.58],ReadSize[1024]",
          "CALL NET: XoNet:: OpenDevice IP[127.0.0.58]"}},
        {"missing text", "--trace 127.0.0.1 " + port, 2, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunProgram("quick_start.exe", c.arguments, /*mergeErrors=*/false);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        EXPECT_EQ(run.output, c.output);
        if (c.exitCode == 2) {
            EXPECT_EQ(run.errors, "usage: quick_start [--trace] <device-ip> <port> <text>\n");
            continue;
        }
        std::vector<std::string> trace;
        std::size_t start = 0;
        while (start < run.errors.size()) {
            const std::size_t end = run.errors.find('\n', start);
            const std::string line = run.errors.substr(start, end - start);
            start = end == std::string::npos ? run.errors.size() : end + 1;
            const std::size_t module = line.find(" DVNET ");
            trace.push_back(module == std::string::npos ? line : line.substr(module + 7));
        }
        EXPECT_EQ(trace, c.trace) << run.errors;
    }
}

// The learned device: its status message gives its address, the datagram
// goes there from the server's socket, and its answer comes back through the
// same registration by node name.
TEST(QuickStartExamples, LearnedDeviceReplyReadsTheAnswerBack) {
    const std::string port = std::to_string(FreeUdpPort());
    SimulatorProcess sim("--udp 127.0.0.59 127.0.0.59:" + port +
                         " node=DEV-R count=0 interval=100");
    const std::string devicePort = DevicePort(sim, "127.0.0.59");
    const ToolRun run = RunProgram("learned_device_reply.exe", port + " DEV-R are-you-there");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "learned DEV-R at 127.0.0.59:" + devicePort +
                              "\nanswer from 127.0.0.59:" + devicePort +
                              ": answer:are-you-there\n");

    // No device of that name: it says so and gives up at its time limit.
    const ToolRun silent = RunProgram("learned_device_reply.exe",
                                      std::to_string(FreeUdpPort()) + " DEV-NONE x 1");
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_EQ(silent.output, "no status message from DEV-NONE\n");
    const ToolRun wrong = RunProgram("learned_device_reply.exe", port + " DEV-R");
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_EQ(wrong.output, "usage: learned_device_reply <port> <node-name> <text> [seconds]\n");
}

// Eight threads, each with its own client object and channel to one echo
// device: every conversation gets its own words back.
TEST(QuickStartExamples, SeveralClientsOnSeveralThreads) {
    SimulatorProcess sim("--tcp echo");
    const std::string port = std::to_string(xotest::TcpPort(sim));
    const ToolRun run = RunProgram("several_clients.exe", "127.0.0.1 " + port + " 8");
    std::string expected;
    for (int i = 0; i < 8; ++i) {
        expected += "thread " + std::to_string(i) + ": client " + std::to_string(i) + "\n";
    }
    expected += "8 of 8 conversations answered\n";
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, expected);

    const ToolRun refused = RunProgram("several_clients.exe", "127.0.0.1 " + port + " 0");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.output, "usage: several_clients <device-ip> <port> <threads: 1 to 64>\n");
}

// The plant host: three TCP devices, a device heard by node name and one by
// address, a key set and the password verified, its owners kept in a struct
// and in vectors that grow; every one of them ends cleanly at exit.
TEST(QuickStartExamples, PlantHostDrivesEveryKindOfDevice) {
    constexpr char kPassword[] = "Plant-H0st";
    const std::string udpPort = std::to_string(FreeUdpPort());
    const std::string snmp = "127.0.0.37:16361";
    SimulatorProcess sim(
        "--tcp listen 127.0.0.32:0 echo --tcp listen 127.0.0.33:0 echo --tcp listen 127.0.0.34:0 echo"
        " --udp 127.0.0.35 127.0.0.35:" + udpPort + " node=DEV-PLANT count=0 interval=100"
        " --udp 127.0.0.36 127.0.0.36:" + udpPort + " plain=level=42 count=0 interval=100"
        " --snmp " + snmp + " community=" + xotest::kDeviceCommunity + " password=" + kPassword +
        " scheme=1 string:1.3.6.1.4.1.7391.9.2.0=old");
    std::vector<std::string> tcp;
    for (const char* ip : {"127.0.0.32", "127.0.0.33", "127.0.0.34"}) {
        const std::string key = std::string("tcp ") + ip + ":";
        const std::size_t at = sim.banner().find(key);
        ASSERT_NE(at, std::string::npos) << sim.banner();
        tcp.push_back(ip + (":" + std::to_string(std::atoi(sim.banner().c_str() + at + key.size()))));
    }
    const std::string arguments = udpPort + " DEV-PLANT 127.0.0.36 " + snmp + " " + tcp[0] + " " +
                                  tcp[1] + " " + tcp[2];
    const std::string devices = "tcp " + tcp[0] + ": hello device 1\ntcp " + tcp[1] +
                                ": hello device 2\ntcp " + tcp[2] + ": hello device 3\n";
    // The two UDP devices may be heard in either order.
    const std::string byNode = "udp DEV-PLANT: status message, learned at 127.0.0.35\n";
    const std::string byAddress = "udp 127.0.0.36: level=42\n";
    struct Case {
        const char* name;
        std::string input;
        int exitCode;
        std::string snmpLines;
    };
    const Case cases[] = {
        {"right password", std::string(kPassword) + "\n", 0,
         "snmp key: set\npassword: the device accepted the password\n"},
        {"wrong password", "plant-h0st\r\n", 1,
         "snmp key: set\npassword: the device refused the password\n"},
    };
    // Under Wine's heap checks: a warning would show in the output compared below.
    char debug[256] = "-all";
    ::GetEnvironmentVariableA("WINEDEBUG", debug, sizeof(debug));
    ::SetEnvironmentVariableA("WINEDEBUG", "-all,warn+heap");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = xotest::RunProgramWithInput("plant_host.exe", arguments, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_FALSE(Contains(run.output, ":heap:")) << run.output;
        const bool nodeFirst = run.output.find(byNode) < run.output.find(byAddress);
        EXPECT_EQ(run.output, devices + (nodeFirst ? byNode + byAddress : byAddress + byNode) +
                                  c.snmpLines);
    }
    ::SetEnvironmentVariableA("WINEDEBUG", debug);
    const ToolRun usage = xotest::RunProgramWithInput("plant_host.exe", udpPort + " DEV-PLANT", "");
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.output, "usage: plant_host <udp-port> <node-name> <device-ip> <snmp-device> "
                            "<tcp-device>...\n");
}
