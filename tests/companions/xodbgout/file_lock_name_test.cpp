// The mutex name that writers of one log file share.
#include "file_lock_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using xodbgout::FileLockName;

namespace {

TEST(DbgOutFileLock, OneNamePerFileWhateverTheSpelling) {
    const std::string name = FileLockName("C:\\Logs\\Trace.log");
    EXPECT_EQ(FileLockName("c:\\logs\\TRACE.LOG"), name);
    EXPECT_EQ(FileLockName("C:/Logs/Trace.log"), name);
    EXPECT_EQ(name.compare(0, 16, "XoDbgOutLogFile_"), 0) << name;
    EXPECT_EQ(name.size(), 32u);
    EXPECT_EQ(name.find('\\'), std::string::npos);
}

TEST(DbgOutFileLock, DifferentFilesDifferentNames) {
    const char* const paths[] = {"C:\\Logs\\Trace.log",
                                 "C:\\Logs\\Trace.log2",
                                 "C:\\Logs\\Trace.lo",
                                 "D:\\Logs\\Trace.log",
                                 "Z:\\tmp\\a.log",
                                 "Z:\\tmp\\b.log",
                                 ""};
    std::set<std::string> names;
    for (const char* path : paths) names.insert(FileLockName(path));
    EXPECT_EQ(names.size(), sizeof(paths) / sizeof(paths[0]));
}

}  // namespace
