/*
 * Fetches include files from the host over the record channel and serves them from memory. Opening
 * sends the name, reads the reply and keeps its payload in a static table; reads and seeks then
 * only move a position in it, until closing frees it. Messages leave by the same channel, with no
 * reply read.
 */
#define _GNU_SOURCE
#include "compilerio.h"
#include "hostchannel.h"
#include "protocol.h"

#include <stdlib.h>
#include <string.h>

enum
{
    maxIncludes = 64
};

typedef struct
{
    int handle;
    /* NULL marks a free slot; otherwise the slot owns this payload, which begins with the
       four-byte handle. */
    char* data;
    size_t size;
    size_t position;
} includeFile;

static includeFile includes[maxIncludes];

static includeFile* findInclude (int handle)
{
    for (int i = 0; i < maxIncludes; ++i)
        if (includes[i].data != NULL && includes[i].handle == handle)
            return &includes[i];
    return NULL;
}

int includeOpen (const char* name)
{
    if (name == NULL)
        return -1;
    sendRecord (tfRecordInclude, name, strlen (name) + 1, NULL, 0);
    uint32_t kind = 0, length = 0;
    char* payload = readRecord (&kind, &length);
    int32_t handle = -1;
    if (kind == tfRecordFile && length >= sizeof handle)
        memcpy (&handle, payload, sizeof handle);
    /* Still -1 when the reply is of another kind or too short for a handle. */
    if (handle < 0)
    {
        free (payload);
        return -1;
    }
    for (int i = 0; i < maxIncludes; ++i)
        if (includes[i].data == NULL)
        {
            includes[i].handle = handle;
            includes[i].data = payload;
            includes[i].size = length;
            includes[i].position = sizeof handle;
            return handle;
        }
    free (payload);
    return -1;
}

int includeRead (int handle, void* buffer, int count)
{
    includeFile* f = findInclude (handle);
    if (f == NULL || count < 0)
        return -1;
    size_t n = f->size - f->position;
    if (n > (size_t) count)
        n = (size_t) count;
    memcpy (buffer, f->data + f->position, n);
    f->position += n;
    return (int) n;
}

void includeClose (int handle)
{
    includeFile* f = findInclude (handle);
    if (f == NULL)
        return;
    free (f->data);
    f->data = NULL;
}

int includeSeek (int handle, int position)
{
    includeFile* f = findInclude (handle);
    if (f == NULL)
        return -1;
    /* Positions exclude the handle: with size 104, 100 is accepted as the end, where reads return
       0, and 101 is refused. */
    if (position < 0 || (size_t) position > f->size - sizeof (int32_t))
        return 0;
    f->position = (size_t) position + sizeof (int32_t);
    return 1;
}

void onMessage (void* opaque, const char* text)
{
    (void) opaque;
    sendRecord (tfRecordMessage, text, strlen (text), NULL, 0);
}
