// The configuration as the process environment gives it at this moment.
#pragma once

#include "output_config.h"

namespace xodbgout {

// Reads the XODBGOUT_* variables through GetEnvironmentVariableA, so that a
// host's SetEnvironmentVariableA before loading XODVNT.dll is seen.
OutputConfig ReadEnvironmentConfig();

}  // namespace xodbgout
