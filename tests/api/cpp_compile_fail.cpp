// Misuse of xodvnt.hpp that must not compile: each XO_CASE_<name> adds one
// line to a host that compiles cleanly without it (the control case), and
// cpp_compile_fail.cmake checks that the compiler refuses it, and why.
#ifndef XO_CASE_Cxx14
#include <winsock2.h>

#include <string_view>
#include <utility>
#endif

#include "xodvnt.hpp"

#ifndef XO_CASE_Cxx14
int Host(const xodvnt::Library& dll) {
    xodvnt::Client client(dll);
    xodvnt::DeviceChannel channel = client.OpenDevice(7001, "127.0.0.1", 1024);
    xodvnt::UdpServer server = client.OpenUdpServer(0);
    xodvnt::PeerRegistration pump = server.Add(xodvnt::PeerByNode("PUMP-1"));
    const xodvnt::TransferResult sent = channel.Write(std::string_view("hello"));
#if defined(XO_CASE_DroppedRegistration)
    server.Add(xodvnt::PeerByNode("PUMP-2"));  // registers and at once deletes
#elif defined(XO_CASE_DroppedChannel)
    client.OpenDevice(7002, "127.0.0.1", 1024);
#elif defined(XO_CASE_DroppedSession)
    client.OpenUdpServer(0);
#elif defined(XO_CASE_DroppedVerifyResult)
    client.SnmpVerifyPassword("127.0.0.1", "password");
#elif defined(XO_CASE_DroppedTransfer)
    channel.Write(std::string_view("unchecked"));
#elif defined(XO_CASE_DroppedTraceResult)
    xodvnt::TraceSetting("XODBGOUT_STDERR", "1");
#elif defined(XO_CASE_CopiedClient)
    xodvnt::Client copy = client;
#elif defined(XO_CASE_CopiedRegistration)
    xodvnt::PeerRegistration copy;
    copy = pump;
#elif defined(XO_CASE_ClientFromABareTable)
    xodvnt::Client bare(dll.api());  // a table the client could not keep alive
#elif defined(XO_CASE_UncheckedPeer)
    xodvnt::Peer unchecked;  // peers are only made checked, by PeerByAddress/PeerByNode
#endif
    return sent.bytes + (pump ? 1 : 0);
}
#endif
