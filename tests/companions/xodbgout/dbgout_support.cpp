#include "dbgout_support.h"

#include "entry_points.h"
#include "host_library.h"

#include <cstdarg>
#include <cstdio>
#include <regex>
#include <stdexcept>

namespace dbgouttest {
namespace {

const char* const kVariables[] = {"XODBGOUT_FILE",   "XODBGOUT_STDERR",     "XODBGOUT_DEBUGGER",
                                  "XODBGOUT_LEVELS", "XODBGOUT_COMPONENTS", "XODBGOUT_DUMP_MAX",
                                  "XODBGOUT_OFF"};

}  // namespace

std::string ShippedLibraryPath() { return xotest::ProgramFolder() + "..\\bin\\XoDbgOut.dll"; }

DbgOutLibrary::DbgOutLibrary(const std::string& path) {
    module_.reset(::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module_) throw std::runtime_error("cannot load " + path);
    const xodvnt::EntryPoint entries[] = {
        {"DebugOpen", &open_},
        {"DebugClose", &close_},
        {"TraceWrite", &trace_},
        {"DumpWrite", &dump_},
        {"DebugSetting", &setting_},
    };
    if (const char* missing = xodvnt::ResolveEntryPoints(module_.get(), entries)) {
        throw std::runtime_error(std::string("missing entry point ") + missing);
    }
}

void DbgOutLibrary::Trace(uint32_t word, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    trace_("DVNET", word, format, args);
    va_end(args);
}

void DbgOutLibrary::TraceAs(const char* module, uint32_t word, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    trace_(module, word, format, args);
    va_end(args);
}

void DbgOutLibrary::Dump(const void* data, int32_t length, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    dump_("DVNET", data, length, format, args);
    va_end(args);
}

StandardErrorToFile::StandardErrorToFile(const std::string& path)
    : sink_(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)),
      saved_(::GetStdHandle(STD_ERROR_HANDLE)) {
    if (sink_) ::SetStdHandle(STD_ERROR_HANDLE, sink_.get());
}

void StandardErrorToFile::Stop() {
    if (!sink_) return;
    ::SetStdHandle(STD_ERROR_HANDLE, saved_);
    sink_.reset();
}

EnvironmentScope::EnvironmentScope(const std::vector<std::pair<const char*, std::string>>& values) {
    ClearAll();
    for (const auto& value : values) ::SetEnvironmentVariableA(value.first, value.second.c_str());
}

EnvironmentScope::~EnvironmentScope() { ClearAll(); }

void EnvironmentScope::ClearAll() {
    for (const char* name : kVariables) ::SetEnvironmentVariableA(name, nullptr);
}

TempLog::TempLog(const std::string& tag) {
    char folder[MAX_PATH];
    ::GetTempPathA(sizeof(folder), folder);
    static LONG serial = 0;
    path_ = std::string(folder) + "xodbgout-" + tag + "-" +
            std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(::InterlockedIncrement(&serial)) + ".log";
    ::DeleteFileA(path_.c_str());
}

TempLog::~TempLog() { ::DeleteFileA(path_.c_str()); }

bool TempLog::Exists() const {
    return ::GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string TempLog::Read() const {
    const xodvnt::UniqueFileHandle file(
        ::CreateFileA(path_.c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::string();
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

bool ParseLogLine(const std::string& line, LogLine& parsed) {
    static const std::regex kLine(
        R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3}) \[(\d+)/(\d+)\] (\S+) ([^:]+): (.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) return false;
    auto number = [&](int i) { return static_cast<WORD>(std::stoul(m[i].str())); };
    parsed.time = SYSTEMTIME{};
    parsed.time.wYear = number(1);
    parsed.time.wMonth = number(2);
    parsed.time.wDay = number(3);
    parsed.time.wHour = number(4);
    parsed.time.wMinute = number(5);
    parsed.time.wSecond = number(6);
    parsed.time.wMilliseconds = number(7);
    parsed.processId = std::stoul(m[8].str());
    parsed.threadId = std::stoul(m[9].str());
    parsed.module = m[10].str();
    parsed.label = m[11].str();
    parsed.text = m[12].str();
    return true;
}

bool ParseLog(const std::string& text, std::vector<LogRecord>& records, std::string& error) {
    records.clear();
    if (!text.empty() && text.back() != '\n') {
        error = "the log does not end with a line break";
        return false;
    }
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.compare(0, 2, "  ") == 0) {
            if (records.empty() || records.back().line.label != "DUMP") {
                error = "line " + std::to_string(number) + " is a row outside a dump: " + line;
                return false;
            }
            records.back().rows.push_back(line);
            continue;
        }
        LogRecord record;
        if (!ParseLogLine(line, record.line)) {
            error = "line " + std::to_string(number) + " is damaged: " + line;
            return false;
        }
        records.push_back(record);
    }
    return true;
}

std::vector<std::string> LabelsAndTexts(const std::vector<LogRecord>& records) {
    std::vector<std::string> out;
    for (const LogRecord& record : records)
        out.push_back(record.line.label + ": " + record.line.text);
    return out;
}

std::string ProgramRecord(const std::string& program) { return "NOTICE: program " + program; }

std::string WriterLineText(const std::string& tag, int index) {
    char head[64];
    std::snprintf(head, sizeof(head), "writer %s line %04d ", tag.c_str(), index);
    std::string text(head);
    // A long, varied payload, so that a line cut or overlaid by another
    // writer's bytes no longer matches.
    for (int i = 0; i < 180; ++i) text += char('a' + (index + i + tag[0]) % 26);
    return text;
}

std::string WriterDumpHeader(const std::string& tag, int index) {
    char head[64];
    std::snprintf(head, sizeof(head), "writer %s dump %04d", tag.c_str(), index);
    return head;
}

std::vector<unsigned char> WriterDumpBytes(const std::string& tag, int index) {
    std::vector<unsigned char> bytes(40);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(tag[0] + index * 7 + i);
    return bytes;
}

void WriteWriterLog(const DbgOutLibrary& library, const std::string& tag, int count) {
    for (int i = 0; i < count; ++i) {
        library.Trace(0x00100002u, "%s\n", WriterLineText(tag, i).c_str());
        if ((i + 1) % kWriterDumpEvery == 0) {
            const std::vector<unsigned char> bytes = WriterDumpBytes(tag, i);
            library.Dump(bytes.data(), static_cast<int32_t>(bytes.size()), "%s\n",
                         WriterDumpHeader(tag, i).c_str());
        }
    }
}

}  // namespace dbgouttest
