// trace LOG [--html FILE]: the summary of a log that XoDbgOut.dll wrote (per
// process, thread and socket) on standard output; with --html, the same log
// drawn as a timeline in one self-contained page. Reading the log needs no
// device and no client object.
#include <windows.h>

#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "interrupt.h"
#include "system_message.h"
#include "trace_chrome_events.h"
#include "trace_command.h"
#include "trace_log_reader.h"
#include "trace_page_file.h"
#include "trace_summary.h"
#include "trace_timeline_page.h"
#include "unique_resource.h"

namespace xohost {
namespace {

// Shared by UsageError and the command table.
constexpr const char kUsage[] = "<log> [--html FILE] [--chrome-trace FILE]";
constexpr const char kOverLog[] = "the page would overwrite the log";
constexpr const char kEventsOverLog[] = "the Chrome trace would overwrite the log";

// Returns 2, never 0, which ReadArguments and RunTrace rely on to tell a refusal from success.
int UsageError(const std::string& what) {
    std::fprintf(stderr, "xodvnt-host trace: %s\nusage: xodvnt-host trace %s\n", what.c_str(),
                 kUsage);
    return 2;
}

// Makes a path absolute without needing the file to exist. When the call fails or the result does
// not fit, the path is returned as given.
std::string FullPath(const std::string& path) {
    char full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameA(path.c_str(), sizeof(full), full, nullptr);
    return length > 0 && length < sizeof(full) ? std::string(full, length) : path;
}

// How far the log has been read, on standard error when that is a console,
// rewritten in place about once a second; nothing on a file or a pipe.
class Progress {
public:
    // The clock starts now, so a log read in under a second shows no progress at all.
    explicit Progress(HANDLE log) {
        DWORD mode = 0;
        console_ = ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
        LARGE_INTEGER size{};
        if (::GetFileSizeEx(log, &size)) size_ = static_cast<unsigned long long>(size.QuadPart);
        last_ = ::GetTickCount();
    }
    void Update(unsigned long long bytes, std::size_t messages) {
        // The unsigned difference stays right when the tick count wraps to 0 after about 49.7
        // days.
        if (!console_ || ::GetTickCount() - last_ < 1000) return;
        last_ = ::GetTickCount();
        // The shift by 20 gives whole MiB, rounded down: 5,500,000 bytes show as 5. The carriage
        // return goes back to the line's start, so each text overwrites the last.
        std::fprintf(stderr, "\rread %llu of %llu MiB, %zu messages ", bytes >> 20, size_ >> 20,
                     messages);
        shown_ = true;
    }
    // Blanks the line so that later output does not mix with it; on early returns too, as this is
    // a destructor.
    ~Progress() {
        if (shown_) std::fprintf(stderr, "\r%60s\r", "");
    }

private:
    bool console_ = false;
    bool shown_ = false;
    unsigned long long size_ = 0;
    DWORD last_ = 0;
};

// Empty can stand for "not asked for" because ReadArguments refuses an empty file name.
struct TraceArguments {
    std::string log;
    std::string page;    // empty: no page
    std::string events;  // --chrome-trace; empty: none
};

// Compares spellings only, ignoring case. Two names for one file, such as a hard link, pass here
// and are left to IsSameFile.
bool SamePath(const std::string& a, const std::string& b) {
    return ::lstrcmpiA(FullPath(a).c_str(), FullPath(b).c_str()) == 0;
}

// Reads `args` into `out`: 0 when they make sense, else the exit code of a
// usage error, already reported.
int ReadArguments(const std::vector<std::string>& args, TraceArguments& out) {
    bool withPage = false;
    // An option takes the next word whatever it looks like, so a file name may start with '-'. For
    // a.log --html p.html, index 0 is the log, index 1 takes index 2 as the page, and the loop
    // ends.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--html") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError("--html needs a file");
            if (withPage) return UsageError("--html is given twice");
            withPage = true;
            out.page = args[++i];
        } else if (args[i] == "--chrome-trace") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return UsageError("--chrome-trace needs a file");
            }
            if (!out.events.empty()) return UsageError("--chrome-trace is given twice");
            // A lone "-" is not an option; it is taken as the log's name.
            out.events = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return UsageError("unknown option " + args[i]);
        } else if (out.log.empty() && !args[i].empty()) {
            out.log = args[i];
        } else {
            return UsageError(args[i].empty() ? "the log's name is empty"
                                              : "one log at a time, not also " + args[i]);
        }
    }
    if (out.log.empty()) return UsageError("no log named");
    // Told before the log is opened; any other spelling of the log is found
    // by the file's identity once it is open.
    if (withPage && SamePath(out.log, out.page)) return UsageError(kOverLog);
    if (!out.events.empty() && SamePath(out.log, out.events)) return UsageError(kEventsOverLog);
    // Each output is moved into place by its own Commit, so the second would replace the first.
    if (withPage && !out.events.empty() && SamePath(out.page, out.events)) {
        return UsageError("the page and the Chrome trace are one file");
    }
    return 0;
}

