// The host tool's listen and udp-send commands against the simulator's UDP
// devices: what a person trying the notification server by hand sees.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "host_tool_run.h"
#include "simulator_process.h"
#include "text_contains.h"
#include "test_winsock.h"
#include "udp_device.h"
#include "unique_resource.h"

using xotest::DevicePort;
using xotest::FreeUdpPort;
using xotest::RunHostTool;
using xotest::RunProgram;
using xotest::SimulatorProcess;
using xotest::Contains;
using xotest::ToolRun;

namespace {


}  // namespace

// Under Wine a device's socket is bound to any address, so the simulator's
// devices send to the server's port at their own address: the route of the
// test network makes that address their source.
TEST(HostUdpCommand, ListenShowsDevicesByAddressAndByNodeName) {
    const std::string port = std::to_string(FreeUdpPort());
    SimulatorProcess sim("--udp 127.0.0.41 127.0.0.41:" + port +
                         " node=DEV-A status count=0 interval=100 --udp 127.0.0.42 127.0.0.42:" +
                         port + " plain=hello count=0 interval=100");
    const ToolRun run = RunHostTool("listen --port " + port +
                                    " --node DEV-A --ip 127.0.0.42 --count 4 --seconds 15");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.rfind("listening on port " + port + "\npeer DEV-A\npeer 127.0.0.42\n", 0),
              0u)
        << run.output;
    EXPECT_TRUE(Contains(run.output, " from 127.0.0.41:" + DevicePort(sim, "127.0.0.41") + " "))
        << run.output;
    EXPECT_TRUE(Contains(run.output,
                         " bytes node DEV-A: \\x01\\x00\\x00\\x00STATE=\"RUN\";"
                         "NODENAME=\"DEV-A\";SEQ=\""))
        << run.output;
    EXPECT_TRUE(Contains(run.output,
                         " from 127.0.0.42:" + DevicePort(sim, "127.0.0.42") + " 5 bytes: hello\n"))
        << run.output;
    EXPECT_TRUE(Contains(run.output, "\n4 datagrams; closed\n")) << run.output;
}

TEST(HostUdpCommand, ListenThatHearsNothingEndsAtItsTimeLimit) {
    const ToolRun run = RunHostTool("listen --port 0 --ip 127.0.0.43 --count 1 --seconds 1", false);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "peer 127.0.0.43\n0 datagrams; closed\n")) << run.output;
    EXPECT_EQ(run.errors, "xodvnt-host listen: 0 of 1 datagrams came within 1 s\n");
    // Without a count, the time limit is a normal end.
    EXPECT_EQ(RunHostTool("listen --port 0 --ip 127.0.0.43 --seconds 1").exitCode, 0);
}

