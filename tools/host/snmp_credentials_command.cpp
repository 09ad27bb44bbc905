// snmp-credentials: the SNMP credentials file DeZaZURA.dll reads, written
// and checked. Passphrases come from standard input (typed without echo at
// a console), are stored only as DPAPI blobs and are never printed; the
// file is written whole beside itself and moved into place, readable by its
// owner and the administrators only.
//   set ADDRESS --user U --auth SHA|SHA-256|SHA-384|SHA-512 --priv AES [--file PATH]
//   list [--file PATH]      remove ADDRESS [--file PATH]      check FILE
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_report.h"
#include "credentials_file.h"
#include "host_command.h"
#include "interrupt.h"
#include "protected_secret.h"
#include "unique_resource.h"
#include "xodvnt_library.h"

namespace xohost {
namespace {

using dezazura::Credentials;
using dezazura::CredentialsFault;
using dezazura::DeviceCredentials;

// Upper bound in characters, checked in RunSet. ReadSecretLine keeps up to one character more, so
// that a longer line still shows as too long instead of being cut to a length that passes.
constexpr std::size_t kMaxPassphrase = 1024;
// Owner, administrators and the system: full control; nobody else; not inherited.
constexpr char kFileAcl[] = "D:P(A;;FA;;;OW)(A;;FA;;;BA)(A;;FA;;;SY)";

// The file DeZaZURA.dll beside this tool reads, unless --file names another.
std::string DefaultPath() {
    // Room for 260 characters and the terminating null.
    char value[MAX_PATH + 1];
    // Returns the length without the null when the value fits, the size needed when it does not,
    // and 0 when the variable is unset or empty. Only the first case is used; the others fall back
    // to the file beside the program.
    const DWORD length = ::GetEnvironmentVariableA("DEZAZURA_CREDENTIALS", value, sizeof(value));
    if (length > 0 && length < sizeof(value)) return std::string(value, length);
    return ProgramFolder() + "DeZaZURA.credentials.ini";
}

// A missing file is kept apart from a failed read because callers differ: Load takes it as a file
// with no entries, while RunCheck reports it as a failure.
enum class Read { kMissing, kRead, kFailed };

// Reads the whole file into `text`. `why` is filled only for kFailed, so a caller that gets
// kMissing has to word its own message.
Read ReadFileText(const std::string& path, std::string& text, std::string& why) {
    // Other readers are let in, but writing, deleting and replacing are not shared, so the content
    // cannot change between the size query and the read.
    xodvnt::UniqueFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        const DWORD error = ::GetLastError();
        // A missing folder counts as a missing file too. Other errors, such as denied access, must
        // not: Load would then go on with no entries, and a set would write a file holding only
        // the new one.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Read::kMissing;
        why = Text("%s cannot be opened (Windows error %lu)", path.c_str(), error);
        return Read::kFailed;
    }
    LARGE_INTEGER size{};
    // The bound is checked before the buffer is sized from the file, so a wrongly named huge file
    // costs no memory.
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > LONGLONG(dezazura::kMaxCredentialsFile)) {
        why = path + " is larger than a credentials file can be";
        return Read::kFailed;
    }
    text.assign(std::size_t(size.QuadPart), '\0');
    DWORD got = 0;
    // An empty file skips the read and counts as read, with empty text. Fewer bytes than the size
    // announced is a failure, since half a file could parse as one with fewer entries.
    if (!text.empty() && (!::ReadFile(file.get(), &text[0], DWORD(text.size()), &got, nullptr) || got != text.size())) {
        why = path + " cannot be read";
        return Read::kFailed;
    }
    return Read::kRead;
}

// Prints one fault a line, in the order the parser gave them, as path:line: text. Load sends them
// to standard error, RunCheck to standard output, where they are the command's result.
void PrintFaults(const std::string& path, const std::vector<CredentialsFault>& faults, FILE* to) {
    for (const CredentialsFault& f : faults) {
        if (f.line == 0) {
            std::fprintf(to, "%s: %s\n", path.c_str(), f.text.c_str());
        } else {
            std::fprintf(to, "%s:%u: %s\n", path.c_str(), unsigned(f.line), f.text.c_str());
        }
    }
    // Standard output may be buffered; without the flush the faults could appear after a message
    // written later to another stream.
    std::fflush(to);
}

