// Request-ids for the requests a context sends.
#pragma once

#include <cstdint>

namespace dezazura {

// A request-id nobody on the path can guess, in 1..2^31-1.
int32_t NewRequestId();

}  // namespace dezazura
