/* A host's plug-in DLL that links XODVNT.dll through an import library and
 * has no DllMain of its own: its entry point must stay the runtime's, never
 * XODVNT's, so loading it leaves XODVNT's process-wide state alone. */
#include "xodvnt.h"

/* The import this plug-in binds: the handle is not looked at. */
__declspec(dllexport) int32_t PluginLocalHost(char* buffer, int32_t size) {
    return XoDvNet_GetLocalHost(NULL, buffer, size);
}
