/* A password check: reads the password from the first line of standard
 * input (so that it shows in no process list), asks the device whether it
 * is right, and prints "verified" or the code.
 *   password_check <device-ip[:port]>  <password-file
 */
#include <stdio.h>
#include <string.h>

#include "xodvnt.h"

/* Clears the password; volatile keeps the compiler from dropping it. */
static void Forget(char* text, size_t size) {
    volatile char* p = text;
    while (size-- > 0) *p++ = 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr,
                "usage: password_check <device-ip[:port]> (the password on standard input)\n");
        return 2;
    }
    char password[258]; /* up to 255 characters, the line end and the NUL */
    if (fgets(password, sizeof(password), stdin) == NULL) {
        fprintf(stderr, "no password on standard input\n");
        return 2;
    }
    password[strcspn(password, "\r\n")] = '\0';

    ClientHandle client = NULL;
    if (XoDvNet_New(&client) != 1) {
        Forget(password, sizeof(password));
        fprintf(stderr, "XoDvNet_New failed\n");
        return 1;
    }
    const int32_t result = XoDvNet_SnmpVerifyPassword(client, argv[1], password);
    Forget(password, sizeof(password));
    XoDvNet_Delete(client);

    /* 0: accepted; any other value is a code from xodvnt.h (10: refused). */
    if (result == 0) {
        printf("verified\n");
        return 0;
    }
    printf("not verified: %d\n", (int)result);
    return 1;
}
