// Where the simulator's reports go: standard error, or the file that --log
// names. Each report is one whole line, written at once, so that its lines
// never mix with another program's output on the same terminal or file.
#pragma once

#include <string>

namespace devsim {

// Sends every later report to the end of the file at `path` (made when
// missing). On failure writes `error` and returns false.
bool OpenReportFile(const std::string& path, std::string& error);

// One report line, printf-style; the line end is added when missing.
// Safe from any thread.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace devsim