TEST(HostUdpCommand, ListenOrSendOnATakenPortFails) {
    xotest::StartWinsock();
    xodvnt::UniqueSocket taken(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    int length = sizeof(any);
    ASSERT_EQ(::bind(taken.get(), reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
    ::getsockname(taken.get(), reinterpret_cast<sockaddr*>(&any), &length);
    const std::string port = std::to_string(::ntohs(any.sin_port));
    const ToolRun run = RunHostTool("listen --port " + port + " --ip 127.0.0.43 --seconds 1", false);
    const ToolRun send = RunHostTool("udp-send 127.0.0.43 9 x --from-port " + port, false);
    taken.reset();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output, "");
    // The reason is the system's answer to a bind of that port, with its
    // number (Wine has no text for Windows Sockets codes).
    EXPECT_EQ(run.errors, "xodvnt-host listen: cannot open the UDP server on port " + port +
                              ": another program holds the port (error 10048) (result 0)\n");
    EXPECT_EQ(send.exitCode, 1) << send.output;
    EXPECT_EQ(send.output, "");
    EXPECT_EQ(send.errors, "xodvnt-host udp-send: cannot open the UDP server on port " + port +
                               ": another program holds the port (error 10048) (result 0)\n");
}

// An open that fails with the port free is not blamed on another program.
// Here the UDP server's lock cannot be made: its name is held by an event.
TEST(HostUdpCommand, ListenWhoseOpenFailsWithThePortFreeSaysSo) {
    const xodvnt::UniqueHandle squatter(
        ::CreateEventA(nullptr, TRUE, FALSE, "__=XoDvNetXoUDPServerLock_Mutex_NAME=_"));
    ASSERT_TRUE(squatter);
    const std::string port = std::to_string(FreeUdpPort());
    const ToolRun run = RunHostTool("listen --port " + port + " --ip 127.0.0.43 --seconds 1", false);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "xodvnt-host listen: cannot open the UDP server on port " + port +
                              ": nothing holds the port, so the library stopped for another "
                              "reason (--trace shows it) (result 0)\n");
}

// A write from the server socket, and the device's answer read back.
TEST(HostUdpCommand, UdpSendGetsTheDevicesAnswer) {
    SimulatorProcess sim("--udp 127.0.0.44 127.0.0.44:9 plain=x count=1");
    const std::string device = DevicePort(sim, "127.0.0.44");
    const ToolRun run = RunHostTool("udp-send 127.0.0.44 " + device + " ping --reply 3000");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, " to 127.0.0.44:" + device + ": 4\n")) << run.output;
    EXPECT_TRUE(
        Contains(run.output, "reply from 127.0.0.44:" + device + " 11 bytes: answer:ping\n"))
        << run.output;
    sim.Stop();
    EXPECT_TRUE(Contains(sim.output(), "udp: 127.0.0.44 got 4 bytes from ")) << sim.output();

    // Nobody answers on a port nothing holds.
    const std::string silentPort = std::to_string(FreeUdpPort());
    const ToolRun silent = RunHostTool("udp-send 127.0.0.44 " + silentPort + " ping --reply 300", false);
    EXPECT_EQ(silent.exitCode, 1) << silent.output;
    EXPECT_TRUE(Contains(silent.output, " to 127.0.0.44:" + silentPort + ": 4\n")) << silent.output;
    EXPECT_EQ(silent.errors, "xodvnt-host udp-send: no answer from 127.0.0.44 within 300 ms\n");
}

TEST(HostUdpCommand, RefusesBadArguments) {
    const char* const cases[] = {
        "listen",       // no peer
        "listen --ip",  // option without its value
        "listen --port x --ip 127.0.0.1",
        "listen --port 70000 --ip 127.0.0.1",
        "listen --ip 127.0.0.1 --count 0",
        "listen --node 123456789012345678901234567890123456",  // 36 bytes: no room for its NUL
        "listen --ip 127.0.0.1 --bogus 1",
        "udp-send 127.0.0.1",
        "udp-send 127.0.0.1 0 x",
        "udp-send 127.0.0.1 7 x --reply 0",
        "udp-send 127.0.0.1 7 x --from-port",
    };
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(RunHostTool(arguments).exitCode, 2);
    }
}

TEST(SimulatorUdpSide, RefusesBadOptions) {
    struct Case {
        const char* options;
        const char* error;
    };
    const Case cases[] = {
        {"--udp", "devsim: --udp: needs <from-ip> <to-ip>:<port>\n"},
        {"--udp 10.0.0.1 127.0.0.1:5", "devsim: --udp: bad loopback address 10.0.0.1\n"},
        {"--udp 127.0.0.2 127.0.0.1:0", "devsim: --udp: bad loopback endpoint 127.0.0.1:0\n"},
        {"--udp 127.0.0.2 127.0.0.1:5 count=-1", "devsim: --udp: bad option count\n"},
        {"--udp 127.0.0.2 127.0.0.1:5 node=", "devsim: --udp: bad option node\n"},
        {"--udp 127.0.0.2 127.0.0.1:5 loud", "devsim: --udp: bad option loud\n"},
    };
    // What is wrong, then the side's usage.
    const std::string usage =
        "usage: devsim [--seconds N] [--log FILE] --udp <from-ip> <to-ip>:<port> [node=<name>] "
        "[status] [plain=<text>]... [count=<n>]\n        [interval=<ms>]\n"
        "\"devsim --help\" tells more.\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const ToolRun run = RunProgram("devsim.exe", c.options, false, 10000);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors, c.error + usage);
    }
}
