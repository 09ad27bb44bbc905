/*
 * Turns the text of an SNMP credentials file into a Credentials object and back, and looks up the
 * entry for a device. Parsing runs in two passes: Parser first collects sections and keys line by
 * line, then Finish checks each section and builds its entry. Faults gather in the caller's list
 * rather than stopping at the first, and a single one is enough to leave the caller's Credentials
 * untouched. SectionName gives the one spelling of an address that parsing and lookup share as map
 * key. Secrets stay protected blobs throughout: only their base64 wrapping is removed or added
 * here.
 */
#include "credentials_file.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "snmp_request.h"

namespace dezazura {
namespace {

struct ProtocolName {
    const char* name;
    AuthProtocol protocol;
};
// Read in both directions, by AuthProtocolByName and AuthProtocolName, so a protocol added here
// can be both parsed and written. Names match exactly, case included; the fault text in V3Entry
// lists them by hand and has to follow.
constexpr ProtocolName kProtocols[] = {
    {"SHA", AuthProtocol::kSha1},
    {"SHA-256", AuthProtocol::kSha256},
    {"SHA-384", AuthProtocol::kSha384},
    {"SHA-512", AuthProtocol::kSha512},
};

// Both limits count bytes. The fault texts in Entry and V3Entry spell out 255 and 32, so a change
// here needs those changed too.
constexpr std::size_t kMaxCommunity = 255;
constexpr std::size_t kMaxUser = 32;

std::string Trim(const std::string& text) {
    // '\r' counts as a blank because ParseCredentials cuts lines at '\n' only; without it, a file
    // with CRLF line ends would carry a '\r' at the end of each value.
    const char* blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Gives -1 for '=' as well, which is how DecodeBase64 refuses padding in a place where it is not
// allowed.
int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// One section as it is read: the keys seen and the line of each.
struct Section {
    // The canonical name from Open, not the spelling in the file; later faults quote this form.
    std::string name;
    std::size_t line = 0;
    // Each value keeps its line, so a fault found in the second pass can still point at it.
    std::map<std::string, std::pair<std::string, std::size_t>> keys;
};

// Line must have seen the whole text before Finish is called. The fault list belongs to the
// caller, must outlive the parser, and has to start empty, since Finish takes any fault in it as
// failure.
class Parser {
public:
    explicit Parser(std::vector<CredentialsFault>& faults) : faults_(faults) {}

    void Fault(std::size_t line, const std::string& text) { faults_.push_back({line, text}); }

    void Line(std::size_t number, const std::string& raw) {
        // Measured before trimming, so surrounding blanks and a '\r' count towards the limit.
        if (raw.size() > kMaxCredentialsLine) {
            Fault(number, "line longer than " + std::to_string(kMaxCredentialsLine) + " characters");
            return;
        }
        const std::string line = Trim(raw);
        // Comments take a whole line: a ';' or '#' further along is part of the value.
        if (line.empty() || line[0] == ';' || line[0] == '#') return;
        if (line[0] == '[') {
            // A lone "[" fails here too, being its own last character, so the size() - 2 below
            // cannot wrap around. "[]" passes and reaches Open with an empty name.
            if (line.back() != ']') {
                Fault(number, "a section header is [default], [a.b.c.d] or [a.b.c.d:port]");
                return;
            }
            Open(number, Trim(line.substr(1, line.size() - 2)));
            return;
        }
        // Only the first '=' splits the line, so the '=' padding at the end of a base64 secret
        // stays in the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            Fault(number, "not a section header, a name=value line or a comment");
            return;
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        // The skipping_ test keeps the keys of a refused section from landing in the accepted one
        // before it, which is still sections_.back().
        if (sections_.empty() || skipping_) {
            if (sections_.empty()) Fault(number, "\"" + key + "\" before any section");
            return;
        }
        Section& section = sections_.back();
        if (section.keys.count(key) != 0) {
            Fault(number, "\"" + key + "\" given twice in [" + section.name + "]");
            return;
        }
        section.keys[key] = {value, number};
    }

    // Starts a section, or refuses it and sets skipping_. An accepted one goes to the back of
    // sections_, where Line adds the keys that follow.
    void Open(std::size_t number, const std::string& name) {
        skipping_ = false;
        uint32_t address = 0;
        uint16_t port = 0;
        bool hasPort = false;
        std::string canonical = name;
        if (name != "default") {
            if (!ParseSectionAddress(name, address, port, hasPort)) {
                Fault(number, "section [" + name + "] is neither [default] nor an IPv4 address with an optional port");
                skipping_ = true;
                return;
            }
            canonical = SectionName(address, port, hasPort);
        }
        // Duplicates are judged on the canonical name, so two spellings of one address clash. An
        // address with a port and the same address without one are different names, and both may
        // appear.
        if (!seen_.insert(canonical).second) {
            Fault(number, "section [" + name + "] given twice");
            skipping_ = true;
            return;
        }
        Section section;
        section.name = canonical;
        section.line = number;
        sections_.push_back(std::move(section));
    }

    // Checks one section's keys and makes its entry.
    bool Entry(const Section& s, DeviceCredentials& out) {
        // Success means that this section added no fault. Comparing with the count at entry keeps
        // faults from other lines or sections out of the answer.
        const std::size_t before = faults_.size();
        auto value = [&](const char* key, std::string& text) {
            auto it = s.keys.find(key);
            if (it == s.keys.end()) return false;
            text = it->second.first;
            return true;
        };
        // at() throws for an absent key, so this is called only once value() has found it.
        auto lineOf = [&](const std::string& key) { return s.keys.at(key).second; };
        std::string version;
        if (!value("version", version)) {
            Fault(s.line, "[" + s.name + "] has no version= (2c or 3)");
            return false;
        }
        // Stays empty for an unknown version. The loop below then reports no keys, since which
        // ones belong cannot be told.
        std::set<std::string> allowed;
        if (version == "2c") {
            out.v3 = false;
            allowed = {"version", "community"};
            std::string community;
            if (!value("community", community)) {
                Fault(s.line, "[" + s.name + "] is version 2c without community=");
            } else if (community.empty() || community.size() > kMaxCommunity) {
                Fault(lineOf("community"), "community is 1 to 255 characters");
            } else {
                out.community = community;
            }
        } else if (version == "3") {
            out.v3 = true;
            allowed = {"version", "user", "auth", "priv", "authPassphrase", "privPassphrase"};
            V3Entry(s, out);
        } else {
            Fault(lineOf("version"), "version is 2c or 3");
        }
        for (const auto& [key, where] : s.keys) {
            if (allowed.count(key) == 0 && (version == "2c" || version == "3")) {
                Fault(where.second, "\"" + key + "\" is not a setting of a version " + version + " entry");
            }
        }
        return faults_.size() == before;
    }

    // Checks run on after a fault, so one pass reports everything wrong with the entry. A missing
    // key is reported at the section header's line, a bad value at its own. What is already in
    // `out` does no harm, as Finish drops a faulty entry.
    void V3Entry(const Section& s, DeviceCredentials& out) {
        auto find = [&](const char* key) -> const std::pair<std::string, std::size_t>* {
            auto it = s.keys.find(key);
            return it == s.keys.end() ? nullptr : &it->second;
        };
        const auto* user = find("user");
        if (user == nullptr) {
            Fault(s.line, "[" + s.name + "] is version 3 without user=");
        } else if (user->first.empty() || user->first.size() > kMaxUser) {
            Fault(user->second, "user is 1 to 32 characters");
        } else {
            out.user = user->first;
        }
        const auto* auth = find("auth");
        if (auth == nullptr) {
            Fault(s.line, "[" + s.name + "] is version 3 without auth=: only authPriv is allowed");
        } else if (!AuthProtocolByName(auth->first, out.auth)) {
            Fault(auth->second, "auth is SHA, SHA-256, SHA-384 or SHA-512");
        }
        // Checked but not stored: AES is the one accepted value, and FormatEntry writes it as a
        // constant.
        const auto* priv = find("priv");
        if (priv == nullptr) {
            Fault(s.line, "[" + s.name + "] is version 3 without priv=: only authPriv is allowed");
        } else if (priv->first != "AES") {
            Fault(priv->second, "priv is AES (only authPriv is allowed)");
        }
        Secret(s, find("authPassphrase"), "authPassphrase", out.authSecret);
        Secret(s, find("privPassphrase"), "privPassphrase", out.privSecret);
    }

    // Takes the prefix off, decodes the base64 and stores the blob still protected. `out` is set
    // only when every check has passed.
    void Secret(const Section& s, const std::pair<std::string, std::size_t>* entry, const char* key,
                std::vector<uint8_t>& out) {
        if (entry == nullptr) {
            Fault(s.line, "[" + s.name + "] is version 3 without " + key + "=");
            return;
        }
        const std::string& text = entry->first;
        const std::size_t prefix = std::strlen(kSecretPrefix);
        if (text.compare(0, prefix, kSecretPrefix) != 0) {
            Fault(entry->second, std::string(key) + " is not dpapi:<base64>: secrets are never stored in plain text");
            return;
        }
        std::vector<uint8_t> blob;
        if (!DecodeBase64(text.substr(prefix), blob) || blob.empty()) {
            Fault(entry->second, std::string(key) + " is not valid base64 after dpapi:");
            return;
        }
        if (blob.size() > kMaxProtectedSecret) {
            Fault(entry->second, std::string(key) + " is longer than a protected passphrase can be");
            return;
        }
        out = std::move(blob);
    }

    // Entries are checked even when Line has already found faults, so the caller gets the full
    // list at once. The result is built aside and moved to `out` only if that list is empty. A
    // text without sections succeeds and gives no default and no devices.
    bool Finish(Credentials& out) {
        Credentials result;
        for (const Section& s : sections_) {
            DeviceCredentials entry;
            if (!Entry(s, entry)) continue;
            if (s.name == "default") {
                result.hasDefault = true;
                result.fallback = std::move(entry);
            } else {
                result.devices[s.name] = std::move(entry);
            }
        }
        if (!faults_.empty()) return false;
        out = std::move(result);
        return true;
    }

private:
    std::vector<CredentialsFault>& faults_;
    std::vector<Section> sections_;
    std::set<std::string> seen_;
    bool skipping_ = false;  // inside a section refused at its header
};

}  // namespace

const DeviceCredentials* Credentials::Find(uint32_t address, uint16_t port) const {
    auto it = devices.find(SectionName(address, port, true));
    if (it != devices.end()) return &it->second;
    it = devices.find(SectionName(address, port, false));
    if (it != devices.end()) return &it->second;
    return hasDefault ? &fallback : nullptr;
}

bool ParseCredentials(const std::string& text, Credentials& out, std::vector<CredentialsFault>& faults) {
    faults.clear();
    if (text.size() > kMaxCredentialsFile) {
        faults.push_back({0, "the file is larger than " + std::to_string(kMaxCredentialsFile / 1024) + " KiB"});
        return false;
    }
    // ParseSectionAddress passes c_str() on, where a NUL would cut the text short unnoticed.
    if (text.find('\0') != std::string::npos) {
        faults.push_back({0, "the file holds a NUL byte: it is not text"});
        return false;
    }
    Parser parser(faults);
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without '\n' is still read; a '\n' at the very end starts no extra line.
        if (end == std::string::npos) end = text.size();
        parser.Line(++number, text.substr(start, end - start));
        start = end + 1;
    }
    return parser.Finish(out);
}

namespace {

// Writes what Parser reads back, so key names and fixed values must match Entry and V3Entry.
// `name` has to be "default" or a SectionName result.
void FormatEntry(const std::string& name, const DeviceCredentials& e, std::string& out) {
    out += "[" + name + "]\n";
    if (!e.v3) {
        out += "version=2c\ncommunity=" + e.community + "\n\n";
        return;
    }
    out += "version=3\nuser=" + e.user + "\nauth=" + AuthProtocolName(e.auth) + "\npriv=AES\n";
    out += "authPassphrase=" + std::string(kSecretPrefix) + EncodeBase64(e.authSecret.data(), e.authSecret.size()) + "\n";
    out += "privPassphrase=" + std::string(kSecretPrefix) + EncodeBase64(e.privSecret.data(), e.privSecret.size()) + "\n\n";
}

}  // namespace

std::string FormatCredentials(const Credentials& credentials) {
    std::string out = "; SNMP credentials of DeZaZURA.dll. Passphrases are DPAPI blobs, never plain text.\n\n";
    if (credentials.hasDefault) FormatEntry("default", credentials.fallback, out);
    for (const auto& [name, entry] : credentials.devices) FormatEntry(name, entry, out);
    return out;
}

// Strict decoding: whole groups of four, no blanks or line breaks, and `out` changes only on
// success. "QUI=" has digits 16, 20, 8 and one pad, so v is 0x414200 and the bytes are 0x41 0x42.
// "QUJ=" gives 0x414240, whose low byte is not zero, and is refused.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int d[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + std::size_t(j)];
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                d[j] = 0;
                ++padding;
                continue;
            }
            if (padding != 0) return false;  // '=' only at the very end
            d[j] = Base64Digit(c);
            if (d[j] < 0) return false;
        }
        const uint32_t v = uint32_t(d[0]) << 18 | uint32_t(d[1]) << 12 | uint32_t(d[2]) << 6 | uint32_t(d[3]);
        // The bits a padded group leaves unused are zero in canonical text.
        if ((padding == 1 && (v & 0xFF) != 0) || (padding == 2 && (v & 0xFFFF) != 0)) return false;
        bytes.push_back(uint8_t(v >> 16));
        if (padding < 2) bytes.push_back(uint8_t(v >> 8));
        if (padding < 1) bytes.push_back(uint8_t(v));
    }
    out = std::move(bytes);
    return true;
}

