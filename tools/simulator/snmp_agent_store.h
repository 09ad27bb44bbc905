// The simulated device's SNMP objects and how its agent answers a request,
// as pure code on codec messages (the side in snmp_side.cpp does the I/O).
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "snmp_codec.h"
#include "snmp_password_objects.h"

namespace devsim {

class SnmpAgentStore {
public:
    // The device's defaults under 1.3.6.1.4.1.7391: 1.1.0 and 1.2.0 writable
    // strings, 1.3.0 the read-only string "fixed", 1.4.0 the writable integer 42.
    SnmpAgentStore();

    // Gives the device its password objects (see snmp_password_objects.h);
    // false for a scheme it does not know.
    bool ConfigurePassword(const std::string& password, const std::string& scheme);

    // Adds or replaces an object.
    void Put(const snmpcodec::Oid& oid, const snmpcodec::Value& value, bool writable);

    // The response to `request`, or false when there is none to give (wrong
    // community, not a request). Gets of unknown objects give noSuchObject in
    // v2c and noSuchName in v1; a set is checked whole before anything
    // changes, and creates a string object anywhere under the enterprise
    // subtree. The password objects answer for themselves and are never
    // listed by get-next.
    bool Answer(const std::string& community, const snmpcodec::Message& request,
                snmpcodec::Message& response);

private:
    struct Entry {
        snmpcodec::Value value;
        bool writable;
    };
    int32_t CheckSet(const snmpcodec::VarBind& varbind) const;

    std::mutex lock_;
    std::map<snmpcodec::Oid, Entry> objects_;
    PasswordObjects password_;
};

}  // namespace devsim
