// The test build of DeZaZURA.dll whose operator new fails the Nth
// allocation after it is armed, loaded from its own folder, with its two
// hooks bound.
#pragma once

#include <windows.h>

#include <cstdint>
#include <stdexcept>

#include "snmp_test_support.h"

namespace dztest {

class FaultyLibrary : public xotest::SnmpLibrary {
public:
    FaultyLibrary() : xotest::SnmpLibrary("..\\doubles\\dezazura-allocation-fault\\DeZaZURA.dll") {
        arm_ = reinterpret_cast<ArmFn>(reinterpret_cast<void*>(::GetProcAddress(module(), "DzTestArmAllocationFault")));
        count_ = reinterpret_cast<CountFn>(reinterpret_cast<void*>(::GetProcAddress(module(), "DzTestAllocations")));
        if (arm_ == nullptr || count_ == nullptr) throw std::runtime_error("the library has no allocation hook");
    }
    // Counts from now; n > 0 fails the nth allocation from now.
    void Arm(int32_t n) const { arm_(n); }
    int32_t Allocations() const { return count_(); }

    // What `call` allocates, counted on a run that is let through.
    template <typename Call>
    int32_t Count(Call call) const {
        Arm(0);
        call();
        return Allocations();
    }

private:
    using ArmFn = void(__stdcall*)(int32_t);
    using CountFn = int32_t(__stdcall*)();
    ArmFn arm_ = nullptr;
    CountFn count_ = nullptr;
};

}  // namespace dztest