// Opens the log, prepares the outputs, streams every record to the summary and the writers in one
// pass, and commits the outputs only after the whole log was read.
int TraceLog(const TraceArguments& named) {
    const std::string& logPath = named.log;
    const std::string& pagePath = named.page;
    const bool withPage = !pagePath.empty();

    // All sharing is allowed, so a log that another process still has open for writing can be
    // read.
    xodvnt::UniqueFileHandle log(::CreateFileA(
        logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) {
        std::fprintf(stderr, "xodvnt-host trace: cannot open %s (%s)\n",
                     logPath.c_str(), SystemErrorText(::GetLastError()).c_str());
        return 1;
    }
    std::optional<ReplacingFile> page;
    std::optional<ReplacingFile> events;
    const bool withEvents = !named.events.empty();
    // Checked on the open handle and before anything is created, so a refusal leaves no new file
    // behind.
    if (withPage && IsSameFile(log.get(), pagePath)) return UsageError(kOverLog);
    if (withEvents && IsSameFile(log.get(), named.events)) return UsageError(kEventsOverLog);
    // Both outputs are created before the log is read, so a path that cannot be written is
    // reported at once and not after a long read.
    for (const auto& output : {std::make_pair(&page, &pagePath), std::make_pair(&events, &named.events)}) {
        if (output.second->empty()) continue;
        output.first->emplace(*output.second);
        if (!(*output.first)->Create()) {
            std::fprintf(stderr, "xodvnt-host trace: cannot write %s (%s)\n",
                         output.second->c_str(), SystemErrorText((*output.first)->error()).c_str());
            return 1;
        }
    }

    DWORD readError = 0;
    unsigned long long bytesRead = 0;
    // Returning 0 means end of log to the reader, whether it is the real end, an interrupt or an
    // error. The checks after the loop tell these apart.
    TraceLogReader reader([&](char* buffer, std::size_t size) -> std::size_t {
        DWORD got = 0;
        // An interrupt ends the log here; main then says so and exits 130.
        if (Interrupted()) return 0;
        if (!::ReadFile(log.get(), buffer, DWORD(size), &got, nullptr)) {
            readError = ::GetLastError();
            return 0;
        }
        bytesRead += got;
        return got;
    });
    Progress progress(log.get());
    TraceSummary summary;
    // Built even when no page is wanted. Its sink dereferences `page`, which is then empty, so
    // each call on `timeline` must stay behind withPage; the same holds for `chrome` and
    // withEvents.
    TimelinePage timeline(
        [&page](const std::string& piece) { page->Write(piece.data(), piece.size()); });
    if (withPage) timeline.Begin(FullPath(logPath));
    ChromeTraceWriter chrome(
        [&events](const std::string& piece) { events->Write(piece.data(), piece.size()); });
    if (withEvents) chrome.Begin();
    TraceRecord record;
    // The one record is reused for each message, so memory does not grow with it.
    while (reader.Next(record)) {
        summary.Add(record);
        if (withPage) timeline.Add(record);
        if (withEvents) chrome.Add(record);
        progress.Update(bytesRead, reader.counts().messages);
    }
    if (Interrupted()) return 1;  // the page is dropped, an older one kept
    // Tested before anything is printed: a log read only in part gives no summary and no page.
    if (readError != 0) {
        std::fprintf(stderr, "xodvnt-host trace: reading %s failed (%s)\n",
                     logPath.c_str(), SystemErrorText(readError).c_str());
        return 1;
    }
    // Written before the outputs are committed, so the summary is there even if a page then fails.
    // fwrite takes the length, so a '%' in the log's text is not read as a format.
    summary.Write(logPath, reader.counts(), [](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), stdout);
    });
    if (withPage) {
        timeline.End(reader.counts());
        // The log's handle is passed for a last check against the target; ERROR_ALREADY_EXISTS is
        // taken to mean that the target is the log.
        if (!page->Commit(log.get())) {
            if (page->error() == ERROR_ALREADY_EXISTS) return UsageError(kOverLog);
            std::fprintf(stderr, "xodvnt-host trace: writing %s failed (%s)\n",
                         pagePath.c_str(), SystemErrorText(page->error()).c_str());
            return 1;
        }
        std::printf("timeline page: %s\n", FullPath(pagePath).c_str());
    }
    // Comes after the page: a page that fails to commit ends the command before this, while a
    // failure here leaves the finished page in place.
    if (withEvents) {
        chrome.End();
        if (!events->Commit(log.get())) {
            if (events->error() == ERROR_ALREADY_EXISTS) return UsageError(kEventsOverLog);
            std::fprintf(stderr, "xodvnt-host trace: writing %s failed (%s)\n",
                         named.events.c_str(), SystemErrorText(events->error()).c_str());
            return 1;
        }
        std::printf("Chrome trace: %s\n", FullPath(named.events).c_str());
    }
    return 0;
}

int RunTrace(HostSession&, const std::vector<std::string>& args) {
    TraceArguments named;
    // 0 lets the command go on; any other value is the exit code.
    if (const int refused = ReadArguments(args, named)) return refused;
    // What the command keeps is bounded, but the system may still refuse
    // memory: that is a failure like any other, never an exit code of its own.
    try {
        // bad_alloc derives from std::exception, so its handler has to come first to give its own
        // message.
        return TraceLog(named);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "xodvnt-host trace: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "xodvnt-host trace: %s\n", e.what());
    }
    return 1;
}

}  // namespace

// The session parameter of RunTrace is unnamed because a log is read without any client.
const HostCommand kTraceCommand = {"trace", kUsage,
                                   "summarise a log of XoDbgOut.dll; --html draws its timeline",
                                   RunTrace,
                                   "  <log>                a log that XoDbgOut.dll wrote (XODBGOUT_FILE or --trace-file)\n"
                                   "  --html FILE          also write the log as a timeline page, one self-contained\n"
                                   "                       file (a lane per thread on a time axis, the errors first,\n"
                                   "                       filters and search); never the log\n"
                                   "  --chrome-trace FILE  also write the log in the Trace Event Format (JSON) for\n"
                                   "                       Chromium's trace viewer and Perfetto; never the log\n"};

}  // namespace xohost
