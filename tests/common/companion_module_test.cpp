// Loading an outside library: beside this module by its full path first,
// then by the safe search (the program's folder, System32, added folders).
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <string>

#include "common/companion_module.h"
#include "host_library.h"
#include "unique_resource.h"

using namespace xodvnt;

TEST(CompanionModule, FolderIsThisModulesOwnWithATrailingBackslash) {
    EXPECT_EQ(std::string(OwnModuleFolder()), xotest::ProgramFolder());
}

std::string Lower(std::string text) {
    for (char& ch : text) {
        if (ch == '/') ch = '\\';
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    }
    return text;
}

std::string SystemFolder() {
    char path[MAX_PATH];
    const UINT length = ::GetSystemDirectoryA(path, sizeof(path));
    return std::string(path, length) + "\\";
}

TEST(CompanionModule, LoadsBesideThisModuleFirstThenBySafeSearch) {
    struct Case {
        std::string fileName;
        std::string folder;  // where it loads from; empty: it does not
        DWORD error;         // GetLastError when it does not
    };
    const Case cases[] = {
        {"XoDbgOut.dll", xotest::ProgramFolder(), 0},  // the recording double beside this program
        {"NoSuchCompanion.dll", "", 126},              // ERROR_MOD_NOT_FOUND
        // Not beside: a system DLL comes from System32.
        {"version.dll", SystemFolder(), 0},
        // Too long for a path beside: left to the search, which refuses it.
        {std::string(300, 'n') + ".dll", "", ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.substr(0, 40));
        ::SetLastError(0);
        const UniqueModule module(LoadCompanion(c.fileName.c_str()));
        EXPECT_EQ(module.get() != nullptr, !c.folder.empty());
        if (module) {
            char path[MAX_PATH * 2];
            const DWORD length = ::GetModuleFileNameA(module.get(), path, sizeof(path));
            EXPECT_EQ(Lower(std::string(path, length)), Lower(c.folder + c.fileName));
        } else {
            EXPECT_EQ(::GetLastError(), c.error);
        }
    }
}
