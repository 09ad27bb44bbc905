// trace: reads a log that XoDbgOut.dll wrote and summarises it, and draws it
// as a timeline page with --html.
#pragma once

#include "host_command.h"

namespace xohost {

extern const HostCommand kTraceCommand;

}  // namespace xohost
