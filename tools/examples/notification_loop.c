/* A notification loop: open the UDP server, register one device by its
 * address and one by the node name in its status messages, print what
 * each sends, then delete both and close the server.
 *   notification_loop <port> <device-ip> <node-name> <count>
 * Ends after <count> datagrams or ten seconds.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "xodvnt.h"

static void Show(const UdpPeer* peer, uint16_t port, const char* data, int32_t size) {
    printf("from %s:%u", peer->ip, (unsigned)port);
    if (peer->type == XODVNT_PEER_BY_NODE) printf(" (node %s)", peer->node);
    printf(", %d bytes: ", (int)size);
    for (int32_t i = 0; i < size; ++i) {
        const unsigned char c = (unsigned char)data[i];
        putchar(c >= 0x20 && c < 0x7F ? c : '.');
    }
    putchar('\n');
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: notification_loop <port> <device-ip> <node-name> <count>\n");
        return 2;
    }
    uint16_t port = (uint16_t)atoi(argv[1]);
    const int wanted = atoi(argv[4]);

    /* The record is 56 packed bytes; unused text stays zero. */
    UdpPeer peers[2];
    memset(peers, 0, sizeof(peers));
    peers[0].type = XODVNT_PEER_BY_ADDRESS;
    strncpy(peers[0].ip, argv[2], sizeof(peers[0].ip) - 1);
    peers[1].type = XODVNT_PEER_BY_NODE;
    strncpy(peers[1].node, argv[3], sizeof(peers[1].node) - 1);

    ClientHandle client = NULL;
    if (XoDvNet_New(&client) != 1) {
        fprintf(stderr, "XoDvNet_New failed\n");
        return 1;
    }
    /* On return `port` holds the port in use (0 lets the system choose). */
    if (XoDvNet_OpenUdpServer(client, &port) != 1) {
        printf("cannot open the UDP server\n");
        XoDvNet_Delete(client);
        return 1;
    }
    printf("listening on port %u\n", (unsigned)port);
    /* Peers go in after the open: a successful open empties the table. */
    XoDvNet_AddIpAddressUdpServer(client, &peers[0]);
    XoDvNet_AddIpAddressUdpServer(client, &peers[1]);

    /* Each read takes in at most one datagram and hands out one of the asked
     * peer's; asking each peer in turn serves them all. */
    int received = 0;
    const time_t deadline = time(NULL) + 10;
    while (received < wanted && time(NULL) < deadline) {
        for (int i = 0; i < 2 && received < wanted; ++i) {
            char data[512];
            uint16_t from = 0;
            const int32_t got = XoDvNet_ReadUdpServer(client, data, sizeof(data), &peers[i], &from);
            if (got > 0) {
                Show(&peers[i], from, data, got);
                ++received;
            }
        }
    }

    /* The server closes only once its peer table is empty. */
    XoDvNet_DeleteIpAddressUdpServer(client, &peers[0]);
    XoDvNet_DeleteIpAddressUdpServer(client, &peers[1]);
    XoDvNet_CloseUdpServer(client);
    XoDvNet_Delete(client);
    printf("%d datagrams; closed\n", received);
    return received == wanted ? 0 : 1;
}
