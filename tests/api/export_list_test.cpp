// The one list of the exports (XODVNT_EXPORT_LIST in xodvnt.h) against what is
// made from it: the DLL's export table as the loader sees it, the
// module-definition file the DLL was linked with, and the run-time table of
// xodvnt_dynamic.h. A name or ordinal that differs anywhere fails here.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <type_traits>

#include "host_library.h"
#include "xodvnt.h"
#include "xodvnt_dynamic.h"

namespace {

using Exports = std::map<std::string, uint32_t>;  // name -> ordinal

// The header's list, with DllMain, which the DLL exports for itself.
Exports Listed() {
    Exports listed{{"DllMain", 19}};
#define XO_LISTED(ordinal, result, name, parameters) listed["XoDvNet_" #name] = ordinal;
    XODVNT_EXPORT_LIST(XO_LISTED)
#undef XO_LISTED
    return listed;
}

// Each field of the table has the type of the export it is named after.
#define XO_SAME_TYPE(ordinal, result, name, parameters)                                    \
    static_assert(std::is_same<decltype(XoDvNetApi::name), decltype(&XoDvNet_##name)>::value, \
                  "XoDvNetApi::" #name " has the type of XoDvNet_" #name);
XODVNT_EXPORT_LIST(XO_SAME_TYPE)
#undef XO_SAME_TYPE
#define XO_COUNT(ordinal, result, name, parameters) +1
constexpr int kListed = 0 XODVNT_EXPORT_LIST(XO_COUNT);
#undef XO_COUNT
static_assert(kListed == 18, "the library has 18 exports for hosts");
static_assert(sizeof(XoDvNetApi) == kListed * sizeof(void (*)()),
              "XoDvNetApi holds one pointer per listed export and nothing else");

// Names and ordinals of a loaded module's export directory.
Exports ExportDirectory(HMODULE module) {
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* directory =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    const auto* indexes = reinterpret_cast<const WORD*>(base + directory->AddressOfNameOrdinals);
    Exports found;
    for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
        found[reinterpret_cast<const char*>(base + names[i])] = directory->Base + indexes[i];
    }
    // Every function has a name: none is exported by ordinal alone.
    EXPECT_EQ(directory->NumberOfFunctions, directory->NumberOfNames);
    return found;
}

// The "name @ordinal" lines of a module-definition file.
Exports DefinitionFile(const std::string& path) {
    std::ifstream file(path);
    EXPECT_TRUE(file) << "cannot read " << path;
    const std::regex exportLine(R"(^\s+([A-Za-z_][A-Za-z0-9_]*)\s+@([0-9]+)(\s+PRIVATE)?\s*$)");
    Exports found;
    std::string line;
    while (std::getline(file, line)) {
        std::smatch match;
        if (std::regex_match(line, match, exportLine)) {
            EXPECT_EQ(found.count(match[1]), 0u) << match[1] << " twice in " << path;
            found[match[1]] = static_cast<uint32_t>(std::stoul(match[2]));
        }
    }
    return found;
}

}  // namespace

TEST(ExportList, DllExportsExactlyTheListedNamesAndOrdinals) {
    const xotest::HostLibrary library("bare");
    EXPECT_EQ(ExportDirectory(library.module()), Listed());
}

TEST(ExportList, ModuleDefinitionNamesTheListedExports) {
    EXPECT_EQ(DefinitionFile(xotest::ProgramFolder() + XO_MODULE_DEFINITION_FROM_TESTS), Listed());
}

// The table, resolved by name, holds for each field the entry point the
// list's ordinal names.
TEST(ExportList, DynamicTableHoldsTheEntryOfEachListedOrdinal) {
    const xotest::HostLibrary library("bare");
    const XoDvNetApi& api = library.api();
#define XO_CHECK_FIELD(ordinal, result, name, parameters)                              \
    {                                                                                 \
        SCOPED_TRACE(#name);                                                          \
        const FARPROC byOrdinal =                                                     \
            ::GetProcAddress(library.module(), MAKEINTRESOURCEA(ordinal));            \
        ASSERT_NE(byOrdinal, nullptr);                                                \
        EXPECT_EQ(reinterpret_cast<const void*>(api.name),                            \
                  reinterpret_cast<const void*>(byOrdinal));                          \
    }
    XODVNT_EXPORT_LIST(XO_CHECK_FIELD)
#undef XO_CHECK_FIELD
}
