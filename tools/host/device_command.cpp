// device: one conversation with a device over the stream channel: open,
// optionally write a text and read up to N bytes, then close.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_report.h"
#include "command_text.h"
#include "dotted_ipv4.h"
#include "host_command.h"
#include "interrupt.h"

namespace xohost {
namespace {

// The defaults stand for options left out: no write, no read, a 1024-byte receive buffer and a
// one-second wait. `send` is kept apart from `text`, so an empty TEXT given with --send still
// counts as a request to write. The numbers are long because ParseNumber fills them; RunDevice
// narrows them to int32_t, which the ranges checked below allow.
struct DeviceOptions {
    std::string address;
    long port = 0;
    std::string text;
    bool send = false;
    long readCount = 0;
    long readSize = 1024;
    long waitMs = 1000;
};

// Returns kExitDone with `options` filled, or the usage error's exit code.
int ParseDeviceOptions(const std::vector<std::string>& args, DeviceOptions& options) {
    const HostCommand& command = kDeviceCommand;
    // This check comes first because args[0] and args[1] are read below without another test.
    if (args.size() < 2) {
        return UsageError(command, args.empty() ? "needs the device's <ip> and <port>"
                                                : "needs the device's <port> after " + args[0]);
    }
    options.address = args[0];
    if (!IsDottedIpv4(options.address)) return UsageError(command, NotDottedIpv4("<ip>", args[0]));
    if (!ParseNumber(args[1], 1, 65535, options.port)) {
        return BadNumber(command, "<port>", args[1], 1, 65535);
    }
    std::vector<std::string> given;
    // Options come as name and value pairs after the two positional arguments, so `i` stays on
    // names: with "--read 8 --size 64" it is 2, then 4. A name in last place has no value and is
    // refused below.
    for (std::size_t i = 2; i < args.size(); i += 2) {
        const std::string& option = args[i];
        const bool known =
            option == "--send" || option == "--read" || option == "--size" || option == "--wait";
        if (!known) return UnexpectedArgument(command, option);
        if (i + 1 >= args.size()) return UsageError(command, option + " needs a value");
        // kExitDone is 0, so a nonzero result here is a usage error's exit code and goes straight
        // back to the caller.
        if (const int rc = RefuseRepeated(command, option, given)) return rc;
        const std::string& value = args[i + 1];
        if (option == "--send") {
            options.text = value;
            options.send = true;
        } else if (option == "--read") {
            // 1 << 20 is 1048576, the limit the help text gives. Zero is allowed and means the
            // same as leaving --read out.
            if (!ParseNumber(value, 0, 1 << 20, options.readCount)) {
                return BadNumber(command, option, value, 0, 1 << 20);
            }
        } else if (option == "--size") {
            if (!ParseNumber(value, 1, 1 << 20, options.readSize)) {
                return BadNumber(command, option, value, 1, 1 << 20);
            }
        } else if (!ParseNumber(value, 0, 600000, options.waitMs)) {
            // Only --wait can get here, since the `known` test has turned away other names.
            return BadNumber(command, option, value, 0, 600000);
        }
    }
    return kExitDone;
}

// Each read waits 50 ms at most; keep asking until N bytes came, the device
// ended the stream, the wait is over (also while bytes trickle in) or an
// interrupt came. Returns kExitFailed when a read failed.
int ReadAnswer(HostSession& session, ClientHandle client, const DeviceOptions& options) {
    std::string received;
    int rc = kExitDone;
    const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(options.waitMs);
    while (long(received.size()) < options.readCount && !Interrupted()) {
        // The chunk is just what is still missing, so `received` cannot grow past N: with --read
        // 10 and 4 bytes in hand, the next read asks for 6.
        std::vector<char> chunk(size_t(options.readCount) - received.size());
        const int32_t got = session->ReadDevice(client, chunk.data(), int32_t(chunk.size()));
        // This must come before the append, because the error result is not a byte count.
        if (got == XODVNT_ERROR) {
            rc = Failure(kDeviceCommand,
                         Text("the read failed: the device closed the connection, or the "
                              "connection broke (result %d)",
                              XODVNT_ERROR));
            break;
        }
        received.append(chunk.data(), size_t(got));
        // The time is tested after the read, so --wait 0 still makes one attempt. A read that gave
        // 0 bytes adds nothing and the loop goes on until the deadline.
        if (::GetTickCount64() >= deadline) break;
    }
    // Bytes that came before a failed read are still shown; the failure is carried in `rc`.
    if (options.readCount > 0) {
        PrintLine("read %u bytes: %s\n", unsigned(received.size()),
                  ShownBytes(received.data(), int(received.size())).c_str());
    }
    return rc;
}

int RunDevice(HostSession& session, const std::vector<std::string>& args) {
    DeviceOptions options;
    if (const int rc = ParseDeviceOptions(args, options)) return rc;
    ClientHandle client = session.client();
    if (client == nullptr) return kExitFailed;
    const char* address = options.address.c_str();
    if (session->OpenDevice(client, int32_t(options.port), address, int32_t(options.readSize)) !=
        XODVNT_OK) {
        return Failure(kDeviceCommand,
                       Text("cannot connect to %s:%ld: no device listens there (result %d)",
                            address, options.port, XODVNT_FAILED));
    }
    PrintLine("open %s:%ld (read size %ld): %d\n", address, options.port, options.readSize,
              XODVNT_OK);

    // From here on a failure is kept in `rc` instead of being returned, so that each path goes
    // through CloseDevice below.
    int rc = kExitDone;
    if (options.send) {
        const int32_t sent =
            session->WriteDevice(client, options.text.data(), int32_t(options.text.size()));
        PrintLine("write %u bytes: %d\n", unsigned(options.text.size()), int(sent));
        // A short count is a failure just like an error result; the two differ only in the
        // message.
        if (sent != int32_t(options.text.size())) {
            rc = Failure(kDeviceCommand,
                         sent == XODVNT_ERROR
                             ? Text("the write failed: the connection broke (result %d)", int(sent))
                             : Text("the device took %d of %u bytes within 5000 ms (result %d)",
                                    int(sent), unsigned(options.text.size()), int(sent)));
        }
    }
    // The read is tried even after a failed write. A failed read sets `rc`, but a good one leaves
    // the write's failure standing.
    if (!Interrupted()) {
        const int read = ReadAnswer(session, client, options);
        if (read != kExitDone) rc = read;
    }

    LARGE_INTEGER frequency, before, after;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&before);
    // The two counter readings enclose only this call. The printed time is ticks times 1000 over
    // ticks per second: 25000 ticks at 10000000 per second give 2.500 ms.
    session->CloseDevice(client);
    ::QueryPerformanceCounter(&after);
    PrintLine("close: %.3f ms\n",
              double(after.QuadPart - before.QuadPart) * 1000.0 / double(frequency.QuadPart));
    return rc;
}

}  // namespace

// The ranges and defaults in the help text are written by hand, so a change to DeviceOptions or
// ParseDeviceOptions has to be repeated here.
const HostCommand kDeviceCommand = {
    "device", "<ip> <port> [--send TEXT] [--read N] [--size N] [--wait MS]",
    "open a device channel, write, read N bytes, close", RunDevice,
    "  <ip> <port>  the device: a dotted IPv4 address and a TCP port (1..65535)\n"
    "  --send TEXT  write TEXT to the device once it is open (default: write nothing)\n"
    "  --read N     read until N bytes came (0..1048576; default 0: read nothing)\n"
    "  --size N     the channel's receive buffer in bytes (1..1048576; default 1024)\n"
    "  --wait MS    stop reading after MS milliseconds (0..600000; default 1000)\n"};

}  // namespace xohost
