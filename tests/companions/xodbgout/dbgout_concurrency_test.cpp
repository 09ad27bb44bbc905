// Several threads and several processes appending to one log at once: every
// line stays whole, every dump keeps its rows together, nothing is lost, and
// each writer's lines keep their order; a hung writer slows the others once.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbgout_support.h"
#include "file_lock_name.h"
#include "hex_dump.h"
#include "host_library.h"
#include "named_mutex_holder.h"
#include "unique_resource.h"

using namespace dbgouttest;

namespace {

struct WriterKey {
    unsigned long processId;
    unsigned long threadId;
    bool operator<(const WriterKey& other) const {
        return processId != other.processId ? processId < other.processId
                                            : threadId < other.threadId;
    }
};

std::string ExpectedDumpRows(const std::string& tag, int index) {
    const std::vector<unsigned char> bytes = WriterDumpBytes(tag, index);
    std::string rows;
    xodbgout::AppendHexDump(rows, bytes.data(), static_cast<int32_t>(bytes.size()), 256);
    return rows;
}

// Checks that the log holds, for each tag, exactly `count` lines written by
// WriteWriterLog, each tag from one thread, in order, with every dump whole,
// after the line that names the program of each process that opened the log.
void ExpectWriterLog(const std::string& text, const std::vector<std::string>& tags, int count,
                     const std::multiset<std::string>& programs) {
    std::vector<LogRecord> records;
    std::string error;
    ASSERT_TRUE(ParseLog(text, records, error)) << error;

    std::map<std::string, int> nextLine;  // per tag: the next line index expected
    std::map<std::string, WriterKey> writerOf;
    std::set<unsigned long> opened;  // processes whose program line has come
    std::multiset<std::string> programsSeen;
    int dumps = 0;
    for (const LogRecord& record : records) {
        const std::string& t = record.line.text;
        if (record.line.label == "NOTICE" && t.compare(0, 8, "program ") == 0) {
            EXPECT_TRUE(opened.insert(record.line.processId).second)
                << "two program lines from process " << record.line.processId;
            EXPECT_EQ(record.line.module, "DVNET");
            programsSeen.insert(t.substr(8));
            continue;
        }
        EXPECT_EQ(opened.count(record.line.processId), 1u)
            << "a line before its program's line: " << t;
        // "writer <tag> line|dump <index>..."
        ASSERT_EQ(t.compare(0, 7, "writer "), 0) << t;
        const std::size_t space = t.find(' ', 7);
        ASSERT_NE(space, std::string::npos) << t;
        const std::string tag = t.substr(7, space - 7);
        const WriterKey key{record.line.processId, record.line.threadId};
        const auto known = writerOf.emplace(tag, key);
        EXPECT_FALSE(key < known.first->second || known.first->second < key)
            << "tag " << tag << " from two writers";
        EXPECT_EQ(record.line.module, "DVNET");
        if (record.line.label == "DUMP") {
            const int index = nextLine[tag] - 1;  // a dump follows its line
            EXPECT_EQ(t, WriterDumpHeader(tag, index));
            std::string rows;
            for (const std::string& row : record.rows) rows += row + "\n";
            EXPECT_EQ(rows, ExpectedDumpRows(tag, index)) << t;
            ++dumps;
            continue;
        }
        EXPECT_EQ(record.line.label, "DATA NET");
        EXPECT_TRUE(record.rows.empty());
        int& next = nextLine[tag];
        ASSERT_EQ(t, WriterLineText(tag, next)) << "tag " << tag;
        ++next;
    }
    for (const std::string& tag : tags) EXPECT_EQ(nextLine[tag], count) << "tag " << tag;
    EXPECT_EQ(nextLine.size(), tags.size());
    EXPECT_EQ(dumps, int(tags.size()) * (count / kWriterDumpEvery));
    EXPECT_EQ(programsSeen, programs);
}

TEST(DbgOutConcurrency, ThreadsWritingAtOnceKeepEveryLineWhole) {
    TempLog log("threads");
    EnvironmentScope env({{"XODBGOUT_FILE", log.path()}, {"XODBGOUT_DEBUGGER", "0"}});
    const int kThreads = 8;
    const int kLines = 400;
    std::vector<std::string> tags;
    {
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        const xodvnt::UniqueHandle start(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            tags.push_back(std::string(1, char('A' + i)));
            threads.emplace_back([&library, start = start.get(), tag = tags.back()] {
                ::WaitForSingleObject(start, 10000);
                WriteWriterLog(library, tag, kLines);
            });
        }
        ::SetEvent(start.get());
        for (std::thread& thread : threads) thread.join();
        library.Close();
    }
    ExpectWriterLog(log.Read(), tags, kLines, {kLibraryTestProgram});
}

// A writer process, started suspended on a shared start event.
class WriterProcess {
public:
    WriterProcess(const std::string& log, const std::string& tag, int count,
                  const std::string& event) {
        std::string command = "\"" + xotest::ProgramFolder() + "dbgout_writer.exe\" \"" + log +
                              "\" " + tag + " " + std::to_string(count) + " " + event;
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &info)) {
            process_.reset(info.hProcess);
            thread_.reset(info.hThread);
            id_ = info.dwProcessId;
        }
    }
    ~WriterProcess() {
        if (!process_) return;
        if (::WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
            ::TerminateProcess(process_.get(), 99);
        }
    }
    bool started() const { return bool(process_); }
    // The exit code, or -1 when it did not end within the wait.
    long Finish(DWORD waitMs) {
        if (::WaitForSingleObject(process_.get(), waitMs) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(process_.get(), &code);
        return static_cast<long>(code);
    }
    unsigned long id() const { return id_; }

private:
    xodvnt::UniqueHandle process_;
    xodvnt::UniqueHandle thread_;  // never used; closed before the process handle
    unsigned long id_ = 0;
};