// The file's entries; a missing file has none. False, after saying why, for
// a file that cannot be used: it is never overwritten then.
bool Load(const HostCommand& command, const std::string& path, Credentials& out, int& exit) {
    // `exit` is set only when the result is false; on true the caller goes on with its own exit
    // code.
    std::string text;
    std::string why;
    const Read read = ReadFileText(path, text, why);
    // `out` stays as the caller made it, that is empty, so the first set on a machine creates the
    // file.
    if (read == Read::kMissing) return true;
    if (read == Read::kFailed) {
        exit = Failure(command, why);
        return false;
    }
    std::vector<CredentialsFault> faults;
    // Any fault refuses the whole file: RunSet and RunRemove write back just what was parsed, so
    // an entry that did not parse would be lost.
    if (!dezazura::ParseCredentials(text, out, faults)) {
        PrintFaults(path, faults, stderr);
        exit = Failure(command, path + " cannot be used (above); mend it, or check it with \"snmp-credentials check\"");
        return false;
    }
    return true;
}

// Writes `text` to a new file beside `path` with the owner-only ACL, and
// moves it into place only once it is whole.
bool WriteWhole(const std::string& path, const std::string& text, std::string& why) {
    // Allocated by the conversion call and released with LocalFree below, once the file has been
    // created with it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorA(kFileAcl, SDDL_REVISION_1, &descriptor, nullptr)) {
        why = Text("the file's access list cannot be made (Windows error %lu)", ::GetLastError());
        return false;
    }
    // The list is attached at creation, so there is no moment at which the file exists with wider
    // access. FALSE keeps the handle from being inherited by child processes.
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    // The same folder means the same volume, so the move is a rename and not a copy. The process
    // id keeps two runs at once from sharing a name: process 4312 writes to path.new-4312.
    const std::string temporary = path + ".new-" + std::to_string(::GetCurrentProcessId());
    // The block below ends the file handle's life before the move. The file is opened without
    // sharing, so a handle still open would make the move fail.
    bool ok = false;
    {
        // CREATE_NEW fails if the name exists; an existing file would keep its own access list, as
        // the attributes apply only to a file being created.
        xodvnt::UniqueFileHandle file(::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            why = Text("%s cannot be created (Windows error %lu)", temporary.c_str(), ::GetLastError());
        } else {
            DWORD written = 0;
            // Flushed to disk before the move, so that the final name does not come to stand for
            // data still in the cache.
            ok = ::WriteFile(file.get(), text.data(), DWORD(text.size()), &written, nullptr) && written == text.size() &&
                 ::FlushFileBuffers(file.get());
            if (!ok) why = Text("%s cannot be written (Windows error %lu)", temporary.c_str(), ::GetLastError());
        }
    }
    ::LocalFree(descriptor);
    // Until this call succeeds the old file is untouched. Write-through makes the call return only
    // when the move has reached the disk.
    if (ok && !::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        why = Text("%s cannot be replaced (Windows error %lu)", path.c_str(), ::GetLastError());
        ok = false;
    }
    // Reached with `ok` false after a failed write as well as a failed move. `why` was composed
    // earlier, so this call cannot disturb the error code it reports.
    if (!ok) ::DeleteFileA(temporary.c_str());
    return ok;
}

