// Loading an outside library beside this module, by its full path only.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/companion_module.h"
#include "host_library.h"
#include "unique_resource.h"

using namespace xodvnt;

TEST(CompanionModule, FolderIsThisModulesOwnWithATrailingBackslash) {
    EXPECT_EQ(std::string(OwnModuleFolder()), xotest::ProgramFolder());
}

TEST(CompanionModule, LoadsOnlyFromThisModulesFolder) {
    struct Case {
        std::string fileName;
        bool loads;
        DWORD error;  // GetLastError when it does not
    };
    const Case cases[] = {
        {"XoDbgOut.dll", true, 0},             // the recording double beside this program
        {"NoSuchCompanion.dll", false, 126},   // ERROR_MOD_NOT_FOUND
        // A system DLL is not taken from the search order either.
        {"version.dll", false, 126},
        {std::string(300, 'n') + ".dll", false, ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName.substr(0, 40));
        ::SetLastError(0);
        const UniqueModule module(LoadCompanion(c.fileName.c_str()));
        EXPECT_EQ(module.get() != nullptr, c.loads);
        if (module) {
            char path[MAX_PATH * 2];
            const DWORD length = ::GetModuleFileNameA(module.get(), path, sizeof(path));
            std::string loaded(path, length);
            for (char& ch : loaded) {
                if (ch == '/') ch = '\\';
            }
            EXPECT_EQ(loaded, xotest::ProgramFolder() + c.fileName);
        } else {
            EXPECT_EQ(::GetLastError(), c.error);
        }
    }
}
