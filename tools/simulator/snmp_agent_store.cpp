#include "snmp_agent_store.h"

#include <algorithm>

namespace devsim {

using snmpcodec::Message;
using snmpcodec::Oid;
using snmpcodec::Value;

namespace {

const Oid& Enterprise() {
    static const Oid oid = [] {
        Oid o;
        snmpcodec::ParseOid("1.3.6.1.4.1.7391", o);
        return o;
    }();
    return oid;
}

bool Under(const Oid& oid, const Oid& base) {
    return oid.arcs.size() > base.arcs.size() &&
           std::equal(base.arcs.begin(), base.arcs.end(), oid.arcs.begin());
}

Oid Child(const char* suffix) {
    Oid oid;
    snmpcodec::ParseOid(("1.3.6.1.4.1.7391." + std::string(suffix)).c_str(), oid);
    return oid;
}

// v1 knows only five error-status values: the v2 ones map onto them.
int32_t ForVersion(int32_t version, int32_t status) {
    if (version != snmpcodec::kVersion1) return status;
    switch (status) {
        case snmpcodec::kNotWritable:
        case snmpcodec::kNoCreation:
        case snmpcodec::kNoAccess:
            return snmpcodec::kNoSuchName;
        case snmpcodec::kWrongType:
        case snmpcodec::kWrongLength:
        case snmpcodec::kWrongValue:
            return snmpcodec::kBadValueError;
        default:
            return status;
    }
}

}  // namespace

SnmpAgentStore::SnmpAgentStore() {
    Put(Child("1.1.0"), Value::OctetString(""), true);
    Put(Child("1.2.0"), Value::OctetString(""), true);
    Put(Child("1.3.0"), Value::OctetString("fixed"), false);
    Put(Child("1.4.0"), Value::Integer(42), true);
}

bool SnmpAgentStore::ConfigurePassword(const std::string& password, const std::string& scheme) {
    std::lock_guard<std::mutex> hold(lock_);
    return password_.Configure(password, scheme);
}

void SnmpAgentStore::Put(const Oid& oid, const Value& value, bool writable) {
    std::lock_guard<std::mutex> hold(lock_);
    objects_[oid] = Entry{value, writable};
}

int32_t SnmpAgentStore::CheckSet(const snmpcodec::VarBind& varbind) const {
    const auto found = objects_.find(varbind.name);
    if (found == objects_.end()) {
        if (!Under(varbind.name, Enterprise())) return snmpcodec::kNotWritable;
        return varbind.value.tag == snmpcodec::kTagOctetString ? 0 : snmpcodec::kWrongType;
    }
    if (!found->second.writable) return snmpcodec::kNotWritable;
    if (found->second.value.tag != varbind.value.tag) return snmpcodec::kWrongType;
    return 0;
}

bool SnmpAgentStore::Answer(const std::string& community, const Message& request, Message& response) {
    if (request.community != community) return false;
    if (request.version != snmpcodec::kVersion1 && request.version != snmpcodec::kVersion2c) return false;
    const uint8_t type = request.pdu.type;
    if (type != snmpcodec::kTagGetRequest && type != snmpcodec::kTagGetNextRequest &&
        type != snmpcodec::kTagSetRequest) {
        return false;
    }
    const bool v1 = request.version == snmpcodec::kVersion1;
    response = request;
    response.pdu.type = snmpcodec::kTagResponse;
    response.pdu.errorStatus = 0;
    response.pdu.errorIndex = 0;

    std::lock_guard<std::mutex> hold(lock_);
    auto fail = [&](std::size_t index, int32_t status) {
        response.pdu.varbinds = request.pdu.varbinds;  // as sent, with the failing index
        response.pdu.errorStatus = ForVersion(request.version, status);
        response.pdu.errorIndex = int32_t(index + 1);
        return true;
    };
    if (type == snmpcodec::kTagSetRequest) {
        for (std::size_t i = 0; i < request.pdu.varbinds.size(); ++i) {
            const snmpcodec::VarBind& varbind = request.pdu.varbinds[i];
            // A password object's check is the whole of its set.
            const int32_t status = password_.Owns(varbind.name) ? password_.Write(varbind.name, varbind.value)
                                                                 : CheckSet(varbind);
            if (status != 0) return fail(i, status);
        }
        for (const snmpcodec::VarBind& varbind : request.pdu.varbinds) {
            if (password_.Owns(varbind.name)) continue;
            auto found = objects_.find(varbind.name);
            if (found == objects_.end()) {
                objects_[varbind.name] = Entry{varbind.value, true};
            } else {
                found->second.value = varbind.value;
            }
        }
        return true;
    }
    for (std::size_t i = 0; i < response.pdu.varbinds.size(); ++i) {
        snmpcodec::VarBind& varbind = response.pdu.varbinds[i];
        if (type == snmpcodec::kTagGetRequest) {
            const auto found = objects_.find(varbind.name);
            snmpcodec::Value own;
            if (password_.Owns(varbind.name) && password_.Read(varbind.name, own)) {
                varbind.value = own;
            } else if (password_.Owns(varbind.name)) {
                if (v1) return fail(i, snmpcodec::kNoSuchName);
                varbind.value = Value::Exception(snmpcodec::kTagNoSuchObject);
            } else if (found != objects_.end()) {
                varbind.value = found->second.value;
            } else if (v1) {
                return fail(i, snmpcodec::kNoSuchName);
            } else {
                varbind.value = Value::Exception(snmpcodec::kTagNoSuchObject);
            }
        } else {
            const auto next = objects_.upper_bound(varbind.name);
            if (next != objects_.end()) {
                varbind.name = next->first;
                varbind.value = next->second.value;
            } else if (v1) {
                return fail(i, snmpcodec::kNoSuchName);
            } else {
                varbind.value = Value::Exception(snmpcodec::kTagEndOfMibView);
            }
        }
    }
    return true;
}

}  // namespace devsim