// One line of standard input without its line end, not shown at a console.
bool ReadSecretLine(const char* prompt, std::string& line) {
    // Appends to `line`, so the caller passes an empty string. False means input ended or failed
    // before a single byte; a blank line gives true with empty text, and RunSet's length check
    // judges it.
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // Succeeds only for a console handle; with a file or a pipe there is no prompt and no echo to
    // turn off.
    const bool console = ::GetConsoleMode(input, &mode) != 0;
    if (console) {
        // The prompt goes to standard error, so redirected standard output holds only results.
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        ::SetConsoleMode(input, mode & ~DWORD(ENABLE_ECHO_INPUT));
    }
    bool any = false;
    {
        // Lives for the read loop only. It gets the mode saved before echo was turned off, and a
        // null handle when there is no console mode to put back.
        const EndAtOnceOnInterrupt endAtOnce("xodvnt-host snmp-credentials: interrupted\n", console ? input : nullptr,
                                             mode);
        char c = 0;
        DWORD count = 0;
        // One byte at a time, so nothing past the line end is taken from the input: the second
        // call must still find the privacy passphrase there. End of input or a failed read ends
        // the line as well.
        while (::ReadFile(input, &c, 1, &count, nullptr) && count == 1) {
            any = true;
            if (c == '\n') break;
            // Excess characters are read and dropped, so an overlong first line does not spill
            // into the second. The string stops at 1025 characters, which RunSet refuses.
            if (line.size() <= kMaxPassphrase) line.push_back(c);
        }
    }
    // Consoles and Windows text files end lines with CR LF. The loop stops at the LF, and the CR
    // must not become part of the passphrase.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (console) {
        ::SetConsoleMode(input, mode);
        // With echo off the user's Enter did not move the cursor, so the next output would start
        // on the prompt's line.
        std::fprintf(stderr, "\n");
    }
    return any;
}

// Holds a passphrase and overwrites it on leaving scope, which covers every return in RunSet.
// SecureZeroMemory is used because a plain memset of memory about to be freed may be optimised
// away.
struct Wiped {
    std::string text;
    ~Wiped() {
        if (!text.empty()) ::SecureZeroMemory(&text[0], text.size());
    }
};

// The section name for ADDRESS, or "" for text that is not one.
std::string Section(const std::string& address) {
    // The name is rebuilt from the parsed numbers and not copied from the text, and RunSet and
    // RunRemove both use it, so the key that one stores is the key that the other erases.
    uint32_t ip = 0;
    uint16_t port = 0;
    bool hasPort = false;
    if (!dezazura::ParseSectionAddress(address, ip, port, hasPort)) return "";
    return dezazura::SectionName(ip, port, hasPort);
}

// The options after the subcommand's operands: --file, and for set the three others.
bool Options(const std::vector<std::string>& args, std::size_t from, bool forSet, std::string& file, std::string& user,
             std::string& auth, std::string& priv, int& exit) {
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& name = args[i];
        std::string* slot = nullptr;
        if (name == "--file") slot = &file;
        // Without forSet these three names leave the slot null, so list and remove refuse them as
        // unexpected arguments.
        if (forSet && name == "--user") slot = &user;
        if (forSet && name == "--auth") slot = &auth;
        if (forSet && name == "--priv") slot = &priv;
        if (slot == nullptr) {
            exit = UnexpectedArgument(kSnmpCredentialsCommand, name);
            return false;
        }
        if (i + 1 >= args.size()) {
            exit = UsageError(kSnmpCredentialsCommand, name + " needs a value");
            return false;
        }
        // A filled slot is the only sign that an option was seen before.
        if (!slot->empty()) {
            exit = UsageError(kSnmpCredentialsCommand, name + " is given twice");
            return false;
        }
        *slot = args[++i];
        // An empty value would look like an option never given: a second one would be accepted,
        // and an empty --file would quietly select the default file.
        if (slot->empty()) {
            exit = UsageError(kSnmpCredentialsCommand, name + " needs a value");
            return false;
        }
    }
    return true;
}

