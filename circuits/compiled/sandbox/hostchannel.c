#define _GNU_SOURCE
#include "hostchannel.h"
#include "protocol.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

enum
{
    maxRecord = 16 << 20
};

static const int channel = TF_CIRCUITHOST_CHANNEL_FD;

/* Writes (`writing`) or reads exactly `length` bytes on the channel; 0, or -1 when the host went away. */
static int transfer (int writing, void* data, size_t length)
{
    char* p = (char*) data;
    while (length > 0)
    {
        const ssize_t n = writing ? write (channel, p, length) : read (channel, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        p += n;
        length -= (size_t) n;
    }
    return 0;
}

static int writeAll (const void* data, size_t length)
{
    return transfer (1, (void*) data, length);
}

static int readAll (void* data, size_t length)
{
    return transfer (0, data, length);
}

int sendRecord (uint32_t kind, const void* a, size_t na, const void* b, size_t nb)
{
    const uint32_t head[2] = { kind, (uint32_t) (na + nb) };
    if (writeAll (head, sizeof head) != 0 || (na > 0 && writeAll (a, na) != 0) || (nb > 0 && writeAll (b, nb) != 0))
        _exit (3);
    return 0;
}

/* The next record's payload (zero-ended for convenience), or exits when the host went away. */
char* readRecord (uint32_t* kind, uint32_t* length)
{
    uint32_t head[2];
    if (readAll (head, sizeof head) != 0 || head[1] > maxRecord)
        _exit (3);
    char* payload = malloc ((size_t) head[1] + 1);
    if (payload == NULL || readAll (payload, head[1]) != 0)
        _exit (3);
    payload[head[1]] = 0;
    *kind = head[0];
    *length = head[1];
    return payload;
}
