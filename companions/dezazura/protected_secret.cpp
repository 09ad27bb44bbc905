#include "protected_secret.h"

#include <windows.h>
#include <wincrypt.h>

namespace dezazura {
namespace {

// Ties the blobs to this use: another program's DPAPI blob does not open here.
constexpr char kEntropy[] = "DeZaZURA SNMP credentials 1";

DATA_BLOB Entropy() {
    DATA_BLOB entropy;
    entropy.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(kEntropy));
    entropy.cbData = sizeof(kEntropy) - 1;
    return entropy;
}

// Frees what DPAPI hands back, wiped first.
struct LocalBlob {
    DATA_BLOB blob{0, nullptr};
    ~LocalBlob() {
        if (blob.pbData != nullptr) {
            ::SecureZeroMemory(blob.pbData, blob.cbData);
            ::LocalFree(blob.pbData);
        }
    }
};

}  // namespace

bool ProtectSecret(const uint8_t* data, std::size_t length, std::vector<uint8_t>& blob) {
    DATA_BLOB in;
    in.pbData = const_cast<BYTE*>(data);
    in.cbData = DWORD(length);
    DATA_BLOB entropy = Entropy();
    LocalBlob out;
    if (!::CryptProtectData(&in, L"SNMP passphrase", &entropy, nullptr, nullptr,
                            CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        return false;
    }
    blob.assign(out.blob.pbData, out.blob.pbData + out.blob.cbData);
    return true;
}

bool UnprotectSecret(const std::vector<uint8_t>& blob, Secret& out) {
    DATA_BLOB in;
    in.pbData = const_cast<BYTE*>(blob.data());
    in.cbData = DWORD(blob.size());
    DATA_BLOB entropy = Entropy();
    LocalBlob plain;
    if (!::CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain.blob)) {
        return false;
    }
    out.assign(plain.blob.pbData, plain.blob.pbData + plain.blob.cbData);
    return true;
}

}  // namespace dezazura
