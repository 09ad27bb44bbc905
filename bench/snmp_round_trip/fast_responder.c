/*
 * The benchmark's own SNMP agent: answers every SetRequest at once, on
 * loopback, with the request itself turned into its Response (same version,
 * community, request-id and variable bindings, error-status 0), so that the
 * SNMP rows measure the client and not the agent. Anything that is not a
 * SetRequest is dropped. Native, single-threaded; runs until it is killed.
 *   fast_responder <ipv4> <port>
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* The offset just past the length of the element at `at`, and its content
 * length in *length; 0 when the bytes are not a definite BER length. */
static size_t after_length(const unsigned char* bytes, size_t size, size_t at, size_t* length) {
    if (at + 2 > size) return 0;
    const unsigned char first = bytes[at + 1];
    if (first < 0x80) {
        *length = first;
        return at + 2;
    }
    const size_t count = first & 0x7F;
    if (count == 0 || count > 2 || at + 2 + count > size) return 0;
    *length = 0;
    for (size_t i = 0; i < count; ++i) *length = (*length << 8) | bytes[at + 2 + i];
    return at + 2 + count;
}

/* The offset of the PDU's tag: past the message header, the version and the
 * community; 0 when the datagram is not shaped as an SNMP message. */
static size_t pdu_offset(const unsigned char* bytes, size_t size) {
    size_t length = 0;
    if (size < 2 || bytes[0] != 0x30) return 0;
    size_t at = after_length(bytes, size, 0, &length);
    for (int element = 0; element < 2 && at != 0; ++element) { /* version, community */
        const size_t content = after_length(bytes, size, at, &length);
        at = content == 0 || content + length > size ? 0 : content + length;
    }
    return at < size ? at : 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: fast_responder <ipv4> <port>\n");
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in local;
    memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_port = htons((unsigned short)atoi(argv[2]));
    if (fd < 0 || inet_pton(AF_INET, argv[1], &local.sin_addr) != 1 ||
        bind(fd, (struct sockaddr*)&local, sizeof(local)) != 0) {
        perror("fast_responder: cannot bind");
        return 1;
    }
    unsigned char datagram[65536];
    for (;;) {
        struct sockaddr_in from;
        socklen_t from_length = sizeof(from);
        const ssize_t got = recvfrom(fd, datagram, sizeof(datagram), 0, (struct sockaddr*)&from, &from_length);
        if (got <= 0) continue;
        const size_t pdu = pdu_offset(datagram, (size_t)got);
        if (pdu == 0 || datagram[pdu] != 0xA3) continue;
        datagram[pdu] = 0xA2; /* SetRequest -> Response: the rest already says "no error" */
        sendto(fd, datagram, (size_t)got, 0, (struct sockaddr*)&from, from_length);
    }
}
