// Loader entry: process attach opens the trace channel, then sets up the UDP
// server tables; detach undoes both in reverse. Always reports success.
#include <windows.h>

#include "trace/trace_channel.h"
#include "udp/udp_server.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            xodvnt::TraceOpen("DVNET");
            xodvnt::XoDviNetUdpInit();
            break;
        case DLL_PROCESS_DETACH:
            xodvnt::XoDviNetUdpTerm();
            xodvnt::TraceRelease();
            break;
        default:
            break;
    }
    return TRUE;
}
