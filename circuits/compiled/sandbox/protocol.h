/* What the host and the circuit host process (tubeforge-circuithost) exchange. Shared by the C helper and the C++
 * host.
 *
 * Compiling goes over the channel socket (file descriptor 3 of the helper) as length-prefixed records: the host sends
 * one compile request; the helper asks for include files and passes the compiler's messages while it compiles, then
 * sends one result. From then on everything crosses through the shared memory (file descriptor 4, mapped before the
 * helper locks itself down): the host writes a command, bumps `request` and wakes the helper; the helper runs it,
 * sets `done` to the request it served and wakes the host when it waits. The helper never reads the channel again.
 *
 * A block of samples streams: the host may post the block's command before its input is complete and then publish,
 * through `fed`, how many input pairs it has written so far; the helper runs the program over them as they come and
 * finishes the block when `fed` carries TF_CIRCUITHOST_FED_SEALED (the count is final).
 *
 * The helper runs untrusted code: the host trusts nothing it finds in the shared memory but the samples and values
 * it asked for, and those only as numbers. */
#ifndef TUBEFORGE_CIRCUITHOST_PROTOCOL_H
#define TUBEFORGE_CIRCUITHOST_PROTOCOL_H

#include <stdint.h>

#define TF_CIRCUITHOST_CHANNEL_FD 3
#define TF_CIRCUITHOST_MEMORY_FD 4
#define TF_CIRCUITHOST_MAX_BLOCK 4096
#define TF_CIRCUITHOST_MAX_NAME 256
#define TF_CIRCUITHOST_MAX_LIST 65536

/* Records on the channel: a 4-byte kind, a 4-byte length, then the payload. */
enum
{
    tfRecordCompile = 1,  /* host: u32 macro count, then each macro's name and text (each zero-ended), u32 symbol
                              count, then symbol names (each zero-ended), then the source text (the rest) */
    tfRecordInclude = 2,  /* helper: the name asked for (zero-ended) */
    tfRecordFile = 3,     /* host: i32 handle (-1: none), then the file's bytes */
    tfRecordMessage = 4,  /* helper: one compiler message (text) */
    tfRecordResult = 5,   /* helper: u32 result (below), one byte per symbol (1: found), then the double list and the
                              int list (each zero-ended) */
};

enum
{
    tfResultCompiled = 0,  /* compiled and linked */
    tfResultFailed = 1,    /* the compiler refused the program (its messages went before) */
    tfResultLibrary = 2    /* the compiler library could not be loaded or lacks a function */
};

/* Commands through the shared memory. */
enum
{
    tfCommandInit = 1,             /* runs initProgram when the program has one */
    tfCommandHook = 2,             /* hooks the program's ports to the helper's pairs */
    tfCommandProcessMono = 3,      /* the fed samples through processMono */
    tfCommandProcessStereo = 4,    /* the fed samples through processStereo */
    tfCommandSetDouble = 5,        /* name, number */
    tfCommandSetInt = 6,           /* name, integer */
    tfCommandGetDouble = 7,        /* name -> result, number */
    tfCommandGetInt = 8,           /* name -> result, integer */
    tfCommandStart = 9,            /* number: the sample rate */
    tfCommandWrapup = 10,          /* runs wrapupProgram when the program has one */
    tfCommandReadInt = 11          /* name -> result (0: found), integer: an int global of the program */
};

/* `fed`: the input pairs of the block written so far, with TF_CIRCUITHOST_FED_SEALED once the block is complete. */
#define TF_CIRCUITHOST_FED_SEALED 0x80000000u
#define TF_CIRCUITHOST_FED_COUNT 0x7fffffffu

/* The words each side polls sit on cache lines of their own, apart from what the other side writes meanwhile. */
#define TF_CIRCUITHOST_LINE __attribute__ ((aligned (64)))

typedef struct
{
    /* the host's: written by the host only */
    TF_CIRCUITHOST_LINE uint32_t request; /* bumped by the host for every command; the helper waits on it */
    uint32_t fed;                         /* input pairs of a streaming block written so far */
    uint32_t hostWaiting;                 /* the host sleeps on `done` */
    /* the helper's: written by the helper only */
    TF_CIRCUITHOST_LINE uint32_t done;    /* the last request the helper finished; the host waits on it */
    uint32_t helperSleeping;              /* the helper sleeps on `request` */
    uint32_t helperStarved;               /* the helper sleeps on `fed` until the block is sealed */
    /* a command's arguments and results (never touched while a block streams) */
    TF_CIRCUITHOST_LINE uint32_t command;
    int32_t result;
    int32_t integer;
    double number;
    char name[TF_CIRCUITHOST_MAX_NAME];
    TF_CIRCUITHOST_LINE float input[TF_CIRCUITHOST_MAX_BLOCK][2];
    TF_CIRCUITHOST_LINE float output[TF_CIRCUITHOST_MAX_BLOCK][2];
} tfCircuitHostShared;

#endif
