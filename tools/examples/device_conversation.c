/* A device conversation: connect to a device, send a line, read the answer,
 * close. Against an echo device the answer is the line itself.
 *   device_conversation <device-ip> <port> <text>
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xodvnt.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: device_conversation <device-ip> <port> <text>\n");
        return 2;
    }
    const char* address = argv[1];
    const int32_t port = atoi(argv[2]);
    const char* text = argv[3];
    const int32_t length = (int32_t)strlen(text);

    ClientHandle client = NULL;
    if (XoDvNet_New(&client) != 1) {
        fprintf(stderr, "XoDvNet_New failed\n");
        return 1;
    }
    /* 1024: the size of the channel's receive buffer. */
    if (XoDvNet_OpenDevice(client, port, address, 1024) != 1) {
        printf("cannot connect to %s:%d\n", address, (int)port);
        XoDvNet_Delete(client);
        return 1;
    }
    int rc = 1;
    if (XoDvNet_WriteDevice(client, text, length) == length) {
        char answer[256];
        int32_t have = 0;
        /* Each read waits at most 50 ms and returns 0 when nothing came:
         * give the device about two seconds in all. */
        const int32_t room = (int32_t)sizeof(answer) - 1;
        const int32_t wanted = length < room ? length : room;
        for (int idle = 0; have < wanted && idle < 40;) {
            const int32_t got = XoDvNet_ReadDevice(client, answer + have, wanted - have);
            if (got < 0) break; /* an error, or the device closed the connection */
            if (got == 0) ++idle;
            have += got;
        }
        answer[have] = '\0';
        printf("sent %d bytes, read back %d: %s\n", (int)length, (int)have, answer);
        rc = have == wanted ? 0 : 1;
    } else {
        printf("the device did not take %d bytes\n", (int)length);
    }
    XoDvNet_CloseDevice(client);
    XoDvNet_Delete(client);
    return rc;
}
