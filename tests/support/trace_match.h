// Trace lines that name a socket ("Sock[123]") compared against expected
// lines written with "Sock[{sock}]": every named socket must be the same one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recorder.h"

namespace xotest {

// The lines with each "Sock[<number>]" written as "Sock[{sock}]". Adds a
// test failure when two lines name different sockets, or an open socket
// (not -1) is wanted and -1 is named.
std::vector<TraceLine> WithSocketPlaceholder(const std::vector<TraceLine>& lines);

// The bytes a dump carried, as a string.
std::string DumpBytes(const xorec::Call& dump);

}  // namespace xotest
