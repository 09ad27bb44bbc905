/* A host built as an MSVC project builds one: clang in MSVC mode, no C
 * runtime, linked by lld-link against the release's lib/XODVNT.lib and a
 * kernel32.lib alone.
 *   msvc_host imports                  each __imp_ pointer against
 *                                      GetProcAddress of its plain name
 *   msvc_host <device-ip> <port> <text>  a device conversation, as
 *                                      examples/device_conversation.c has it
 * Exit code 0 when everything matched or the text came back whole. */
#include "xodvnt.h"

typedef void* Handle;
__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void* data, unsigned long length,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) Handle __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(Handle module, const char* name);
__declspec(dllimport) char* __stdcall GetCommandLineA(void);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

#define STD_OUTPUT_HANDLE ((unsigned long)-11)

static unsigned long text_length(const char* text) {
    unsigned long n = 0;
    while (text[n]) ++n;
    return n;
}

static void put(const char* text) {
    unsigned long written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, text_length(text), &written, 0);
}

static void put_number(uintptr_t value, unsigned base) {
    char digits[24];
    int i = (int)sizeof(digits) - 1;
    digits[i] = '\0';
    do {
        digits[--i] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value);
    put(digits + i);
}

/* The command line's words after the program's, at most `room`; a word in
 * double quotes may hold spaces. */
static int split_arguments(char* line, char** words, int room) {
    int count = -1; /* the program's own word comes first */
    while (*line) {
        while (*line == ' ' || *line == '\t') ++line;
        if (!*line) break;
        char* start = line;
        if (*line == '"') {
            start = ++line;
            while (*line && *line != '"') ++line;
        } else {
            while (*line && *line != ' ' && *line != '\t') ++line;
        }
        if (*line) *line++ = '\0';
        if (count >= 0 && count < room) words[count] = start;
        ++count;
    }
    return count < 0 ? 0 : count;
}

/* Every import symbol of lib/XODVNT.lib (import_table.c, written from the
 * library's own symbol list): the name GetProcAddress takes, and the
 * import table slot that lld-link bound the __imp_ symbol to. */
struct ImportEntry {
    const char* name;
    void* const* slot;
};
extern const struct ImportEntry xo_imports[];
extern const int xo_import_count;

static int check_imports(void) {
    Handle library = GetModuleHandleA("XODVNT.dll");
    if (!library) {
        put("XODVNT.dll is not loaded\n");
        return 1;
    }
    int mismatches = 0;
    for (int i = 0; i < xo_import_count; ++i) {
        void* imported = *xo_imports[i].slot;
        void* exported = GetProcAddress(library, xo_imports[i].name);
        put(xo_imports[i].name);
        if (exported && exported == imported) {
            put(": the import is the export\n");
        } else {
            put(": the import is 0x");
            put_number((uintptr_t)imported, 16);
            put(", GetProcAddress gives 0x");
            put_number((uintptr_t)exported, 16);
            put("\n");
            ++mismatches;
        }
    }
    return mismatches ? 1 : 0;
}

static int converse(const char* address, const char* port_text, const char* text) {
    int32_t port = 0;
    for (const char* p = port_text; *p >= '0' && *p <= '9'; ++p) port = port * 10 + (*p - '0');
    const int32_t length = (int32_t)text_length(text);
    ClientHandle client = 0;
    if (XoDvNet_New(&client) != XODVNT_OK) {
        put("XoDvNet_New failed\n");
        return 1;
    }
    if (XoDvNet_OpenDevice(client, port, address, 1024) != XODVNT_OK) {
        put("cannot connect\n");
        XoDvNet_Delete(client);
        return 1;
    }
    int rc = 1;
    if (XoDvNet_WriteDevice(client, text, length) == length) {
        char answer[256];
        int32_t have = 0;
        const int32_t wanted = length < 255 ? length : 255;
        /* Each read waits at most 50 ms: about two seconds in all. */
        for (int idle = 0; have < wanted && idle < 40;) {
            const int32_t got = XoDvNet_ReadDevice(client, answer + have, wanted - have);
            if (got < 0) break;
            if (got == 0) ++idle;
            have += got;
        }
        answer[have] = '\0';
        put("sent ");
        put_number((uintptr_t)length, 10);
        put(" bytes, read back ");
        put_number((uintptr_t)have, 10);
        put(": ");
        put(answer);
        put("\n");
        rc = have == wanted ? 0 : 1;
    } else {
        put("the device did not take the text\n");
    }
    XoDvNet_CloseDevice(client);
    XoDvNet_Delete(client);
    return rc;
}

void start(void) {
    char* words[3];
    const int count = split_arguments(GetCommandLineA(), words, 3);
    int rc = 2;
    if (count == 1 && words[0][0] == 'i') {
        rc = check_imports();
    } else if (count == 3) {
        rc = converse(words[0], words[1], words[2]);
    } else {
        put("usage: msvc_host imports | msvc_host <device-ip> <port> <text>\n");
    }
    ExitProcess((unsigned int)rc);
}
