// The SNMP credentials file, parsed as pure code: text in, entries or the
// reasons it cannot be used (one per line at fault) out. INI form:
//   [default] | [a.b.c.d] | [a.b.c.d:port]
//   version=2c   community=<1..255 characters>
//   version=3    user=<1..32>  auth=SHA|SHA-256|SHA-384|SHA-512  priv=AES
//                authPassphrase=dpapi:<base64>  privPassphrase=dpapi:<base64>
// Blank lines and lines starting with ';' or '#' are ignored; blanks around
// names and values are not part of them. Anything else is a fault: a key
// outside a section, an unknown or repeated key or section, a v3 entry
// without privacy (authPriv only), a secret in plain text, bad base64.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "usm_crypto.h"

namespace dezazura {

constexpr std::size_t kMaxCredentialsFile = 256 * 1024;
constexpr std::size_t kMaxCredentialsLine = 4096;
constexpr std::size_t kMaxProtectedSecret = 2048;  // a DPAPI blob, decoded
constexpr std::size_t kMinPassphrase = 8;          // RFC 3414's advice, and net-snmp's rule
constexpr char kSecretPrefix[] = "dpapi:";

struct DeviceCredentials {
    bool v3 = false;
    std::string community;  // v2c
    std::string user;       // v3, always authPriv with AES-128
    AuthProtocol auth = AuthProtocol::kSha1;
    std::vector<uint8_t> authSecret;  // DPAPI blobs of the passphrases
    std::vector<uint8_t> privSecret;
};

struct CredentialsFault {
    std::size_t line;  // 1-based; 0 for the file as a whole
    std::string text;  // what is wrong, never a value of a secret
};

struct Credentials {
    bool hasDefault = false;
    DeviceCredentials fallback;                        // [default]
    std::map<std::string, DeviceCredentials> devices;  // "a.b.c.d" or "a.b.c.d:port"
    // The entry for an agent: its address and port, then its address, then
    // [default]; null when none applies.
    const DeviceCredentials* Find(uint32_t address, uint16_t port) const;
};

// True with `out` when the file can be used; otherwise `faults` says why,
// line by line.
bool ParseCredentials(const std::string& text, Credentials& out, std::vector<CredentialsFault>& faults);

// The file's text for `credentials`, [default] first, then the devices in
// order; ParseCredentials gives the same entries back.
std::string FormatCredentials(const Credentials& credentials);

// Standard base64 with padding; false for anything else.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out);
std::string EncodeBase64(const uint8_t* data, std::size_t length);

// Names of the auth protocols as the file spells them; false for others.
bool AuthProtocolByName(const std::string& name, AuthProtocol& out);
const char* AuthProtocolName(AuthProtocol protocol);

// "a.b.c.d" or "a.b.c.d:port" as a section name; false for other text.
bool ParseSectionAddress(const std::string& text, uint32_t& address, uint16_t& port, bool& hasPort);
std::string SectionName(uint32_t address, uint16_t port, bool hasPort);

}  // namespace dezazura
