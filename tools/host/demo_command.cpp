// demo: the smallest host: make a client object, show its handle, delete it.
#include <cstdio>

#include "host_command.h"

namespace xohost {
namespace {

int RunDemo(HostSession& session, const std::vector<std::string>& args) {
    if (!args.empty()) return 2;
    std::printf("XODVNT.dll loaded; XoDvNet_New ...\n");
    ClientHandle client = session.client();
    if (client == nullptr) {
        std::printf("XoDvNet_New failed\n");
        return 1;
    }
    std::printf("client object %p made; XoDvNet_Delete ...\n", static_cast<void*>(client));
    session.DeleteClient();
    std::printf("client object deleted\n");
    return 0;
}

}  // namespace

const HostCommand kDemoCommand = {"demo", "", "make and delete a client object", RunDemo};

}  // namespace xohost
