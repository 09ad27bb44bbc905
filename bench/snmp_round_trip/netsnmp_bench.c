/*
 * The library a user would pick instead: net-snmp's own C library (Debian's
 * libsnmp-dev) in a native program, making the same SNMPv2c set of one
 * OCTET STRING against the same peers as snmp_round_trip_bench (the fast
 * responder, then snmpd), one synchronous request and response at a time,
 * with the same retries (2) and first wait (200 ms). A set that goes
 * unanswered is counted and reported, never a failure.
 *   netsnmp_bench [--smoke]
 *   peers: XO_BENCH_FAST_RESPONDER=<ip>:<port>, XO_BENCH_SNMPD=<ip>:<port>
 *   community: XO_BENCH_COMMUNITY
 */
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_micros(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int compare(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double at(const double* sorted, int n, double p) {
    int rank = (int)(p * n);
    return sorted[rank < n ? rank : n - 1];
}

/* One set through the session; 1 when the agent accepted it. */
static int set_once(netsnmp_session* session) {
    static const oid contact[] = {1, 3, 6, 1, 2, 1, 1, 4, 0};
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_SET);
    snmp_add_var(pdu, contact, sizeof(contact) / sizeof(contact[0]), 's', "bench-contact");
    netsnmp_pdu* response = NULL;
    const int status = snmp_synch_response(session, pdu, &response);
    const int done = status == STAT_SUCCESS && response != NULL && response->errstat == SNMP_ERR_NOERROR;
    if (response != NULL) snmp_free_pdu(response);
    return done;
}

/* The row of one peer, after a first set within a generous wait. */
static void measure(const char* label, const char* agent, const char* community, int count) {
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.peername = (char*)agent;
    settings.version = SNMP_VERSION_2c;
    settings.community = (u_char*)community;
    settings.community_len = strlen(community);
    settings.retries = 2;
    settings.timeout = 200000;
    netsnmp_session* session = snmp_open(&settings);
    if (session == NULL) {
        printf("netsnmp_bench: cannot open a session to the %s at %s; its row is left out\n", label, agent);
        return;
    }
    int up = 0;
    for (const double until = now_micros() + 30e6; !up && now_micros() < until;) up = set_once(session);
    if (!up) {
        printf("netsnmp_bench: the %s at %s answered no set within 30 s; its row is left out\n", label, agent);
        snmp_close(session);
        return;
    }
    const int warm = count / 10 + 1;
    double* micros = malloc(sizeof(double) * (size_t)count);
    int timed = 0, unanswered = 0;
    for (int i = 0; i < count + warm; ++i) {
        const double start = now_micros();
        const int done = set_once(session);
        if (i < warm) continue;
        if (done) {
            micros[timed++] = now_micros() - start;
        } else {
            ++unanswered;
        }
    }
    snmp_close(session);
    if (unanswered > 0) {
        printf("netsnmp_bench: %s: %d of %d sets went unanswered (not timed)\n", label, unanswered, count);
    }
    if (timed > 0) {
        qsort(micros, (size_t)timed, sizeof(double), compare);
        const double median = at(micros, timed, 0.5);
        const double spread = (at(micros, timed, 0.9) - at(micros, timed, 0.1)) / median * 100.0;
        printf("BENCH\tsnmp set round trip, net-snmp C library (native), %s\tops/s\t%.1f\t-\t-\t%.3g\n", label,
               1e6 / median, spread);
    }
    free(micros);
}

int main(int argc, char** argv) {
    const int smoke = argc > 1 && strcmp(argv[1], "--smoke") == 0;
    const int count = smoke ? 30 : 2000;
    const char* fast = getenv("XO_BENCH_FAST_RESPONDER");
    const char* snmpd = getenv("XO_BENCH_SNMPD");
    const char* community = getenv("XO_BENCH_COMMUNITY");
    if (fast == NULL || snmpd == NULL || community == NULL) {
        fprintf(stderr, "netsnmp_bench: XO_BENCH_FAST_RESPONDER, XO_BENCH_SNMPD and XO_BENCH_COMMUNITY must be set\n");
        return 2;
    }
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    init_snmp("netsnmp_bench");
    measure("fast responder", fast, community, count);
    measure("snmpd", snmpd, community, count);
    return 0;
}
