/*
 * Loads the library from a variant's host folder and ties a client object to a scope, with
 * failures thrown as exceptions.
 */
#include "host_library.h"

#include <stdexcept>

namespace xotest {

std::string HostFolder(const std::string& variant) {
    return ProgramFolder() + "..\\hosts\\" + variant + "\\";
}

HostLibrary::HostLibrary(const std::string& variant) {
    std::string error;
    if (!library_.Load(HostFolder(variant) + "XODVNT.dll", error)) throw std::runtime_error(error);
}

Client::Client(const HostLibrary& library) : library_(library) {
    if (library_->New(&handle_) != 1 || handle_ == nullptr) {
        throw std::runtime_error("XoDvNet_New failed");
    }
}

Client::~Client() { Delete(); }

// Clearing the handle makes the destructor's call harmless after an explicit one.
void Client::Delete() {
    if (handle_ != nullptr) {
        library_->Delete(handle_);
        handle_ = nullptr;
    }
}

}  // namespace xotest
