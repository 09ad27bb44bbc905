// Where XODVNT.dll finds its outside libraries, through the exports, as a
// host that keeps the library in a plug-in folder: beside XODVNT.dll first,
// then the program's folder and the folders the host added, never the
// current folder nor PATH. The layout (under <build>\search-order\):
//   app\      this program and the recording XoDbgOut.dll
//   plugin\   XODVNT.dll alone
//   beside\   XODVNT.dll with the recording DeZaZURA.dll and RIRODEV.DLL
//   added\    the recording DeZaZURA.dll, a folder the host adds
//   planted\  a RIRODEV.DLL, made the current folder and put first on PATH
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <string>
#include <vector>

#include "dezazura.h"
#include "host_library.h"
#include "recorder.h"
#include "trace_words.h"
#include "xodvnt_library.h"

using xotest::Recorder;
using xotest::TraceLine;
using Lines = std::vector<TraceLine>;

namespace {

std::string Layout(const std::string& folder) {
    return xotest::ProgramFolder() + "..\\" + folder + "\\";
}

std::string Lower(std::string text) {
    for (char& ch : text) {
        if (ch == '/') ch = '\\';
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    }
    return text;
}

// The full path of a loaded module with ".." resolved, or "" when it is not
// loaded.
std::string LoadedFrom(const char* name) {
    const HMODULE module = ::GetModuleHandleA(name);
    if (module == nullptr) return "";
    char path[MAX_PATH * 2];
    const DWORD length = ::GetModuleFileNameA(module, path, sizeof(path));
    char full[MAX_PATH * 2];
    const DWORD fullLength = ::GetFullPathNameA(std::string(path, length).c_str(), sizeof(full), full, nullptr);
    return Lower(std::string(full, fullLength));
}

std::string Resolved(const std::string& path) {
    char full[MAX_PATH * 2];
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
    return Lower(std::string(full, length));
}

// The host's side of the search for the length of a test: a folder added
// with AddDllDirectory, and a planted folder as the current folder and first
// on PATH.
class HostSearch : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string added = Layout("added");
        const std::wstring wide(added.begin(), added.end());  // the build path is plain ASCII
        cookie_ = ::AddDllDirectory(wide.c_str());
        ASSERT_NE(cookie_, nullptr) << "AddDllDirectory error " << ::GetLastError();
        char cwd[MAX_PATH * 2];
        oldCwd_.assign(cwd, ::GetCurrentDirectoryA(sizeof(cwd), cwd));
        ASSERT_TRUE(::SetCurrentDirectoryA(Layout("planted").c_str()));
        char path[32767];
        oldPath_.assign(path, ::GetEnvironmentVariableA("PATH", path, sizeof(path)));
        ASSERT_TRUE(::SetEnvironmentVariableA("PATH", (Layout("planted") + ";" + oldPath_).c_str()));
        recorder.Clear();
    }
    void TearDown() override {
        ::SetEnvironmentVariableA("PATH", oldPath_.c_str());
        ::SetCurrentDirectoryA(oldCwd_.c_str());
        if (cookie_ != nullptr) ::RemoveDllDirectory(cookie_);
    }

    // A scheme-1 verification against the recording SNMP library, which
    // accepts whatever response it is given.
    int32_t VerifyScheme1(const xohost::XoDvNetLibrary& library, ClientHandle client) {
        recorder.Queue(xorec::kLoad, {0, 0, 0});
        recorder.QueueValue({1, DZ_TYPE_INTEGER, 0, {}});
        xorec::ScriptedValue challenge{20, DZ_TYPE_OCTET_STRING, 20, {}};
        for (int i = 0; i < 20; ++i) challenge.value[i] = uint8_t(0xC0 + i);
        recorder.QueueValue(challenge);
        return library.api().SnmpVerifyPassword(client, "127.0.0.5", "Tr0ub4dor&3x");
    }

    Recorder recorder;  // before any library, so that the doubles find it

private:
    DLL_DIRECTORY_COOKIE cookie_ = nullptr;
    std::string oldCwd_;
    std::string oldPath_;
};

const TraceLine kEntry{xotest::kSnmpInfo, "VerifySnmpPassword:: IP[127.0.0.5]\n"};
const TraceLine kVersion1{xotest::kSnmpInfo, "VerifySnmpPassword:: Password Version[1]\n"};
const TraceLine kEntry1{xotest::kSnmpInfo, "VerifySnmpPassword_Ver1:: IP[127.0.0.5]\n"};
const TraceLine kCryptoMissing{xotest::kSnmpSevere,
                               "VerifySnmpPassword_Ver1:: Crypto Library Error[RIRODEV.DLL]\n"};

TEST_F(HostSearch, NotBesideTheLibraryTheProgramsAndTheAddedFoldersServe) {
    xohost::XoDvNetLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(Layout("plugin") + "XODVNT.dll", error)) << error;
    recorder.Queue(xorec::kInitContext, {0x51, 0x52});
    ClientHandle client = nullptr;
    ASSERT_EQ(library.api().New(&client), 1);

    EXPECT_EQ(LoadedFrom("XoDbgOut.dll"), Resolved(Layout("app") + "XoDbgOut.dll"));
    EXPECT_EQ(LoadedFrom("DeZaZURA.dll"), Resolved(Layout("added") + "DeZaZURA.dll"));

    // The crypto library is only in the current folder and on PATH: it is
    // never loaded, so a scheme-1 device cannot be answered.
    recorder.Clear();
    EXPECT_EQ(VerifyScheme1(library, client), 102);
    EXPECT_EQ(recorder.Traces(), (Lines{kEntry, kVersion1, kEntry1, kCryptoMissing}));
    EXPECT_EQ(recorder.Entries("crypto"), std::vector<std::string>{});
    EXPECT_EQ(LoadedFrom("RIRODEV.DLL"), "");
    library.api().Delete(client);
}

TEST_F(HostSearch, ACopyBesideTheLibraryComesFirst) {
    xohost::XoDvNetLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load(Layout("beside") + "XODVNT.dll", error)) << error;
    recorder.Queue(xorec::kInitContext, {0x51, 0x52});
    ClientHandle client = nullptr;
    ASSERT_EQ(library.api().New(&client), 1);

    EXPECT_EQ(LoadedFrom("DeZaZURA.dll"), Resolved(Layout("beside") + "DeZaZURA.dll"));
    recorder.Clear();
    EXPECT_EQ(VerifyScheme1(library, client), 0);
    EXPECT_EQ(recorder.Traces(), (Lines{kEntry, kVersion1, kEntry1}));
    // The copy beside computed the three digests; the planted one, which
    // refuses every digest, was not asked.
    EXPECT_EQ(recorder.Entries("crypto"),
              (std::vector<std::string>{"DllMain", "SHA1", "SHA1", "SHA1", "DllMain"}));
    library.api().Delete(client);
}

}  // namespace
