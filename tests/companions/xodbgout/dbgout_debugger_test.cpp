// The debugger output: what OutputDebugStringA gets, seen by a vectored
// exception handler, as a debugger would see it (DBG_PRINTEXCEPTION_C).
// By default it is written only while a debugger is attached.
#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "dbgout_support.h"

using namespace dbgouttest;

namespace {

constexpr DWORD kDebugPrint = 0x40010006;  // DBG_PRINTEXCEPTION_C

std::vector<std::string>* g_seen = nullptr;

LONG CALLBACK SeeDebugPrint(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode == kDebugPrint && record->NumberParameters >= 2 &&
        g_seen != nullptr) {
        const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        const std::size_t length = static_cast<std::size_t>(record->ExceptionInformation[0]);
        g_seen->push_back(std::string(text, length > 0 ? length - 1 : 0));
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

class DebuggerCapture {
public:
    DebuggerCapture() {
        g_seen = &seen_;
        handler_ = ::AddVectoredExceptionHandler(1, SeeDebugPrint);
    }
    ~DebuggerCapture() {
        ::RemoveVectoredExceptionHandler(handler_);
        g_seen = nullptr;
    }
    // Each debugger message split into lines and parsed.
    std::vector<std::string> LabelsAndTexts() const {
        std::string all;
        for (const std::string& text : seen_) all += text;
        std::vector<LogRecord> records;
        std::string error;
        EXPECT_TRUE(ParseLog(all, records, error)) << error;
        return dbgouttest::LabelsAndTexts(records);
    }
    const std::vector<std::string>& seen() const { return seen_; }

private:
    std::vector<std::string> seen_;
    PVOID handler_ = nullptr;
};

// A debugger that attaches sets the process's BeingDebugged flag, which is
// what IsDebuggerPresent reads; no real debugger runs beside the test.
class DebuggerAttached {
public:
    DebuggerAttached() : peb_(ThisProcessPeb()), was_(peb_->BeingDebugged) { peb_->BeingDebugged = 1; }
    ~DebuggerAttached() { peb_->BeingDebugged = was_; }
    DebuggerAttached(const DebuggerAttached&) = delete;
    DebuggerAttached& operator=(const DebuggerAttached&) = delete;

private:
    // Asked of ntdll rather than read through the thread block, whose inline
    // segment read GCC takes for an access out of bounds.
    static PEB* ThisProcessPeb() {
        using Query = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
        const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
        PROCESS_BASIC_INFORMATION info{};
        if (query == nullptr ||
            query(::GetCurrentProcess(), ProcessBasicInformation, &info, sizeof(info), nullptr) != 0) {
            throw std::runtime_error("cannot find this process's PEB");
        }
        return info.PebBaseAddress;
    }

    PEB* peb_;
    BYTE was_;
};

TEST(DbgOutDebugger, ByDefaultOnlyWhileADebuggerIsAttached) {
    EnvironmentScope env({});
    DbgOutLibrary library(ShippedLibraryPath());
    DebuggerCapture capture;
    ASSERT_EQ(library.Open(), 1);
    ASSERT_FALSE(::IsDebuggerPresent());
    library.Trace(0x00020002, "before the debugger\n");
    {
        const DebuggerAttached attached;
        ASSERT_TRUE(::IsDebuggerPresent());
        library.Trace(0x00020002, "XoNet:: Error[%d]\n", 10061);
    }
    library.Trace(0x00020002, "after the debugger\n");
    library.Close();
    ::OutputDebugStringA("probe\n");  // shows that the capture works
    ASSERT_EQ(capture.seen().size(), 2u);
    EXPECT_EQ(capture.seen()[1], "probe\n");
    EXPECT_NE(capture.seen()[0].find(" DVNET ERROR NET: XoNet:: Error[10061]\n"), std::string::npos)
        << capture.seen()[0];
}

TEST(DbgOutDebugger, AlwaysWithOneOneMessagePerLineOrDump) {
    EnvironmentScope env({{"XODBGOUT_DEBUGGER", std::string("1")}});
    DbgOutLibrary library(ShippedLibraryPath());
    DebuggerCapture capture;
    ASSERT_EQ(library.Open(), 1);
    ASSERT_FALSE(::IsDebuggerPresent());
    library.Trace(0x00020002, "XoNet:: Error[%d]\n", 10061);
    const unsigned char bytes[20] = {1, 2, 3};
    library.Dump(bytes, 20, "Read size = %d\n", 20);
    library.Close();
    // The dump reaches the debugger as one message, rows included.
    ASSERT_EQ(capture.seen().size(), 2u);
    EXPECT_EQ(capture.LabelsAndTexts(), (std::vector<std::string>{"ERROR NET: XoNet:: Error[10061]",
                                                                  "DUMP: Read size = 20"}));
    EXPECT_NE(capture.seen()[1].find("\n  0010  00 00 00 00 "), std::string::npos);
}

TEST(DbgOutDebugger, SwitchedOffWithZero) {
    TempLog log("debugger");
    EnvironmentScope env({{"XODBGOUT_DEBUGGER", "0"}, {"XODBGOUT_FILE", log.path()}});
    DbgOutLibrary library(ShippedLibraryPath());
    DebuggerCapture capture;
    ASSERT_EQ(library.Open(), 1);
    const DebuggerAttached attached;  // not even then
    library.Trace(0x00020002, "to the file only\n");
    library.Close();
    ::OutputDebugStringA("probe\n");  // shows that the capture works
    EXPECT_EQ(capture.seen(), (std::vector<std::string>{"probe\n"}));
    std::vector<LogRecord> records;
    std::string error;
    ASSERT_TRUE(ParseLog(log.Read(), records, error)) << error;
    EXPECT_EQ(LabelsAndTexts(records),
              (std::vector<std::string>{ProgramRecord(kLibraryTestProgram),
                                        "ERROR NET: to the file only"}));
}

// The line naming the program belongs to the file, whose writers may be
// several programs: the debugger and standard error see one program anyway,
// and their message counts stay those of the host's own messages.
TEST(DbgOutDebugger, ProgramLineGoesToTheFileAlone) {
    TempLog log("debugger-program");
    TempLog captured("debugger-program-stderr");
    StandardErrorToFile standardError(captured.path());
    ASSERT_TRUE(standardError.capturing());
    {
        EnvironmentScope env({{"XODBGOUT_DEBUGGER", "1"},
                              {"XODBGOUT_STDERR", "1"},
                              {"XODBGOUT_FILE", log.path()}});
        DbgOutLibrary library(ShippedLibraryPath());
        DebuggerCapture capture;
        ASSERT_EQ(library.Open(), 1);
        library.Trace(0x00020002, "to every output\n");
        library.Close();
        EXPECT_EQ(capture.seen().size(), 1u);
        EXPECT_EQ(capture.LabelsAndTexts(),
                  (std::vector<std::string>{"ERROR NET: to every output"}));
    }
    standardError.Stop();
    for (const TempLog* output : {&captured, &log}) {
        std::vector<LogRecord> records;
        std::string error;
        ASSERT_TRUE(ParseLog(output->Read(), records, error)) << error;
        std::vector<std::string> expected{"ERROR NET: to every output"};
        if (output == &log) expected.insert(expected.begin(), ProgramRecord(kLibraryTestProgram));
        EXPECT_EQ(LabelsAndTexts(records), expected) << output->path();
    }
}

}  // namespace
