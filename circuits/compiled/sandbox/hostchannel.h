/* The helper's end of the channel socket (file descriptor TF_CIRCUITHOST_CHANNEL_FD): records of a kind and a
 * length, then the bytes. The helper exits when the host went away or sent a record too long. */
#pragma once

#include <stddef.h>
#include <stdint.h>

/* One record: its kind, then the bytes of a and of b. */
int sendRecord (uint32_t kind, const void* a, size_t na, const void* b, size_t nb);

/* The next record's payload (zero-ended for convenience, to be freed), its kind and length. */
char* readRecord (uint32_t* kind, uint32_t* length);
