// What the library knows of each v3 agent, once per process: its engine ID,
// the keys localised to it (password to key costs milliseconds: never per
// request), and its boots and time as last authenticated. Keyed by agent
// address, port, user and auth protocol; shared by every context.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "usm_crypto.h"

namespace dezazura {

struct EngineState {
    std::vector<uint8_t> engineId;
    Secret authKey;  // localised
    Secret privKey;  // localised, cut to the AES key
    bool timed = false;  // boots and time from an authenticated message
    int32_t boots = 0;
    int32_t time = 0;       // the agent's engine time at `syncedAt`
    ULONGLONG syncedAt = 0;  // GetTickCount64
    // The agent's engine time now, as far as we know it.
    int32_t TimeNow() const;
};

bool FindEngine(const std::string& key, EngineState& out);
void KeepEngine(const std::string& key, const EngineState& state);
void ForgetEngine(const std::string& key);
// Only the clock of a kept engine (timed, boots, time, syncedAt), in
// place: nothing is allocated or copied. Nothing when it is not kept.
void KeepClock(const std::string& key, const EngineState& state);

}  // namespace dezazura