// Arguments are checked first, then the passphrases are read, then the file is loaded and
// rewritten, so a mistyped option is reported before anyone is asked for a secret.
int RunSet(const std::vector<std::string>& args) {
    if (args.size() < 2) return UsageError(kSnmpCredentialsCommand, "set needs the device's ADDRESS");
    const std::string section = Section(args[1]);
    if (section.empty()) return UsageError(kSnmpCredentialsCommand, "ADDRESS is a dotted IPv4 address with an optional :port, not " + args[1]);
    std::string file, user, auth, priv;
    int exit = kExitUsage;
    if (!Options(args, 2, true, file, user, auth, priv, exit)) return exit;
    if (user.empty() || auth.empty() || priv.empty()) return UsageError(kSnmpCredentialsCommand, "set needs --user, --auth and --priv");
    // The lower bound is already met by the empty check above.
    if (user.size() > 32) return UsageError(kSnmpCredentialsCommand, "--user is 1 to 32 characters");
    DeviceCredentials entry;
    entry.v3 = true;
    entry.user = user;
    if (!dezazura::AuthProtocolByName(auth, entry.auth)) {
        return UsageError(kSnmpCredentialsCommand, "--auth is SHA, SHA-256, SHA-384 or SHA-512, not " + auth);
    }
    if (priv != "AES") return UsageError(kSnmpCredentialsCommand, "--priv is AES (only authPriv is offered), not " + priv);
    Wiped authPass;
    Wiped privPass;
    // The order is fixed: auth first, then privacy. If the first line is missing the second prompt
    // is not shown.
    if (!ReadSecretLine("Auth passphrase: ", authPass.text) || !ReadSecretLine("Privacy passphrase: ", privPass.text)) {
        return UsageError(kSnmpCredentialsCommand, "set reads two lines on standard input: the auth passphrase, then the privacy passphrase");
    }
    // The message gives the limits but not which passphrase failed, and never its text.
    for (const std::string* p : {&authPass.text, &privPass.text}) {
        if (p->size() < dezazura::kMinPassphrase || p->size() > kMaxPassphrase) {
            return UsageError(kSnmpCredentialsCommand, Text("a passphrase is %u to %u characters", unsigned(dezazura::kMinPassphrase),
                                             unsigned(kMaxPassphrase)));
        }
    }
    if (file.empty()) file = DefaultPath();
    Credentials credentials;
    if (!Load(kSnmpCredentialsCommand, file, credentials, exit)) return exit;
    // Both passphrases go through here, so only the blobs from ProtectSecret reach the entry.
    auto protect = [](const std::string& text, std::vector<uint8_t>& blob) {
        return dezazura::ProtectSecret(reinterpret_cast<const uint8_t*>(text.data()), text.size(), blob);
    };
    if (!protect(authPass.text, entry.authSecret) || !protect(privPass.text, entry.privSecret)) {
        return Failure(kSnmpCredentialsCommand, Text("the passphrases cannot be protected (Windows error %lu)", ::GetLastError()));
    }
    // Replaces an existing entry for the same address as a whole; nothing of its old user,
    // protocol or secrets is merged in.
    credentials.devices[section] = std::move(entry);
    std::string why;
    // The file is formatted anew from all parsed entries plus this one, not edited in place.
    if (!WriteWhole(file, dezazura::FormatCredentials(credentials), why)) return Failure(kSnmpCredentialsCommand, why);
    PrintLine("[%s] set in %s: version 3, user %s, %s, AES\n", section.c_str(), file.c_str(), user.c_str(), auth.c_str());
    return kExitDone;
}

// Says that a community or passphrases exist but never shows them, not even as blobs.
void PrintEntry(const std::string& name, const DeviceCredentials& e) {
    if (e.v3) {
        PrintLine("[%s] version 3, user %s, %s, AES, passphrases protected\n", name.c_str(), e.user.c_str(),
                  dezazura::AuthProtocolName(e.auth));
    } else {
        PrintLine("[%s] version 2c, community set\n", name.c_str());
    }
}

// Has no operand, so options start at index 1. The three unused strings only satisfy Options,
// which cannot fill them when forSet is false.
int RunList(const std::vector<std::string>& args) {
    std::string file, unused1, unused2, unused3;
    int exit = kExitUsage;
    if (!Options(args, 1, false, file, unused1, unused2, unused3, exit)) return exit;
    if (file.empty()) file = DefaultPath();
    Credentials credentials;
    if (!Load(kSnmpCredentialsCommand, file, credentials, exit)) return exit;
    // A missing file and one without entries both end here, and both are success.
    if (!credentials.hasDefault && credentials.devices.empty()) {
        PrintLine("no entries in %s: every device is spoken to in SNMPv2c with the built-in community\n", file.c_str());
        return kExitDone;
    }
    if (credentials.hasDefault) PrintEntry("default", credentials.fallback);
    for (const auto& [name, entry] : credentials.devices) PrintEntry(name, entry);
    return kExitDone;
}

