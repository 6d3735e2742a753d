/* tubeforge-circuithost: compiles and runs one circuit program, away from the host's address space.
 *
 * The host starts it with the channel socket as file descriptor 3, the shared memory as 4, /dev/null as 0-2, an
 * empty environment and three arguments: the compiler library's path, the host's process id and the processor
 * seconds compiling may take. It
 * - drops what it can before it reads the program: no new privileges, not dumpable, no core files, no file writes
 *   (file size 0), no new processes, a bounded address space, a bounded processor time for compiling;
 * - loads the compiler library, then allows itself only what compiling needs (a system call filter: no execve, no
 *   sockets, no process creation, files opened for reading only);
 * - compiles the program with the library, asking the host for include files and passing the compiler's messages;
 * - sends the result, closes every file descriptor but the channel, and locks itself down for good: the filter from
 *   then on allows waiting on and waking the shared memory, the clock, memory for the program's allocations (never
 *   executable) and exit. Anything else kills the process.
 * Then it serves the host's commands through the shared memory until the host ends it or goes away. */

#define _GNU_SOURCE
#include "compilerio.h"
#include "helperfilter.h"
#include "hostchannel.h"
#include "protocol.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <math.h>
#include <signal.h>
#include <stddef.h>
#include <alloca.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum
{
    addressSpaceLimit = 512 << 20,   /* bytes */
    stackLimit = 2 << 20,            /* the program's stack, touched in advance: running out of it is quick */
    stackTouched = (2 << 20) - (256 << 10),
    compileSeconds = 10,             /* processor time for loading and compiling */
    realTimeMicroseconds = 1000000,  /* real-time processor time without a blocking call: then SIGXCPU, */
    realTimeHardMicroseconds = 2000000, /* and then SIGKILL (a block of the longest at the lowest rate lasts 0.5 s) */
    codeAreaSize = 64 << 20,         /* where the program's code and data go: the one memory that may be made
                                        executable (a program needs no more than a few megabytes of it) */
    spinMicroseconds = 20,           /* how long the helper spins for the next command before it sleeps */
    feedMicroseconds = 20,           /* how long it waits for more of a streaming block's input before it sleeps */
    earlyMicroseconds = 500,         /* the most it spins either side of the moment a block is due */
    leastMarginMicroseconds = 25     /* the least it spins either side of it, however steady the blocks come */
};

static const int channel = TF_CIRCUITHOST_CHANNEL_FD;
static tfCircuitHostShared* shared;
static pid_t parent;
static uintptr_t codeArea; /* the code area's start: set aside before the filter, handed to the compiler library */

/* ---- what a program may call ------------------------------------------------------------------------------------ */
static double hostSin (double x)
{
    return sin (x);
}
static double hostCos (double x)
{
    return cos (x);
}
static void hostLogline (const char* text)
{
    (void) text;
}
static void hostLogAnything (void)
{
}

/* ---- the compiler library --------------------------------------------------------------------------------------- */
typedef int (*openCallback) (const char*);
typedef int (*readCallback) (int, void*, int);
typedef void (*closeCallback) (int);
typedef int (*seekCallback) (int, int);
typedef void (*errorCallback) (void*, const char*);

static struct
{
    void* (*create) (openCallback, readCallback, closeCallback, seekCallback);
    void (*setErrorFunc) (void*, void*, errorCallback);
    int (*setOutputType) (void*, int);
    void (*defineSymbol) (void*, const char*, const char*);
    int (*compileString) (void*, const char*);
    int (*addSymbol) (void*, const char*, const void*);
    int (*relocate) (void*);
    void* (*getSymbol) (void*, const char*);
    void (*destroy) (void*);
    int (*codeArea) (void*, size_t); /* where the library puts the program's code (tccshim_code_area) */
} tcc;

static int loadLibrary (const char* path)
{
    void* library = dlopen (path, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL)
        return -1;
#define RESOLVE(field, name)                                                                                           \
    if ((*(void**) &tcc.field = dlsym (library, name)) == NULL)                                                        \
        return -1;
    RESOLVE (create, "tcc_new")
    RESOLVE (setErrorFunc, "tcc_set_error_func")
    RESOLVE (setOutputType, "tcc_set_output_type")
    RESOLVE (defineSymbol, "tcc_define_symbol")
    RESOLVE (compileString, "tcc_compile_string")
    RESOLVE (addSymbol, "tcc_add_symbol")
    RESOLVE (relocate, "tcc_relocate")
    RESOLVE (getSymbol, "tcc_get_symbol")
    RESOLVE (destroy, "tcc_delete")
#undef RESOLVE
    *(void**) &tcc.codeArea = dlsym (library, "tccshim_code_area");
    return 0;
}

