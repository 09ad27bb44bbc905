// demo: the smallest host: make a client object, show its handle, delete it.
#include <cstdio>

#include "command_report.h"
#include "host_command.h"

namespace xohost {
namespace {

int RunDemo(HostSession& session, const std::vector<std::string>& args) {
    if (!args.empty()) return UnexpectedArgument(kDemoCommand, args[0]);
    ClientHandle client = session.client();
    if (client == nullptr) return kExitFailed;
    PrintLine("XODVNT.dll loaded; XoDvNet_New made client object %p; XoDvNet_Delete ...\n",
              static_cast<void*>(client));
    session.DeleteClient();
    PrintLine("client object deleted\n");
    return kExitDone;
}

}  // namespace

const HostCommand kDemoCommand = {"demo", "", "make and delete a client object", RunDemo};

}  // namespace xohost
