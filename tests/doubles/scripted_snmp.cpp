// Scriptable recording double of the SNMP library: each call goes to the
// shared log with its arguments (SetOidMess with a copy of the record), and
// results come from the test's queues. XO_SNMP_WITHOUT_QUIT leaves "Quit" out.
#include <cstring>

#include "dezazura.h"
#include "recorder_client.h"

#define EXPORT extern "C" __declspec(dllexport)

namespace {
LONG g_nextContext = 0x100;

xorec::Call* Record(const char* entry, SnmpContext context) {
    xorec::Call* call = xorec::NewCall("snmp", entry);
    if (call != nullptr) call->args[0] = int32_t(context);
    return call;
}
}  // namespace

EXPORT int32_t DEZAZURA_API Init(const char* community, int32_t mode, int32_t retries,
                                 int32_t timeoutMs, SnmpContext* context) {
    const int32_t fallback = ::InterlockedIncrement(&g_nextContext);
    const int32_t given = xorec::TakeScripted(xorec::kInitContext, fallback);
    if (xorec::Call* call = xorec::NewCall("snmp", "Init")) {
        xorec::CopyText(call->text, sizeof(call->text), community);
        call->args[0] = mode;
        call->args[1] = retries;
        call->args[2] = timeoutMs;
        call->args[3] = given;
    }
    if (given != 0) *context = SnmpContext(given);
    return 0;
}

EXPORT int32_t DEZAZURA_API SetAddress(const char* address, SnmpContext context) {
    if (xorec::Call* call = Record("SetAddress", context)) {
        xorec::CopyText(call->text, sizeof(call->text), address);
    }
    return 0;
}

EXPORT int32_t DEZAZURA_API SetOidMess(OidMess* records, int32_t count, SnmpContext context) {
    const int32_t result = xorec::TakeScripted(xorec::kSetOidMess, 1);
    if (xorec::Call* call = Record("SetOidMess", context)) {
        call->args[1] = count;
        call->args[2] = result;
        call->blobLength = sizeof(OidMess);
        std::memcpy(call->blob, records, sizeof(OidMess));
        xorec::CopyText(call->text, sizeof(call->text), records->oid);
    }
    return result;
}

EXPORT int32_t DEZAZURA_API OidMessClear(SnmpContext context) {
    Record("OidMessClear", context);
    return 0;
}

EXPORT int32_t DEZAZURA_API Load(SnmpContext context) {
    const int32_t result = xorec::TakeScripted(xorec::kLoad, 0);
    if (xorec::Call* call = Record("Load", context)) call->args[1] = result;
    return result;
}

EXPORT int32_t DEZAZURA_API GetValueEx(int32_t index, OidMess* record, SnmpContext context) {
    const int32_t result = xorec::TakeScripted(xorec::kGetValueEx, 0);
    if (xorec::Call* call = Record("GetValueEx", context)) {
        call->args[1] = index;
        call->args[2] = result;
    }
    xorec::Shared* shared = xorec::OpenShared();
    if (shared != nullptr && shared->getValues.next < shared->getValues.count) {
        const xorec::ScriptedValue& v = shared->getValues.values[shared->getValues.next++];
        std::memcpy(record->value, v.value, size_t(v.byteCount));
        record->valueLength = v.valueLength;
        record->valueType = v.valueType;
    }
    return result;
}

#ifndef XO_SNMP_WITHOUT_QUIT
EXPORT int32_t DEZAZURA_API Quit(SnmpContext context) {
    Record("Quit", context);
    return 0;
}
#endif

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_PROCESS_DETACH) {
        if (xorec::Call* call = xorec::NewCall("snmp", "DllMain")) call->args[0] = int32_t(reason);
    }
    return TRUE;
}