/* Sets the code area aside (before the filter: the filter names its address) and tells the library; without one
 * no memory may be made executable. */
static void setCodeAreaAside (int (*tell) (void*, size_t))
{
    void* area = mmap (NULL, codeAreaSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        return;
    if (tell != NULL && tell (area, codeAreaSize) != 0)
    {
        munmap (area, codeAreaSize);
        return;
    }
    codeArea = (uintptr_t) area;
}

/* ---- the command loop ------------------------------------------------------------------------------------------- */
static long futex (uint32_t* word, int operation, uint32_t value, const struct timespec* timeout)
{
    return syscall (SYS_futex, word, operation, value, timeout, NULL, 0);
}

static double now (void)
{
    struct timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/* Spins until the host asks something new or the clock passes `until`; the request, or `served`. */
static uint32_t spinUntil (uint32_t served, double until)
{
    for (unsigned spins = 0;; ++spins)
    {
        const uint32_t r = __atomic_load_n (&shared->request, __ATOMIC_ACQUIRE);
        if (r != served || ((spins & 255) == 255 && now() > until))
            return r;
        __builtin_ia32_pause();
    }
}

/* Sleeps until the host asks something new (it wakes the helper) or `seconds` pass; the request, or `served`. */
static uint32_t sleepFor (uint32_t served, double seconds)
{
    __atomic_store_n (&shared->helperSleeping, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n (&shared->request, __ATOMIC_SEQ_CST) == served && seconds > 0.0)
    {
        struct timespec timeout;
        timeout.tv_sec = (time_t) seconds;
        timeout.tv_nsec = (long) ((seconds - (double) timeout.tv_sec) * 1e9);
        futex (&shared->request, FUTEX_WAIT, served, &timeout);
    }
    __atomic_store_n (&shared->helperSleeping, 0, __ATOMIC_SEQ_CST);
    return __atomic_load_n (&shared->request, __ATOMIC_ACQUIRE);
}

/* When the next block is due: blocks come at the host's pace, so the helper sleeps through most of the gap and
 * spins around the moment the next one is expected, which spares the block a wake-up through the scheduler. The
 * window it spins in follows how far blocks actually land from where they were expected (a steady host: a narrow
 * window and little processor time; a jittery one: a wider window), between leastMargin and a quarter period. */
static double lastBlockAt, blockPeriod, blockJitter, wakeLate;

static void blockArrived (double at)
{
    const double gap = at - lastBlockAt;
    if (lastBlockAt > 0.0 && gap > 0.0 && gap < 0.1)
    {
        if (blockPeriod > 0.0)
        {
            const double miss = fabs (gap - blockPeriod);
            /* rises at once, settles slowly: one late block widens the window for many */
            blockJitter = miss > blockJitter ? miss : 0.95 * blockJitter + 0.05 * miss;
            blockPeriod = 0.8 * blockPeriod + 0.2 * gap;
        }
        else
            blockPeriod = gap;
    }
    lastBlockAt = at;
}

/* How long either side of the moment the next block is due the helper spins. */
static double spinMargin (void)
{
    double margin = 2.0 * blockJitter + leastMarginMicroseconds * 1e-6;
    if (margin > earlyMicroseconds * 1e-6)
        margin = earlyMicroseconds * 1e-6;
    return margin < blockPeriod / 4 ? margin : blockPeriod / 4;
}

/* Waits until the host asks something new; exits when the host is gone. `blockServed`: the last command was a
 * block that ended the host's block: when blocks come far apart (a live host), the next one is a period away and
 * spinning right away would be wasted; when they come close together (an offline render), it follows at once. */
static uint32_t nextRequest (uint32_t served, int blockServed)
{
    uint32_t r = served;
    if (! blockServed || blockPeriod < 8 * spinMicroseconds * 1e-6)
        r = spinUntil (served, now() + spinMicroseconds * 1e-6);
    if (r != served)
        return r;
    if (blockPeriod > 0.0)
    {
        const double due = lastBlockAt + blockPeriod;
        const double margin = spinMargin();
        /* A timed sleep ends late on a busy machine: wake as much earlier as sleeps have lately ended late. */
        const double wakeAt = due - (margin + wakeLate < blockPeriod / 4 ? margin + wakeLate : blockPeriod / 4);
        const double t = now();
        if (t < wakeAt)
        {
            if ((r = sleepFor (served, wakeAt - t)) != served)
                return r;
            double late = now() - wakeAt;
            late = late < 0.0 ? 0.0 : late > earlyMicroseconds * 1e-6 ? earlyMicroseconds * 1e-6 : late;
            wakeLate = late > wakeLate ? late : 0.95 * wakeLate + 0.05 * late;
        }
        if ((r = spinUntil (served, due + margin)) != served)
            return r;
    }
    for (;;)
    {
        if ((r = sleepFor (served, 1.0)) != served)
            return r;
        if (getppid() != parent)
            _exit (0);
    }
}

static float inputPair[2], outputPair[2];

/* Waits until the host has written more of the block's input than `seen` says or sealed it; the new `fed`. While
 * the input keeps coming the helper follows it; when the host stops feeding for a while (it works on something
 * else), the helper sleeps until the host seals the block, which wakes it. */
static uint32_t moreInput (uint32_t seen)
{
    double until = 0.0;
    for (unsigned spins = 1;; ++spins)
    {
        const uint32_t f = __atomic_load_n (&shared->fed, __ATOMIC_ACQUIRE);
        if (f != seen)
            return f;
        if ((spins & 255) == 0)
        {
            const double t = now();
            if (until == 0.0)
                until = t + feedMicroseconds * 1e-6;
            else if (t > until)
                break;
        }
        __builtin_ia32_pause();
    }
    for (;;)
    {
        __atomic_store_n (&shared->helperStarved, 1, __ATOMIC_SEQ_CST);
        uint32_t f = __atomic_load_n (&shared->fed, __ATOMIC_SEQ_CST);
        if (f == seen)
        {
            struct timespec timeout = { 1, 0 };
            futex (&shared->fed, FUTEX_WAIT, seen, &timeout);
            f = __atomic_load_n (&shared->fed, __ATOMIC_ACQUIRE);
        }
        __atomic_store_n (&shared->helperStarved, 0, __ATOMIC_RELAXED);
        if (f != seen)
            return f;
        if (getppid() != parent)
            _exit (0);
    }
}

/* Runs the program over the block's input as the host writes it, until the host seals the block. */
static void streamBlock (void (*process) (void))
{
    uint32_t fed = __atomic_load_n (&shared->fed, __ATOMIC_ACQUIRE);
    int i = 0;
    for (;;)
    {
        uint32_t count = fed & TF_CIRCUITHOST_FED_COUNT;
        if (count > TF_CIRCUITHOST_MAX_BLOCK)
            count = TF_CIRCUITHOST_MAX_BLOCK;
        /* the new pairs' lines come from the host's cache, the output's were last read there: fetch them all at
         * once rather than one at a time as the program reaches them */
        for (int line = i - i % 8; line < (int) count; line += 8)
        {
            __builtin_prefetch (shared->input[line], 0);
            __asm__ volatile ("prefetchw %0" : : "m" (shared->output[line][0]));
        }
        for (; i < (int) count; ++i)
        {
            inputPair[0] = shared->input[i][0];
            inputPair[1] = shared->input[i][1];
            process();
            /* one load per float as the program stored them: a wider load that spans both stores cannot take
             * them from the store queue and waits until they reach the cache */
            shared->output[i][0] = *(volatile float*) &outputPair[0];
            shared->output[i][1] = *(volatile float*) &outputPair[1];
        }
        if (fed & TF_CIRCUITHOST_FED_SEALED)
            return;
        fed = moreInput (fed);
    }
}

typedef struct
{
    void (*processMono) (void);
    void (*processStereo) (void);
    void (*hookUpInport) (int, float*);
    void (*hookUpOutport) (int, float*);
    int (*getParameterDouble) (const char*, double*);
    int (*getParameterInt) (const char*, int*);
    void (*setParameterDouble) (const char*, double*);
    void (*setParameterInt) (const char*, int*);
    void (*start) (double*);
    void (*initProgram) (void);
    void (*wrapupProgram) (void);
} entryPoints;

static void serve (void* state, const entryPoints* e)
{
    uint32_t served = 0; /* the host may have asked already: requests count from 1 */
    int blockServed = 0;
    for (;;)
    {
        const uint32_t request = nextRequest (served, blockServed);
        blockServed = 0;
        char name[TF_CIRCUITHOST_MAX_NAME];
        memcpy (name, shared->name, sizeof name);
        name[sizeof name - 1] = 0;
        switch (shared->command)
        {
            case tfCommandInit:
                if (e->initProgram != NULL)
                    e->initProgram();
                break;
            case tfCommandHook:
                e->hookUpInport (0, inputPair);
                e->hookUpOutport (0, outputPair);
                break;
            case tfCommandProcessMono:
            case tfCommandProcessStereo:
            {
                blockArrived (now());
                streamBlock (shared->command == tfCommandProcessMono ? e->processMono : e->processStereo);
                /* a full block may be one stretch of a longer host block: the next stretch follows at once */
                blockServed = (__atomic_load_n (&shared->fed, __ATOMIC_RELAXED) & TF_CIRCUITHOST_FED_COUNT)
                              < TF_CIRCUITHOST_MAX_BLOCK;
                break;
            }
            case tfCommandSetDouble:
            {
                double value = shared->number;
                e->setParameterDouble (name, &value);
                break;
            }
            case tfCommandSetInt:
            {
                int value = shared->integer;
                e->setParameterInt (name, &value);
                break;
            }
            case tfCommandGetDouble:
            {
                double value = 0.0;
                shared->result = e->getParameterDouble (name, &value);
                shared->number = value;
                break;
            }
            case tfCommandGetInt:
            {
                int value = 0;
                shared->result = e->getParameterInt (name, &value);
                shared->integer = value;
                break;
            }
            case tfCommandStart:
            {
                double rate = shared->number;
                e->start (&rate);
                break;
            }
            case tfCommandWrapup:
                if (e->wrapupProgram != NULL)
                    e->wrapupProgram();
                break;
            case tfCommandReadInt:
            {
                const int* global = (const int*) tcc.getSymbol (state, name);
                shared->result = global != NULL ? 0 : 1;
                shared->integer = global != NULL ? *global : 0;
                break;
            }
            default:
                break;
        }
        served = request;
        __atomic_store_n (&shared->done, request, __ATOMIC_SEQ_CST);
        if (__atomic_load_n (&shared->hostWaiting, __ATOMIC_SEQ_CST))
            futex (&shared->done, FUTEX_WAKE, 1, NULL);
    }
}

/* Brings the stack's pages in now, so that a program that runs out of stack meets the limit at once rather than
 * after thousands of page faults. */
static __attribute__ ((noinline)) void touchStack (void)
{
    volatile char* area = alloca (stackTouched);
    for (size_t i = 0; i < stackTouched; i += 4096)
        area[i] = 0;
}

/* ---- main ------------------------------------------------------------------------------------------------------- */
static size_t boundedLength (const char* text)
{
    return text != NULL ? strnlen (text, TF_CIRCUITHOST_MAX_LIST - 1) : 0;
}

/* "--check-filter WHAT": the helper installs its filters (both for `final...` cases, the compile filter alone
 * otherwise) and tries one thing; it exits with 0 when the thing was let through, and dies by SIGSYS when it was
 * refused. Tests use it to show what the filters refuse. */
static int checkFilter (const char* what)
{
    const int final = strncmp (what, "final-", 6) == 0;
    setCodeAreaAside (NULL);
    installFilter (1, 1, codeArea, codeAreaSize);
    if (final)
        installFilter (0, 0, codeArea, codeAreaSize);
    uint32_t word = 0;
    struct rlimit r = { 16, 16 };
    if (strcmp (what, "open") == 0)
        return open ("/etc/hostname", O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 3;
    if (strcmp (what, "map-executable") == 0 || strcmp (what, "final-map-executable") == 0)
        return mmap (NULL, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED ? 0 : 3;
    if (strcmp (what, "protect-executable-in-area") == 0 || strcmp (what, "protect-executable-elsewhere") == 0)
    {
        void* at = strcmp (what, "protect-executable-in-area") == 0 ? (void*) codeArea : NULL;
        void* page = mmap (at, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | (at ? MAP_FIXED : 0), -1, 0);
        return page != MAP_FAILED && mprotect (page, 4096, PROT_READ | PROT_EXEC) == 0 ? 0 : 3;
    }
    if (strcmp (what, "protect-writable-executable-in-area") == 0)
    {
        void* page = mmap ((void*) codeArea, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        return page != MAP_FAILED && mprotect (page, 4096, PROT_READ | PROT_WRITE | PROT_EXEC) == 0 ? 0 : 3;
    }
    if (strcmp (what, "protect-executable-past-area") == 0)
        return mprotect ((void*) codeArea, (size_t) codeAreaSize + 4096, PROT_READ | PROT_EXEC) == 0 ? 0 : 3;
    if (strcmp (what, "map") == 0)
        return mmap (NULL, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED ? 0 : 3;
    if (strcmp (what, "limit-itself") == 0)
        return syscall (SYS_prlimit64, 0, RLIMIT_NOFILE, &r, NULL) == 0 ? 0 : 3;
    if (strcmp (what, "limit-parent") == 0)
        return syscall (SYS_prlimit64, getppid(), RLIMIT_NOFILE, NULL, &r) == 0 ? 0 : 3;
    if (strcmp (what, "final-futex-wake") == 0)
        return syscall (SYS_futex, &word, FUTEX_WAKE, 1, NULL, NULL, 0) >= 0 ? 0 : 3;
    if (strcmp (what, "final-futex-requeue") == 0)
        return syscall (SYS_futex, &word, FUTEX_CMP_REQUEUE, 1, (void*) 1, &word, 0) >= 0 ? 0 : 3;
    return 2;
}

int main (int argc, char** argv)
{
    if (argc == 3 && strcmp (argv[1], "--check-filter") == 0)
        return checkFilter (argv[2]);
    if (argc != 4)
        return 2;
    /* the processor time compiling may take: the host's share of the load's budget, at most compileSeconds */
    long compileLimit = strtol (argv[3], NULL, 10);
    if (compileLimit < 1 || compileLimit > compileSeconds)
        compileLimit = compileSeconds;
    /* The helper dies with its host: asked before anything else, then checked, since a host that died before the
     * request was made sends no signal (the helper has been handed to another parent by then). */
    if (prctl (PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        return 4;
    parent = getppid();
    if ((long) parent != strtol (argv[2], NULL, 10))
        _exit (0);
    if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl (PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return 4;
    /* Sleeps end when asked, not up to 50 microseconds later: the helper wakes just before a block is due. */
    prctl (PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    setLimit (RLIMIT_CORE, 0, 0);
    setLimit (RLIMIT_FSIZE, 0, 0);
    setLimit (RLIMIT_NPROC, 0, 0);
    setLimit (RLIMIT_NOFILE, 16, 16);
    setLimit (RLIMIT_AS, addressSpaceLimit, addressSpaceLimit);
    setLimit (RLIMIT_STACK, stackLimit, stackLimit);
    setLimit (RLIMIT_CPU, (rlim_t) compileLimit, RLIM_INFINITY);

    shared = mmap (NULL, sizeof (tfCircuitHostShared), PROT_READ | PROT_WRITE, MAP_SHARED, TF_CIRCUITHOST_MEMORY_FD, 0);
    if (shared == MAP_FAILED)
        return 6;
    close (TF_CIRCUITHOST_MEMORY_FD);

    const int loaded = loadLibrary (argv[1]);
    if (loaded == 0)
        setCodeAreaAside (tcc.codeArea);
    installFilter (1, 1, codeArea, codeAreaSize);

    uint32_t kind = 0, length = 0;
    char* request = readRecord (&kind, &length);
    if (kind != tfRecordCompile || length < 8)
        return 7;
    const char* at = request;
    const char* end = request + length;
    const char* macros[2 * 16];
    const char* symbols[32];
    uint32_t macroCount = 0, symbolCount = 0;
    memcpy (&macroCount, at, 4);
    at += 4;
    if (macroCount > 16)
        return 7;
    for (uint32_t i = 0; i < 2 * macroCount; ++i)
    {
        const char* zero = memchr (at, 0, (size_t) (end - at));
        if (zero == NULL)
            return 7;
        macros[i] = at;
        at = zero + 1;
    }
    if (end - at < 4)
        return 7;
    memcpy (&symbolCount, at, 4);
    at += 4;
    if (symbolCount > 32)
        return 7;
    for (uint32_t i = 0; i < symbolCount; ++i)
    {
        const char* zero = memchr (at, 0, (size_t) (end - at));
        if (zero == NULL)
            return 7;
        symbols[i] = at;
        at = zero + 1;
    }
    const char* source = at;

    if (loaded != 0)
    {
        const uint32_t result = tfResultLibrary;
        sendRecord (tfRecordResult, &result, sizeof result, NULL, 0);
        return 0;
    }

    void* state = tcc.create (&includeOpen, &includeRead, &includeClose, &includeSeek);
    if (state == NULL)
        return 8;
    tcc.setErrorFunc (state, NULL, &onMessage);
    tcc.setOutputType (state, 0);
    for (uint32_t i = 0; i < macroCount; ++i)
        tcc.defineSymbol (state, macros[2 * i], macros[2 * i + 1]);
    int failed = tcc.compileString (state, source) != 0;
    if (! failed)
    {
        tcc.addSymbol (state, "strcmp", (const void*) &strcmp);
        tcc.addSymbol (state, "malloc", (const void*) &malloc);
        tcc.addSymbol (state, "free", (const void*) &free);
        tcc.addSymbol (state, "sin", (const void*) &hostSin);
        tcc.addSymbol (state, "cos", (const void*) &hostCos);
        tcc.addSymbol (state, "logline", (const void*) &hostLogline);
        tcc.addSymbol (state, "logline1", (const void*) &hostLogAnything);
        tcc.addSymbol (state, "loglinef32", (const void*) &hostLogAnything);
        tcc.addSymbol (state, "loglinef64", (const void*) &hostLogAnything);
        failed = tcc.relocate (state) != 0;
        if (failed)
            onMessage (NULL, "<program>:0: error: the program could not be linked (it may need more memory than a "
                             "circuit program may have)");
    }

    /* The result: which symbols exist, and the two parameter lists. */
    uint32_t result = failed ? tfResultFailed : tfResultCompiled;
    unsigned char found[32] = { 0 };
    const char* doubles = NULL;
    const char* ints = NULL;
    if (! failed)
    {
        for (uint32_t i = 0; i < symbolCount; ++i)
            found[i] = tcc.getSymbol (state, symbols[i]) != NULL;
        doubles = tcc.getSymbol (state, "g_pcAllDoubleParameters");
        ints = tcc.getSymbol (state, "g_pcAllIntParameters");
    }
    const size_t doubleLength = boundedLength (doubles), intLength = boundedLength (ints);
    const size_t total = sizeof result + symbolCount + doubleLength + 1 + intLength + 1;
    char* reply = malloc (total);
    if (reply == NULL)
        return 8;
    char* p = reply;
    memcpy (p, &result, sizeof result);
    p += sizeof result;
    memcpy (p, found, symbolCount);
    p += symbolCount;
    if (doubleLength > 0)
        memcpy (p, doubles, doubleLength);
    p += doubleLength;
    *p++ = 0;
    if (intLength > 0)
        memcpy (p, ints, intLength);
    p += intLength;
    *p++ = 0;
    sendRecord (tfRecordResult, reply, total, NULL, 0);
    free (reply);
    free (request);
    if (failed)
        return 0;

    entryPoints e;
#define ENTRY(field, name) *(void**) &e.field = tcc.getSymbol (state, name)
    ENTRY (processMono, "processMono");
    ENTRY (processStereo, "processStereo");
    ENTRY (hookUpInport, "hookUpInport");
    ENTRY (hookUpOutport, "hookUpOutport");
    ENTRY (getParameterDouble, "getParameterDouble");
    ENTRY (getParameterInt, "getParameterInt");
    ENTRY (setParameterDouble, "setParameterDouble");
    ENTRY (setParameterInt, "setParameterInt");
    ENTRY (start, "start");
    ENTRY (initProgram, "initProgram");
    ENTRY (wrapupProgram, "wrapupProgram");
#undef ENTRY
    if (e.processMono == NULL || e.processStereo == NULL || e.hookUpInport == NULL || e.hookUpOutport == NULL
        || e.getParameterDouble == NULL || e.getParameterInt == NULL || e.setParameterDouble == NULL
        || e.setParameterInt == NULL || e.start == NULL)
        return 0; /* disabled: nothing of it ever runs */

    /* Compiled: processor time is the host's to watch from here on (deadlines); nothing but the channel stays open;
     * the program's own code runs only under the final filter. */
    setLimit (RLIMIT_CPU, RLIM_INFINITY, RLIM_INFINITY);
    /* With the audio thread's real-time priority the program may not keep a processor for itself: every blocking
     * wait between blocks starts the count again. */
    setLimit (RLIMIT_RTTIME, realTimeMicroseconds, realTimeHardMicroseconds);
    syscall (SYS_close_range, 0u, (unsigned) channel - 1u, 0u);
    syscall (SYS_close_range, (unsigned) channel + 1u, ~0u, 0u);
    touchStack();
    installFilter (0, 0, codeArea, codeAreaSize);
    serve (state, &e);
    return 0;
}
