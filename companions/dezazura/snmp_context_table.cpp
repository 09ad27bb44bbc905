#include "snmp_context_table.h"

#include <atomic>
#include <new>

namespace dezazura {
namespace {

struct Slot {
    SRWLOCK lock = SRWLOCK_INIT;  // held by every call on the slot's context
    SnmpContext handle = 0;       // 0 while free; written under `lock`
    uint32_t generation = 0;      // under g_tableLock
    bool taken = false;           // under g_tableLock
    Context context;
};

struct Block {
    Slot slots[kContextBlock];
};

constexpr int kMaxBlocks = (kMaxContexts + kContextBlock - 1) / kContextBlock;

// Shipped code takes Win32 locks: the runtime it is built with has no
// std::mutex. A block, once published, stays at its place until the library
// is freed, so a slot found without the table lock never moves.
SRWLOCK g_tableLock = SRWLOCK_INIT;
std::atomic<Block*> g_blocks[kMaxBlocks];
int g_blockCount = 0;  // under g_tableLock

// Frees the blocks when the library is freed: a host that loads and frees
// us keeps its memory.
struct BlockOwner {
    ~BlockOwner() {
        for (std::atomic<Block*>& block : g_blocks) delete block.exchange(nullptr);
    }
} g_blockOwner;

class ExclusiveHold {
public:
    explicit ExclusiveHold(SRWLOCK* lock) : lock_(lock) { ::AcquireSRWLockExclusive(lock_); }
    ~ExclusiveHold() { ::ReleaseSRWLockExclusive(lock_); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    SRWLOCK* lock_;
};

Slot* SlotAt(int index) {
    Block* block = g_blocks[index / kContextBlock].load(std::memory_order_acquire);
    return block == nullptr ? nullptr : &block->slots[index % kContextBlock];
}

Slot* SlotOf(SnmpContext handle) {
    const uint32_t number = handle & 0xFFFFu;
    if (number == 0 || number > uint32_t(kMaxContexts)) return nullptr;
    return SlotAt(int(number - 1));
}

// A free slot, taken, with its handle; null when the table is full. Called
// under g_tableLock.
Slot* TakeSlot(SnmpContext* handle) {
    for (int index = 0; index < kMaxContexts; ++index) {
        if (index / kContextBlock == g_blockCount) {
            if (g_blockCount == kMaxBlocks) return nullptr;
            Block* fresh = new (std::nothrow) Block;
            if (fresh == nullptr) return nullptr;
            g_blocks[g_blockCount].store(fresh, std::memory_order_release);
            ++g_blockCount;
        }
        Slot* slot = SlotAt(index);
        if (slot->taken) continue;
        slot->taken = true;
        slot->generation = (slot->generation + 1) & 0xFFFFu;
        if (slot->generation == 0) slot->generation = 1;
        *handle = (slot->generation << 16) | uint32_t(index + 1);
        return slot;
    }
    return nullptr;
}

}  // namespace

ContextLock::ContextLock(SnmpContext handle) {
    Slot* slot = handle == 0 ? nullptr : SlotOf(handle);
    if (slot == nullptr) return;
    ::AcquireSRWLockExclusive(&slot->lock);
    if (slot->handle == handle) {
        lock_ = &slot->lock;
        context_ = &slot->context;
    } else {
        ::ReleaseSRWLockExclusive(&slot->lock);
    }
}

ContextLock::~ContextLock() {
    if (lock_ != nullptr) ::ReleaseSRWLockExclusive(lock_);
}

SnmpContext OpenContext(Context&& context) {
    Slot* slot = nullptr;
    SnmpContext handle = 0;
    {
        ExclusiveHold table(&g_tableLock);
        slot = TakeSlot(&handle);
    }
    if (slot == nullptr) return 0;
    ExclusiveHold hold(&slot->lock);
    slot->context = std::move(context);
    slot->handle = handle;
    return handle;
}

bool CloseContext(SnmpContext handle) {
    Slot* slot = handle == 0 ? nullptr : SlotOf(handle);
    if (slot == nullptr) return false;
    {
        ExclusiveHold hold(&slot->lock);
        if (slot->handle != handle) return false;
        slot->handle = 0;
        slot->context = Context{};
    }
    ExclusiveHold table(&g_tableLock);
    slot->taken = false;
    return true;
}

}  // namespace dezazura
