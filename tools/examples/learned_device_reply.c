/* A datagram written to a learned device and its answer read back: register
 * a device by the node name of its status messages, wait until one of them
 * tells its address, send it a datagram from the server's socket, and read
 * its answer through the same registration.
 *   learned_device_reply <port> <node-name> <text> [seconds]
 * Gives up after <seconds> (ten unless given).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "xodvnt.h"

/* Reads from `peer` until a datagram comes or the deadline passes; returns
 * its size, or 0. */
static int32_t ReadNext(ClientHandle client, UdpPeer* peer, char* data, int32_t size,
                        uint16_t* from, time_t deadline) {
    while (time(NULL) < deadline) {
        const int32_t got = XoDvNet_ReadUdpServer(client, data, size, peer, from);
        if (got > 0) return got;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: learned_device_reply <port> <node-name> <text> [seconds]\n");
        return 2;
    }
    uint16_t port = (uint16_t)atoi(argv[1]);
    const char* text = argv[3];

    UdpPeer peer;
    memset(&peer, 0, sizeof(peer));
    peer.type = XODVNT_PEER_BY_NODE;
    strncpy(peer.node, argv[2], sizeof(peer.node) - 1);

    ClientHandle client = NULL;
    if (XoDvNet_New(&client) != XODVNT_OK) {
        fprintf(stderr, "XoDvNet_New failed\n");
        return 1;
    }
    if (XoDvNet_OpenUdpServer(client, &port) != XODVNT_OK) {
        printf("cannot open the UDP server\n");
        XoDvNet_Delete(client);
        return 1;
    }
    XoDvNet_AddIpAddressUdpServer(client, &peer);

    int rc = 1;
    char data[512];
    uint16_t from = 0;
    const time_t deadline = time(NULL) + (argc == 5 ? atoi(argv[4]) : 10);
    /* The first datagram from the node is its status message: the read writes
     * the address it came from into peer.ip. */
    if (ReadNext(client, &peer, data, sizeof(data), &from, deadline) > 0) {
        printf("learned %s at %s:%u\n", peer.node, peer.ip, (unsigned)from);
        const int32_t length = (int32_t)strlen(text);
        if (XoDvNet_WriteUdpServer(client, text, length, peer.ip, from) == length) {
            /* Status messages keep coming: skip them, the answer is the rest. */
            int32_t got;
            while ((got = ReadNext(client, &peer, data, sizeof(data), &from, deadline)) > 0 &&
                   data[0] == 1) {
            }
            if (got > 0) {
                printf("answer from %s:%u: %.*s\n", peer.ip, (unsigned)from, (int)got, data);
                rc = 0;
            } else {
                printf("no answer from %s\n", peer.ip);
            }
        } else {
            printf("the datagram to %s:%u was not sent\n", peer.ip, (unsigned)from);
        }
    } else {
        printf("no status message from %s\n", peer.node);
    }
    /* The server closes only once its peer table is empty. */
    XoDvNet_DeleteIpAddressUdpServer(client, &peer);
    XoDvNet_CloseUdpServer(client);
    XoDvNet_Delete(client);
    return rc;
}
