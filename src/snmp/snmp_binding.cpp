#include "snmp/snmp_binding.h"

#include "common/companion_module.h"
#include "trace/trace_channel.h"

#ifndef XO_SNMP_COMMUNITY
#error "XO_SNMP_COMMUNITY is a build setting (CMake cache variable XO_SNMP_COMMUNITY)"
#endif

namespace xodvnt {
namespace {
constexpr char kLibraryFile[] = "DeZaZURA.dll";
constexpr int32_t kRetries = 2;
constexpr int32_t kAnswerWaitMs = 200;
}  // namespace

const char* SnmpCommunity() { return XO_SNMP_COMMUNITY; }

SnmpBinding::SnmpBinding() { ready_ = LoadSnmpLibrary(); }

SnmpBinding::~SnmpBinding() {
    if (ready_ == 1) UnloadSnmpLibrary();
}

void SnmpBinding::ForgetEntryPoints() { static_cast<SnmpEntryPoints&>(*this) = SnmpEntryPoints{}; }

int32_t SnmpBinding::LoadSnmpLibrary() {
    library_.reset(LoadCompanion(kLibraryFile));
    if (!library_) {
        Trace(kSnmpSevere, "----- LoadLibrary[%s] Error[%d] ----\n", kLibraryFile,
              static_cast<int>(::GetLastError()));
        return 0;
    }

    if (ResolveSnmpEntryPoints(library_.get(), *this) != nullptr) {
        Trace(kSnmpSevere, "---- Snmp GetProcAddress Error ----\n");
        ForgetEntryPoints();  // none of them is ever called
        library_.reset();
        return 0;
    }

    Init(SnmpCommunity(), DZ_MODE_SET, kRetries, kAnswerWaitMs, &primaryContext_);
    Init(SnmpCommunity(), DZ_MODE_GET, kRetries, kAnswerWaitMs, &secondaryContext_);
    return 1;
}

void SnmpBinding::UnloadSnmpLibrary() {
    if (secondaryContext_ != 0) {
        Quit(secondaryContext_);
        secondaryContext_ = 0;
    }
    if (primaryContext_ != 0) {
        Quit(primaryContext_);
        primaryContext_ = 0;
    }
    if (library_) {
        library_.reset();
        ForgetEntryPoints();
    }
}

}  // namespace xodvnt