// A short last group is filled with zero bits and '=': 0x41 0x42 gives v = 0x414200, digits 16, 20
// and 8, hence "QUI=". Length 0 gives an empty string, which DecodeBase64 refuses.
std::string EncodeBase64(const uint8_t* data, std::size_t length) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t n = length - i < 3 ? length - i : 3;
        uint32_t v = uint32_t(data[i]) << 16;
        if (n > 1) v |= uint32_t(data[i + 1]) << 8;
        if (n > 2) v |= data[i + 2];
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += n > 1 ? kDigits[v >> 6 & 63] : '=';
        out += n > 2 ? kDigits[v & 63] : '=';
    }
    return out;
}

bool AuthProtocolByName(const std::string& name, AuthProtocol& out) {
    for (const ProtocolName& p : kProtocols) {
        if (name == p.name) {
            out = p.protocol;
            return true;
        }
    }
    return false;
}

const char* AuthProtocolName(AuthProtocol protocol) {
    for (const ProtocolName& p : kProtocols) {
        if (p.protocol == protocol) return p.name;
    }
    // AuthProtocolByName does not know "?", so an entry written with it is refused when read back.
    return "?";
}

bool ParseSectionAddress(const std::string& text, uint32_t& address, uint16_t& port, bool& hasPort) {
    if (!ParseAgentAddress(text.c_str(), address, port)) return false;
    // Records whether a port was written, which the value in `port` alone does not tell; Open
    // needs it to choose the section's name.
    hasPort = text.find(':') != std::string::npos;
    return true;
}

std::string SectionName(uint32_t address, uint16_t port, bool hasPort) {
    char text[32];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", unsigned(address >> 24), unsigned(address >> 16 & 255),
                  unsigned(address >> 8 & 255), unsigned(address & 255));
    std::string name = text;
    if (hasPort) name += ":" + std::to_string(port);
    return name;
}

}  // namespace dezazura
