// Every shipped binary, as the release archive holds it, reports the one
// version of xodvnt.h through its version resource, read back the way an
// installer or Explorer reads it (GetFileVersionInfoA, VerQueryValueA).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "xodvnt.h"
#include "xodvnt_library.h"

namespace {

struct Shipped {
    const char* file;
    const char* description;
    bool program;
};

// The build's table of shipped binaries (cmake/XoRelease.cmake).
const Shipped kShipped[] = {
#include "shipped_binaries.inc"
};

// The bin\ folder of the unpacked release archive (Package.Make).
std::string UnpackedBin() {
    return xohost::ProgramFolder() + "..\\package\\unpacked\\release\\" XO_PACKAGE_NAME "\\bin\\";
}

// A file's version resource; empty when the file has none or cannot be read.
class VersionResource {
public:
    explicit VersionResource(const std::string& path) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0) return;
        data_.resize(size);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, data_.data())) data_.clear();
    }

    bool present() const { return !data_.empty(); }

    // The fixed part, or null when it is missing or has the wrong size.
    const VS_FIXEDFILEINFO* fixed() {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data_.data(), "\\", &value, &length) || length != sizeof(VS_FIXEDFILEINFO)) {
            return nullptr;
        }
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }

    // The first language and code page, as the string table's name: "040904b0".
    std::string translation() {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data_.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) {
            return "";
        }
        const WORD* pair = static_cast<const WORD*>(value);
        char name[9];
        std::snprintf(name, sizeof(name), "%04x%04x", pair[0], pair[1]);
        return name;
    }

    // A string of that table; "<missing>" when there is none.
    std::string text(const std::string& name) {
        const std::string path = "\\StringFileInfo\\" + translation() + "\\" + name;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data_.data(), path.c_str(), &value, &length) || value == nullptr) {
            return "<missing>";
        }
        return static_cast<const char*>(value);
    }

private:
    std::vector<char> data_;
};

TEST(VersionResource, EveryShippedBinaryReportsTheHeadersVersion) {
    const DWORD version_high = MAKELONG(XODVNT_VERSION_MINOR, XODVNT_VERSION_MAJOR);
    const DWORD version_low = MAKELONG(0, XODVNT_VERSION_PATCH);
    for (const Shipped& shipped : kShipped) {
        SCOPED_TRACE(shipped.file);
        VersionResource resource(UnpackedBin() + shipped.file);
        ASSERT_TRUE(resource.present()) << "no version resource, error " << GetLastError();

        const VS_FIXEDFILEINFO* fixed = resource.fixed();
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, version_high);
        EXPECT_EQ(fixed->dwFileVersionLS, version_low);
        EXPECT_EQ(fixed->dwProductVersionMS, version_high);
        EXPECT_EQ(fixed->dwProductVersionLS, version_low);
        EXPECT_EQ(fixed->dwFileType, shipped.program ? DWORD(VFT_APP) : DWORD(VFT_DLL));
        EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "a release is no debug or pre-release build";

        EXPECT_EQ(resource.translation(), "040904b0");
        EXPECT_EQ(resource.text("FileVersion"), XODVNT_VERSION_STRING);
        EXPECT_EQ(resource.text("ProductVersion"), XODVNT_VERSION_STRING);
        EXPECT_EQ(resource.text("ProductName"), "XODVNT");
        EXPECT_EQ(resource.text("OriginalFilename"), shipped.file);
        EXPECT_EQ(resource.text("FileDescription"), shipped.description);
        EXPECT_EQ(resource.text("LegalCopyright"), "Copyright (c) The XODVNT authors. MIT License, see LICENSE.");
    }
}

// The header's parts and its string are one version.
TEST(VersionResource, HeaderStringMatchesItsParts) {
    char parts[32];
    std::snprintf(parts, sizeof(parts), "%d.%d.%d", XODVNT_VERSION_MAJOR, XODVNT_VERSION_MINOR,
                  XODVNT_VERSION_PATCH);
    EXPECT_STREQ(parts, XODVNT_VERSION_STRING);
}

}  // namespace
