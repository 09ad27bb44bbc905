#include "host_session.h"

namespace xohost {

ClientHandle HostSession::client() {
    const XoDvNetApi& api = library_.api();
    if (client_ == nullptr && api.New != nullptr && api.New(&client_) != 1) client_ = nullptr;
    return client_;
}

void HostSession::DeleteClient() {
    if (client_ != nullptr) {
        library_.api().Delete(client_);
        client_ = nullptr;
    }
}

}  // namespace xohost
