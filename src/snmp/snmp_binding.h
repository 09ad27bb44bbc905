// The client object's binding to the SNMP library: its seven entry points and
// two contexts, one for set requests and one for get requests.
#pragma once

#include <windows.h>

#include <cstdint>

#include "dezazura.h"
#include "snmp_entry_points.h"
#include "unique_resource.h"

namespace xodvnt {

// The community given to Init for both contexts; a build setting.
const char* SnmpCommunity();

// The entry points are valid only while ready().
class SnmpBinding : public SnmpEntryPoints {
public:
    SnmpBinding();
    ~SnmpBinding();
    SnmpBinding(const SnmpBinding&) = delete;
    SnmpBinding& operator=(const SnmpBinding&) = delete;

    bool ready() const { return ready_ == 1; }

    SnmpContext primaryContext() const { return primaryContext_; }    // set requests
    SnmpContext secondaryContext() const { return secondaryContext_; }  // get requests

    // Every request's Load: one more Load on the same context when the first
    // result is below 0 (the exchange failed); the second result is final.
    int32_t LoadWithRepeat(SnmpContext context) const {
        const int32_t result = Load(context);
        return result < 0 ? Load(context) : result;
    }

private:
    int32_t LoadSnmpLibrary();
    void UnloadSnmpLibrary();
    void ForgetEntryPoints();

    int32_t ready_ = 0;
    UniqueModule library_;
    SnmpContext primaryContext_ = 0;
    SnmpContext secondaryContext_ = 0;
};

}  // namespace xodvnt
