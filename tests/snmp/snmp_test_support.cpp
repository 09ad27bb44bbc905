/*
 * Lets tests drive the SNMP library directly and gives them a device to talk to. The library's
 * entry points are resolved into an SnmpLibrary, an SnmpSession holds one context made from it,
 * and each Request loads one record built by the helpers. On the other side, a ScriptedAgent
 * receives on its own thread, records what it decodes and hands it to a handler, which usually
 * answers with ResponseTo and Reply. The library object must outlive its sessions, which keep only
 * a reference to it.
 */
#include "snmp_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "host_library.h"
#include "socket_wait.h"

namespace xotest {

SnmpLibrary::SnmpLibrary() : SnmpLibrary("..\\bin\\DeZaZURA.dll") {}

SnmpLibrary::SnmpLibrary(const std::string& relative) {
    const std::string path = ProgramFolder() + relative;
    // With this flag Windows looks for the DLL's own dependencies beside the DLL rather than
    // beside the test program, which needs an absolute path.
    module_.reset(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module_) throw std::runtime_error("cannot load " + path);
    if (const char* missing = xodvnt::ResolveSnmpEntryPoints(module_.get(), *this)) {
        throw std::runtime_error(std::string("DeZaZURA.dll lacks ") + missing);
    }
}

OidMess SetRecord(const std::string& oid, const std::string& bytes) {
    OidMess record;
    std::memset(&record, 0, sizeof(record));
    // The cleared last byte keeps the name terminated; a longer OID is cut.
    std::strncpy(record.oid, oid.c_str(), sizeof(record.oid) - 1);
    // At most 256 bytes are copied while valueLength keeps the full size: 300 bytes give 256 in
    // value and a length of 300.
    std::memcpy(record.value, bytes.data(), bytes.size() < 256 ? bytes.size() : 256);
    record.valueLength = int32_t(bytes.size());
    record.valueType = DZ_TYPE_OCTET_STRING;
    return record;
}

OidMess IntegerRecord(const std::string& oid, int32_t value) {
    OidMess record = SetRecord(oid, "");
    // An integer travels in valueLength itself; the value bytes stay zero.
    record.valueLength = value;
    record.valueType = DZ_TYPE_INTEGER;
    return record;
}

OidMess GetRecord(const std::string& oid) {
    OidMess record = SetRecord(oid, "");
    record.valueType = DZ_TYPE_NULL;
    return record;
}

SnmpSession::SnmpSession(const SnmpLibrary& library, const char* community, int32_t mode,
                         int32_t retries, int32_t waitMs)
    : library_(library) {
    library_.Init(community, mode, retries, waitMs, &context_);
    if (context_ == 0) throw std::runtime_error("Init gave no context");
}

SnmpSession::~SnmpSession() {
    if (context_ != 0) library_.Quit(context_);
}

int32_t SnmpSession::Request(const std::string& agent, OidMess& record, int32_t* getValueResult) {
    library_.SetAddress(agent.c_str(), context_);
    // A count of 0 means the record was refused; INT32_MIN keeps that apart from a Load result.
    if (library_.SetOidMess(&record, 1, context_) == 0) {
        library_.OidMessClear(context_);
        return INT32_MIN;
    }
    int32_t result = library_.Load(context_);
    // After any other Load result, *getValueResult and the record are left as they were.
    if (result == 0 && getValueResult != nullptr) {
        *getValueResult = library_.GetValueEx(0, &record, context_);
    }
    library_.OidMessClear(context_);
    return result;
}

ScriptedAgent::ScriptedAgent(Handler handler) : handler_(std::move(handler)) {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    socket_.reset(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!socket_ ||
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        throw std::runtime_error("agent: cannot bind");
    }
    // Binding to port 0 let the system choose a free port, so it has to be read back.
    int length = sizeof(local);
    ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    // Started last, because Serve uses the socket at once.
    thread_ = std::thread([this] { Serve(); });
}

ScriptedAgent::~ScriptedAgent() {
    // Serve checks the flag between waits of at most 20 ms, so the join also waits for a handler
    // still running.
    stop_ = true;
    thread_.join();
    socket_.reset();  // before the Windows Sockets start of its own ends
    ::WSACleanup();
}

std::vector<snmpcodec::Message> ScriptedAgent::requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

void ScriptedAgent::Send(const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
    ::sendto(socket_.get(), reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void ScriptedAgent::SendFromElsewhere(const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
    // Never bound, so the system gives it another port on its first send.
    const xodvnt::UniqueSocket other(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    ::sendto(other.get(), reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0,
             reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

void ScriptedAgent::Reply(const sockaddr_in& to, const snmpcodec::Message& message) {
    std::vector<uint8_t> bytes;
    if (snmpcodec::EncodeMessage(message, bytes) != snmpcodec::Status::kOk) {
        throw std::runtime_error("agent: cannot encode its reply");
    }
    Send(to, bytes);
}

void ScriptedAgent::Serve() {
    // Larger than any UDP payload, so no datagram is cut.
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
        if (xodvnt::WaitForSocket(socket_.get(), xodvnt::Readiness::kReadable, 20) <= 0) continue;
        sockaddr_in from{};
        int fromLength = sizeof(from);
        const int got = ::recvfrom(socket_.get(), reinterpret_cast<char*>(buffer.data()), int(buffer.size()),
                                   0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // On Windows an earlier reply to a port since closed can surface here as an error; the
        // agent keeps serving.
        if (got < 0) continue;
        snmpcodec::Message request;
        if (snmpcodec::DecodeMessage(buffer.data(), std::size_t(got), request) != snmpcodec::Status::kOk) {
            ++undecodable_;
            continue;
        }
        {
            // Recorded before the handler runs, so a client that has its answer finds its request
            // listed; released before it too, so the handler may call requests().
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(request);
        }
        if (handler_) handler_(*this, request, from);
    }
}

snmpcodec::Message ResponseTo(const snmpcodec::Message& request, std::vector<snmpcodec::Value> values,
                              int32_t errorStatus) {
    snmpcodec::Message answer = request;
    answer.pdu.type = snmpcodec::kTagResponse;
    answer.pdu.errorStatus = errorStatus;
    // Error indexes count from 1, so an error always points at the first variable.
    answer.pdu.errorIndex = errorStatus != 0 ? 1 : 0;
    for (std::size_t i = 0; i < answer.pdu.varbinds.size() && i < values.size(); ++i) {
        answer.pdu.varbinds[i].value = values[i];
    }
    return answer;
}

void ExpectLoadResults(const SnmpLibrary& library, const std::string& agent,
                       const std::vector<LoadCase>& cases) {
    for (const LoadCase& c : cases) {
        ::SetEnvironmentVariableA("DEZAZURA_SNMP_VERSION", c.version1 ? "1" : nullptr);
        // The variable is set only while the session is constructed, so neither the request nor
        // the next case inherits it.
        SnmpSession session(library, kDeviceCommunity, c.mode);
        ::SetEnvironmentVariableA("DEZAZURA_SNMP_VERSION", nullptr);
        // Request may write into the record, and the cases are const.
        OidMess record = c.record;
        EXPECT_EQ(session.Request(agent, record), c.load)
            << record.oid << (c.version1 ? " v1" : " v2c");
    }
}

}  // namespace xotest