TEST(DbgOutConcurrency, ProcessesAppendingToOneFileNeverInterleave) {
    TempLog log("processes");
    const int kLines = 300;
    const std::string event = "XoDbgOutTestStart-" + std::to_string(::GetCurrentProcessId());
    const xodvnt::UniqueHandle start(::CreateEventA(nullptr, TRUE, FALSE, event.c_str()));
    ASSERT_NE(start.get(), nullptr);
    EnvironmentScope env({{"XODBGOUT_FILE", log.path()}, {"XODBGOUT_DEBUGGER", "0"}});

    const std::vector<std::string> childTags = {"P", "Q", "R"};
    std::vector<std::unique_ptr<WriterProcess>> writers;
    for (const std::string& tag : childTags) {
        writers.push_back(std::make_unique<WriterProcess>(log.path(), tag, kLines, event));
        ASSERT_TRUE(writers.back()->started());
    }
    {
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        // Give the writers time to open the log and wait, then all go at once.
        ::Sleep(300);
        ::SetEvent(start.get());
        WriteWriterLog(library, "S", kLines);
        library.Close();
    }
    // Each writer starts under Wine first: generous for a loaded machine.
    for (auto& writer : writers) EXPECT_EQ(writer->Finish(40000), 0);

    const std::string text = log.Read();
    ExpectWriterLog(text, {"P", "Q", "R", "S"}, kLines,
                    {"dbgout_writer.exe", "dbgout_writer.exe", "dbgout_writer.exe",
                     kLibraryTestProgram});
    // The writers really did overlap: some writer's lines are not all in one run.
    std::vector<LogRecord> records;
    std::string error;
    ASSERT_TRUE(ParseLog(text, records, error));
    int switches = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        if (records[i].line.processId != records[i - 1].line.processId) ++switches;
    }
    EXPECT_GT(switches, 3) << "the writers ran one after another";
}

// A writer elsewhere that holds the file's mutex and hangs costs one wait,
// not one per line; once the mutex is free again, writes wait for it again.
TEST(DbgOutConcurrency, HungWriterOfTheFileCostsOneWait) {
    TempLog log("hung");
    char full[MAX_PATH * 2];
    const DWORD length = ::GetFullPathNameA(log.path().c_str(), sizeof(full), full, nullptr);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, sizeof(full));
    const std::string lockName = xodbgout::FileLockName(std::string(full, length));
    EnvironmentScope env({{"XODBGOUT_FILE", log.path()}, {"XODBGOUT_DEBUGGER", "0"}});
    const auto elapsedMs = [](ULONGLONG since) { return ::GetTickCount64() - since; };
    std::vector<std::string> expected{ProgramRecord(kLibraryTestProgram)};
    const auto write = [&](const DbgOutLibrary& library, int index) {
        library.Trace(0x00100002, "%s\n", WriterLineText("H", index).c_str());
        expected.push_back("DATA NET: " + WriterLineText("H", index));
    };
    {
        DbgOutLibrary library(ShippedLibraryPath());
        ASSERT_EQ(library.Open(), 1);
        int index = 0;
        {
            xotest::NamedMutexHolder hung(lockName.c_str());
            ULONGLONG start = ::GetTickCount64();
            write(library, index++);
            const ULONGLONG firstMs = elapsedMs(start);
            EXPECT_GE(firstMs, 1500u) << "the first write did not wait for the mutex";
            EXPECT_LT(firstMs, 10000u);
            start = ::GetTickCount64();
            for (int i = 0; i < 20; ++i) write(library, index++);
            EXPECT_LT(elapsedMs(start), 1000u) << "every write waited for the hung writer";
        }
        // Free again: one write takes it, and the next hung writer is waited for.
        write(library, index++);
        {
            xotest::NamedMutexHolder hung(lockName.c_str());
            const ULONGLONG start = ::GetTickCount64();
            write(library, index++);
            EXPECT_GE(elapsedMs(start), 1500u) << "the wait did not come back";
        }
        library.Close();
    }
    // Written whole and in order, with or without the mutex.
    std::vector<LogRecord> records;
    std::string error;
    ASSERT_TRUE(ParseLog(log.Read(), records, error)) << error;
    EXPECT_EQ(LabelsAndTexts(records), expected);
}

}  // namespace