// Erases from `devices` only; the default entry is held apart in `fallback` and stays.
int RunRemove(const std::vector<std::string>& args) {
    if (args.size() < 2) return UsageError(kSnmpCredentialsCommand, "remove needs the device's ADDRESS");
    const std::string section = Section(args[1]);
    if (section.empty()) return UsageError(kSnmpCredentialsCommand, "ADDRESS is a dotted IPv4 address with an optional :port, not " + args[1]);
    std::string file, unused1, unused2, unused3;
    int exit = kExitUsage;
    if (!Options(args, 2, false, file, unused1, unused2, unused3, exit)) return exit;
    if (file.empty()) file = DefaultPath();
    Credentials credentials;
    if (!Load(kSnmpCredentialsCommand, file, credentials, exit)) return exit;
    // A missing file loads as empty and so is reported here as having no such entry. Returning now
    // also means that nothing is written when nothing changed.
    if (credentials.devices.erase(section) == 0) return Failure(kSnmpCredentialsCommand, Text("%s has no entry [%s]", file.c_str(), section.c_str()));
    std::string why;
    if (!WriteWhole(file, dezazura::FormatCredentials(credentials), why)) return Failure(kSnmpCredentialsCommand, why);
    PrintLine("[%s] removed from %s\n", section.c_str(), file.c_str());
    return kExitDone;
}

// Takes the file as an operand and never falls back to the default path.
int RunCheck(const std::vector<std::string>& args) {
    if (args.size() != 2) return UsageError(kSnmpCredentialsCommand, "check takes one FILE");
    std::string text;
    std::string why;
    const Read read = ReadFileText(args[1], text, why);
    if (read == Read::kMissing) return Failure(kSnmpCredentialsCommand, args[1] + " does not exist");
    if (read == Read::kFailed) return Failure(kSnmpCredentialsCommand, why);
    Credentials credentials;
    std::vector<CredentialsFault> faults;
    if (!dezazura::ParseCredentials(text, credentials, faults)) {
        PrintFaults(args[1], faults, stdout);
        return Failure(kSnmpCredentialsCommand, Text("%s cannot be used: %u fault%s", args[1].c_str(), unsigned(faults.size()),
                                      faults.size() == 1 ? "" : "s"));
    }
    // The default entry is not in `devices`, so it is added: two devices and a default give "3
    // entries", a default alone "1 entry".
    PrintLine("%s can be used: %u entr%s\n", args[1].c_str(),
              unsigned(credentials.devices.size() + (credentials.hasDefault ? 1 : 0)),
              credentials.devices.size() + (credentials.hasDefault ? 1 : 0) == 1 ? "y" : "ies");
    return kExitDone;
}

// The session is not used: these subcommands work on the file alone. Each one gets the full list
// with its own name at index 0, which is why operands start at 1.
int RunSnmpCredentials(HostSession&, const std::vector<std::string>& args) {
    if (args.empty()) return UsageError(kSnmpCredentialsCommand, "needs set, list, remove or check");
    if (args[0] == "set") return RunSet(args);
    if (args[0] == "list") return RunList(args);
    if (args[0] == "remove") return RunRemove(args);
    if (args[0] == "check") return RunCheck(args);
    return UsageError(kSnmpCredentialsCommand, "knows set, list, remove and check, not " + args[0]);
}

}  // namespace

// The functions above already refer to this object, so its declaration has to come from an
// included header.
const HostCommand kSnmpCredentialsCommand = {
    "snmp-credentials", "set|list|remove|check ...", "write, list and check the SNMP credentials file",
    RunSnmpCredentials,
    "  set ADDRESS --user U --auth SHA|SHA-256|SHA-384|SHA-512 --priv AES [--file PATH]\n"
    "                  an SNMPv3 (authPriv) entry for ADDRESS (a.b.c.d or a.b.c.d:port); the auth\n"
    "                  and privacy passphrases are the first two lines of standard input (at a\n"
    "                  console, typed without echo), stored only as DPAPI blobs\n"
    "  list [--file PATH]     the entries, without their secrets\n"
    "  remove ADDRESS [--file PATH]\n"
    "  check FILE      says what is wrong with FILE, line by line (exit 1), or that it can be used\n"
    "  --file PATH     the file to change (default: DEZAZURA_CREDENTIALS, else\n"
    "                  DeZaZURA.credentials.ini beside the tool and DeZaZURA.dll)\n"};

}  // namespace xohost
