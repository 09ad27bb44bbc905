// A second process for the concurrency tests: appends a known sequence of
// lines and dumps to a log through the shipped XoDbgOut.dll, starting when
// the test sets the named event, so that several writers overlap.
//   dbgout_writer <log path> <tag> <count> <start event name>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "dbgout_support.h"
#include "unique_resource.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: dbgout_writer <log> <tag> <count> <event>\n");
        return 2;
    }
    ::SetEnvironmentVariableA("XODBGOUT_FILE", argv[1]);
    ::SetEnvironmentVariableA("XODBGOUT_DEBUGGER", "0");
    const xodvnt::UniqueHandle start(::OpenEventA(SYNCHRONIZE, FALSE, argv[4]));
    if (!start) return 3;
    try {
        dbgouttest::DbgOutLibrary library(dbgouttest::ShippedLibraryPath());
        if (library.Open() != 1) return 4;
        if (::WaitForSingleObject(start.get(), 20000) != WAIT_OBJECT_0) return 5;
        dbgouttest::WriteWriterLog(library, argv[2], std::atoi(argv[3]));
        library.Close();
    } catch (...) {
        return 6;
    }
    return 0;
}
