#include "api/xodvnet.h"

#include <cstdlib>
#include <new>

namespace xodvnt {
namespace {
ClientAllocatorFn g_allocate = std::malloc;
}

ClientAllocatorFn SetClientAllocatorForTesting(ClientAllocatorFn allocator) {
    ClientAllocatorFn old = g_allocate;
    g_allocate = allocator != nullptr ? allocator : std::malloc;
    return old;
}

XoDvNet::~XoDvNet() {
    if (channel_.IsOpen()) CloseXoNetDevice();
}

int32_t NewClient(ClientHandle* handle) {
    void* memory = g_allocate(sizeof(XoDvNet));
    if (memory == nullptr) return 0;
    try {
        XoDvNet* client = new (memory) XoDvNet();
        *handle = reinterpret_cast<ClientHandle>(client);
        return 1;
    } catch (...) {
        std::free(memory);
        return 0;
    }
}

int32_t DeleteClient(ClientHandle handle) {
    if (handle == nullptr) return 1;
    XoDvNet* client = FromHandle(handle);
    client->~XoDvNet();
    std::free(client);
    return 1;
}

}  // namespace xodvnt
