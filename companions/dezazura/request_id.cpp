#define _CRT_RAND_S
#include <stdlib.h>

#include <windows.h>

#include "request_id.h"

namespace dezazura {

int32_t NewRequestId() {
    unsigned int r = 0;
    if (rand_s(&r) != 0) r = unsigned(::GetTickCount()) * 2654435761u;
    const int32_t id = int32_t(r & 0x7FFFFFFFu);
    return id == 0 ? 1 : id;
}

}  // namespace dezazura
