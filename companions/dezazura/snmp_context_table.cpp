#include "snmp_context_table.h"

namespace dezazura {
namespace {

struct Slot {
    std::mutex lock;          // held by every call on the slot's context
    SnmpContext handle = 0;   // 0 while free; written under `lock`
    uint32_t generation = 0;  // under g_tableLock
    bool taken = false;       // under g_tableLock
    Context context;
};

std::mutex g_tableLock;
Slot g_slots[kMaxContexts];

Slot* SlotOf(SnmpContext handle) {
    const uint32_t index = (handle & 0xFFu);
    if (index == 0 || index > uint32_t(kMaxContexts)) return nullptr;
    return &g_slots[index - 1];
}

}  // namespace

ContextLock::ContextLock(SnmpContext handle) {
    Slot* slot = handle == 0 ? nullptr : SlotOf(handle);
    if (slot == nullptr) return;
    lock_ = std::unique_lock<std::mutex>(slot->lock);
    if (slot->handle == handle) {
        context_ = &slot->context;
    } else {
        lock_.unlock();
    }
}

SnmpContext OpenContext(Context&& context) {
    Slot* slot = nullptr;
    SnmpContext handle = 0;
    {
        std::lock_guard<std::mutex> table(g_tableLock);
        for (int i = 0; i < kMaxContexts; ++i) {
            if (!g_slots[i].taken) {
                slot = &g_slots[i];
                slot->taken = true;
                slot->generation = (slot->generation + 1) & 0xFFFFFFu;
                handle = (slot->generation << 8) | uint32_t(i + 1);
                break;
            }
        }
    }
    if (slot == nullptr) return 0;
    std::lock_guard<std::mutex> hold(slot->lock);
    slot->context = std::move(context);
    slot->handle = handle;
    return handle;
}

bool CloseContext(SnmpContext handle) {
    Slot* slot = handle == 0 ? nullptr : SlotOf(handle);
    if (slot == nullptr) return false;
    {
        std::lock_guard<std::mutex> hold(slot->lock);
        if (slot->handle != handle) return false;
        slot->handle = 0;
        slot->context = Context{};
    }
    std::lock_guard<std::mutex> table(g_tableLock);
    slot->taken = false;
    return true;
}

}  // namespace dezazura
