/* The run-time C compiler library of the compiled circuits ("libtcc64.so"), built around Debian's static libtcc.
 *
 * It exports the nine compiler functions the program loads by name, with the program's interface:
 * - tcc_new takes four include-file callbacks (open, read, close, seek): every file a program includes is read
 *   through them (from the module's archive); the compiler itself names the files in its messages and keeps its own
 *   line markers and include depth limit;
 * - tcc_set_output_type accepts 0 (code in memory) only;
 * - tcc_relocate takes no memory argument: the code lives in memory the library owns, written while it is not
 *   executable, then made executable and read-only; the program's data never shares a page with its code;
 * - programs are compiled without the standard library and without system headers; only symbols added with
 *   tcc_add_symbol, a few routines the compiler's own code generation calls (memcpy, memmove, memset) and the
 *   compiler's helper routines (libtcc1.a, next to this library) resolve; nothing of the process is looked up;
 *   inline assembly is refused;
 * - calls are serialised by one lock.
 * What the static archive takes from the process (standard streams, environment, file access, dynamic loading,
 * page protection) is redirected to the definitions below by stockobjects.cmake. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define SHIM_EXPORT __attribute__ ((visibility ("default")))

typedef struct TCCState TCCState;
typedef void (*shim_error_func) (void* opaque, const char* message);
typedef int (*shim_open_func) (const char* name);
typedef int (*shim_read_func) (int handle, void* buffer, int count);
typedef void (*shim_close_func) (int handle);
typedef int (*shim_seek_func) (int handle, int position);

/* The stock functions, renamed. */
TCCState* tccstock_tcc_new (void);
void tccstock_tcc_delete (TCCState* s);
void tccstock_tcc_set_error_func (TCCState* s, void* opaque, shim_error_func f);
int tccstock_tcc_set_output_type (TCCState* s, int type);
void tccstock_tcc_define_symbol (TCCState* s, const char* name, const char* value);
int tccstock_tcc_compile_string (TCCState* s, const char* text);
int tccstock_tcc_add_symbol (TCCState* s, const char* name, const void* value);
int tccstock_tcc_relocate (TCCState* s, void* ptr);
void* tccstock_tcc_get_symbol (TCCState* s, const char* name);
void tcc_set_options (TCCState* s, const char* options);
int tcc_add_file (TCCState* s, const char* path);
void _tcc_error (const char* format, ...) __attribute__ ((noreturn));
void asm_instr (void);
void asm_global_instr (void);

/* What the archive takes from the process. */
FILE* tccshim_stdout;
FILE* tccshim_stderr;
static char* emptyEnvironment[1] = { NULL };
char** tccshim_environ = emptyEnvironment;

static int helperFile = -1;  /* the helper archive, opened when the library is loaded (before any filter) */

__attribute__ ((constructor)) static void initialiseStreams (void)
{
    tccshim_stdout = stderr;
    tccshim_stderr = stderr;
}

enum
{
    outputMemory = 1,             /* the stock code for "in memory" */
    includeHandleBase = 0x40000000, /* file descriptors at and above this are include handles */
    maxSections = 64,
    maxPaddingAttempts = 4
};

typedef struct
{
    char* name;
    char* value;
} define_record;

typedef struct
{
    char* name;
    const void* address;
} symbol_record;

struct shim_state
{
    shim_open_func openFile;
    shim_read_func readFile;
    shim_close_func closeFile;
    shim_seek_func seekFile;
    shim_error_func errorFunc;
    void* errorOpaque;
    int reportMessages; /* 0 while a copy is compiled again for the layout: its messages were reported already */
    int failed;

    define_record* defines;
    int defineCount;
    char** sources;
    int sourceCount;
    symbol_record* symbols;
    int symbolCount;

    TCCState* stock;
    void* code;
    size_t codeSize;
};
typedef struct shim_state shim_state;

static pthread_mutex_t shimLock = PTHREAD_MUTEX_INITIALIZER;
static shim_state* compiling;  /* the state whose include callbacks serve file access (under shimLock) */
static int helperOpenAllowed;   /* the helper archive is being added (under shimLock) */
static int assemblyAllowed;     /* the layout padding is being compiled (under shimLock) */
static char helperPath[PATH_MAX];

/* ---- section layout, learnt from the relocation step's copies ---------------------------------------------- */
typedef struct
{
    uintptr_t at;
    size_t length;
    int executable;
} section_record;

static struct
{
    int active;
    uintptr_t base;
    size_t size;
    int count;
    section_record sections[maxSections];
} layout;

static void recordSection (void* at, size_t length)
{
    const uintptr_t a = (uintptr_t) at;
    if (! layout.active || a < layout.base || a >= layout.base + layout.size || layout.count >= maxSections)
        return;
    layout.sections[layout.count].at = a;
    layout.sections[layout.count].length = length;
    layout.sections[layout.count].executable = 0;
    ++layout.count;
}

void* tccshim_section_copy (void* to, const void* from, size_t length)
{
    recordSection (to, length);
    return memcpy (to, from, length);
}

void* tccshim_section_zero (void* to, int value, size_t length)
{
    recordSection (to, length);
    return memset (to, value, length);
}

/* The relocation step asks to make each code section executable right after copying it: the section just recorded
 * is code. The protection itself is ours to set once relocation is complete. */
int tccshim_mprotect (void* at, size_t length, int protection)
{
    (void) at;
    (void) length;
    (void) protection;
    if (layout.active && layout.count > 0)
        layout.sections[layout.count - 1].executable = 1;
    return 0;
}

/* ---- file access: include files through the callbacks, the helper archive from disk ----------------------- */
int tccshim_open (const char* path, int flags, ...)
{
    if (helperOpenAllowed && strcmp (path, helperPath) == 0 && (flags & O_ACCMODE) == O_RDONLY)
    {
        /* A copy of the descriptor opened at load time, read from the start. */
        const int copy = helperFile >= 0 ? dup (helperFile) : -1;
        if (copy >= 0 && lseek (copy, 0, SEEK_SET) != 0)
        {
            close (copy);
            return -1;
        }
        if (copy < 0)
            errno = ENOENT;
        return copy;
    }
    if ((flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) || compiling == NULL || compiling->openFile == NULL)
    {
        errno = ENOENT;
        return -1;
    }
    const int handle = compiling->openFile (path);
    if (handle < 0 || handle >= INT_MAX - includeHandleBase)
    {
        errno = ENOENT;
        return -1;
    }
    return includeHandleBase + handle;
}

ssize_t tccshim_read (int fd, void* buffer, size_t count)
{
    if (fd < includeHandleBase)
        return read (fd, buffer, count);
    if (compiling == NULL || compiling->readFile == NULL)
        return -1;
    return compiling->readFile (fd - includeHandleBase, buffer, count > INT_MAX ? INT_MAX : (int) count);
}

int tccshim_close (int fd)
{
    if (fd < includeHandleBase)
        return close (fd);
    if (compiling != NULL && compiling->closeFile != NULL)
        compiling->closeFile (fd - includeHandleBase);
    return 0;
}

off_t tccshim_lseek (int fd, off_t position, int whence)
{
    if (fd < includeHandleBase)
        return lseek (fd, position, whence);
    if (whence != SEEK_SET || position < 0 || position > INT_MAX || compiling == NULL || compiling->seekFile == NULL)
        return -1;
    return compiling->seekFile (fd - includeHandleBase, (int) position) == 1 ? position : -1;
}

/* ---- nothing of the process is loaded or looked up ---------------------------------------------------------- */
void* tccshim_dlopen (const char* name, int mode)
{
    (void) name;
    (void) mode;
    return NULL;
}

void* tccshim_dlsym (void* handle, const char* name)
{
    (void) handle;
    (void) name;
    return NULL;
}

int tccshim_dlclose (void* handle)
{
    (void) handle;
    return 0;
}

/* ---- inline assembly is refused, except for the library's own layout padding ------------------------------ */
void tccshim_asm_instr (void)
{
    _tcc_error ("inline assembly is not available to circuit programs");
}

void tccshim_asm_global_instr (void)
{
    if (! assemblyAllowed)
        _tcc_error ("inline assembly is not available to circuit programs");
    asm_global_instr();
}

/* The helper routines call abort on an argument class they do not know; a program must not end the process. */
static void ignoredAbort (void)
{
}

/* ---- the state -------------------------------------------------------------------------------------------------- */
/* A message about an included file comes as "In file included from ..." lines before the message itself: the
 * receiver gets the last line, which names the file and line the message is about. */
static void forwardMessage (void* opaque, const char* message)
{
    shim_state* state = (shim_state*) opaque;
    if (! state->reportMessages || state->errorFunc == NULL)
        return;
    const char* last = strrchr (message, '\n');
    state->errorFunc (state->errorOpaque, last != NULL && last[1] != 0 ? last + 1 : message);
}

static void report (shim_state* state, const char* message)
{
    if (state->errorFunc != NULL)
        state->errorFunc (state->errorOpaque, message);
}

static char* copyText (const char* text)
{
    const size_t n = strlen (text) + 1;
    char* copy = malloc (n);
    if (copy != NULL)
        memcpy (copy, text, n);
    return copy;
}

static void findHelperArchive (void)
{
    Dl_info info;
    helperPath[0] = 0;
    if (dladdr ((void*) &findHelperArchive, &info) && info.dli_fname != NULL)
    {
        const char* slash = strrchr (info.dli_fname, '/');
        if (slash != NULL && (size_t) (slash - info.dli_fname) + sizeof ("/libtcc1.a") < sizeof helperPath)
        {
            memcpy (helperPath, info.dli_fname, (size_t) (slash - info.dli_fname));
            strcpy (helperPath + (slash - info.dli_fname), "/libtcc1.a");
            if (access (helperPath, R_OK) == 0)
                return;
        }
    }
#ifdef TCCSHIM_HELPER_FALLBACK
    snprintf (helperPath, sizeof helperPath, "%s", TCCSHIM_HELPER_FALLBACK);
#endif
}

/* The helper archive is the one file compiling reads from disk: it is opened when the library is loaded, so that the
 * process that loads it may forbid opening files before it compiles anything. */
__attribute__ ((constructor)) static void openHelperArchive (void)
{
    findHelperArchive();
    if (helperPath[0] != 0)
        helperFile = open (helperPath, O_RDONLY | O_CLOEXEC);
}

static TCCState* newStock (shim_state* state)
{
    TCCState* s = tccstock_tcc_new();
    if (s == NULL)
        return NULL;
    tccstock_tcc_set_error_func (s, state, forwardMessage);
    tcc_set_options (s, "-nostdinc -nostdlib");
    tccstock_tcc_set_output_type (s, outputMemory);
    for (int i = 0; i < state->defineCount; ++i)
        tccstock_tcc_define_symbol (s, state->defines[i].name, state->defines[i].value);
    return s;
}

static int compileInto (shim_state* state, TCCState* s, const char* text)
{
    compiling = state;
    const int result = tccstock_tcc_compile_string (s, text);
    compiling = NULL;
    return result;
}

/* Adds the symbols the program may use and the helper routines. */
static int addRuntime (shim_state* state, TCCState* s)
{
    for (int i = 0; i < state->symbolCount; ++i)
        tccstock_tcc_add_symbol (s, state->symbols[i].name, state->symbols[i].address);
    tccstock_tcc_add_symbol (s, "memcpy", (const void*) &memcpy);
    tccstock_tcc_add_symbol (s, "memmove", (const void*) &memmove);
    tccstock_tcc_add_symbol (s, "memset", (const void*) &memset);
    tccstock_tcc_add_symbol (s, "abort", (const void*) &ignoredAbort);
    if (helperPath[0] == 0)
        return 0;
    helperOpenAllowed = 1;
    const int result = tcc_add_file (s, helperPath);
    helperOpenAllowed = 0;
    return result;
}

static size_t pageSize (void)
{
    const long p = sysconf (_SC_PAGESIZE);
    return p > 0 ? (size_t) p : 4096;
}

static size_t roundUp (size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}

/* Where the program's code goes when the process set an area aside for it (tccshim_code_area): always at the area's
 * start, so that a system call filter can allow making exactly that memory executable and nothing else. */
static uintptr_t codeAreaBase;
static size_t codeAreaSize;

SHIM_EXPORT int tccshim_code_area (void* base, size_t size)
{
    pthread_mutex_lock (&shimLock);
    codeAreaBase = (uintptr_t) base;
    codeAreaSize = size;
    pthread_mutex_unlock (&shimLock);
    return 0;
}

/* Gives a program's memory back; memory of the area is set aside again (never left for other mappings to take). */
static void unmapCode (void* memory, size_t size)
{
    if (codeAreaBase != 0 && (uintptr_t) memory == codeAreaBase)
        mmap (memory, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    else
        munmap (memory, size);
}

/* Relocates s into fresh memory (the code area's start when there is one); on success *code and *size hold the
 * mapping, and the layout is recorded. */
static int relocateInto (TCCState* s, void** code, size_t* size)
{
    const int needed = tccstock_tcc_relocate (s, NULL);
    if (needed <= 0)
        return -1;
    const size_t total = roundUp ((size_t) needed, pageSize()) + pageSize();
    if (codeAreaBase != 0 && total > codeAreaSize)
        return -1;
    void* memory = codeAreaBase != 0
                       ? mmap ((void*) codeAreaBase, total, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
                       : mmap (NULL, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return -1;
    layout.active = 1;
    layout.base = (uintptr_t) memory;
    layout.size = total;
    layout.count = 0;
    const int result = tccstock_tcc_relocate (s, memory);
    layout.active = 0;
    if (result != 0)
    {
        unmapCode (memory, total);
        return -1;
    }
    *code = memory;
    *size = total;
    return 0;
}

/* The first byte of data and the end of code, relative to the mapping; 1 when no page holds both. */
static int codeSeparated (size_t* dataStart, size_t* codeEnd)
{
    size_t firstData = layout.size, lastCode = 0;
    for (int i = 0; i < layout.count; ++i)
    {
        const section_record* r = &layout.sections[i];
        if (r->length == 0)
            continue;
        const size_t from = r->at - layout.base, to = from + r->length;
        if (r->executable)
            lastCode = to > lastCode ? to : lastCode;
        else
            firstData = from < firstData ? from : firstData;
    }
    for (int i = 0; i < layout.count; ++i)
    {
        const section_record* r = &layout.sections[i];
        if (r->length != 0 && r->executable && r->at - layout.base >= firstData)
        {
            *dataStart = firstData;
            *codeEnd = lastCode;
            return -1; /* code after data: padding cannot help */
        }
    }
    *dataStart = firstData;
    *codeEnd = lastCode;
    return roundUp (lastCode, pageSize()) <= firstData / pageSize() * pageSize() ? 1 : 0;
}

static void releaseCode (shim_state* state)
{
    if (state->code != NULL)
        unmapCode (state->code, state->codeSize);
    state->code = NULL;
    state->codeSize = 0;
}

static int buildPadded (shim_state* state, size_t padding, TCCState** out, void** code, size_t* size)
{
    TCCState* s = newStock (state);
    if (s == NULL)
        return -1;
    int ok = 1;
    for (int i = 0; ok && i < state->sourceCount; ++i)
        ok = compileInto (state, s, state->sources[i]) == 0;
    if (ok && padding > 0)
    {
        char text[64];
        snprintf (text, sizeof text, "__asm__(\".text\\n.skip %zu\\n\");\n", padding);
        assemblyAllowed = 1;
        ok = compileInto (state, s, text) == 0;
        assemblyAllowed = 0;
    }
    if (ok)
        ok = addRuntime (state, s) == 0;
    if (ok)
        ok = relocateInto (s, code, size) == 0;
    if (! ok)
    {
        tccstock_tcc_delete (s);
        return -1;
    }
    *out = s;
    return 0;
}

SHIM_EXPORT TCCState* tcc_new (shim_open_func openFile, shim_read_func readFile, shim_close_func closeFile,
                                shim_seek_func seekFile)
{
    pthread_mutex_lock (&shimLock);
    if (helperPath[0] == 0)
        findHelperArchive();
    shim_state* state = calloc (1, sizeof (shim_state));
    if (state != NULL)
    {
        state->openFile = openFile;
        state->readFile = readFile;
        state->closeFile = closeFile;
        state->seekFile = seekFile;
        state->reportMessages = 1;
        state->stock = newStock (state);
        if (state->stock == NULL)
        {
            free (state);
            state = NULL;
        }
    }
    pthread_mutex_unlock (&shimLock);
    return (TCCState*) state;
}

SHIM_EXPORT void tcc_set_error_func (TCCState* s, void* opaque, shim_error_func f)
{
    shim_state* state = (shim_state*) s;
    state->errorOpaque = opaque;
    state->errorFunc = f;
}

SHIM_EXPORT int tcc_set_output_type (TCCState* s, int type)
{
    (void) s;
    return type == 0 ? 0 : -1;
}

SHIM_EXPORT void tcc_define_symbol (TCCState* s, const char* name, const char* value)
{
    shim_state* state = (shim_state*) s;
    define_record* grown = realloc (state->defines, sizeof (define_record) * (size_t) (state->defineCount + 1));
    if (grown == NULL)
        return;
    state->defines = grown;
    grown[state->defineCount].name = copyText (name);
    grown[state->defineCount].value = copyText (value != NULL ? value : "");
    if (grown[state->defineCount].name == NULL || grown[state->defineCount].value == NULL)
        return;
    ++state->defineCount;
    pthread_mutex_lock (&shimLock);
    tccstock_tcc_define_symbol (state->stock, name, value);
    pthread_mutex_unlock (&shimLock);
}

SHIM_EXPORT int tcc_compile_string (TCCState* s, const char* text)
{
    shim_state* state = (shim_state*) s;
    char** grown = realloc (state->sources, sizeof (char*) * (size_t) (state->sourceCount + 1));
    if (grown == NULL)
        return -1;
    state->sources = grown;
    if ((grown[state->sourceCount] = copyText (text)) == NULL)
        return -1;
    ++state->sourceCount;
    pthread_mutex_lock (&shimLock);
    const int result = compileInto (state, state->stock, text);
    pthread_mutex_unlock (&shimLock);
    if (result != 0)
        state->failed = 1;
    return result;
}

SHIM_EXPORT int tcc_add_symbol (TCCState* s, const char* name, const void* value)
{
    shim_state* state = (shim_state*) s;
    symbol_record* grown = realloc (state->symbols, sizeof (symbol_record) * (size_t) (state->symbolCount + 1));
    if (grown == NULL)
        return -1;
    state->symbols = grown;
    if ((grown[state->symbolCount].name = copyText (name)) == NULL)
        return -1;
    grown[state->symbolCount].address = value;
    ++state->symbolCount;
    return 0;
}

SHIM_EXPORT int tcc_relocate (TCCState* s)
{
    shim_state* state = (shim_state*) s;
    if (state->failed || state->code != NULL)
        return -1;
    pthread_mutex_lock (&shimLock);
    int result = -1;
    void* code = NULL;
    size_t size = 0;
    TCCState* built = NULL;
    if (addRuntime (state, state->stock) == 0 && relocateInto (state->stock, &code, &size) == 0)
    {
        /* The first relocation reported the program's messages; copies built for the layout stay quiet. */
        size_t dataStart = 0, codeEnd = 0, padding = 0;
        int separated = codeSeparated (&dataStart, &codeEnd);
        built = state->stock;
        state->reportMessages = 0;
        for (int attempt = 0; separated == 0 && attempt < maxPaddingAttempts; ++attempt)
        {
            padding += roundUp (dataStart, pageSize()) - dataStart;
            if (built != state->stock)
                tccstock_tcc_delete (built);
            unmapCode (code, size);
            code = NULL;
            built = NULL;
            if (buildPadded (state, padding, &built, &code, &size) != 0)
                break;
            separated = codeSeparated (&dataStart, &codeEnd);
        }
        state->reportMessages = 1;
        if (separated == 1)
        {
            if (mprotect (code, roundUp (codeEnd, pageSize()), PROT_READ | PROT_EXEC) == 0)
                result = 0;
            else
                report (state, "<program>:0: error: the program's code could not be made executable");
        }
        else
            report (state, "<program>:0: error: the program's code could not be kept apart from its data");
        if (result == 0)
        {
            if (built != state->stock)
            {
                tccstock_tcc_delete (state->stock);
                state->stock = built;
            }
            state->code = code;
            state->codeSize = size;
        }
        else
        {
            if (built != NULL && built != state->stock)
                tccstock_tcc_delete (built);
            if (code != NULL)
                unmapCode (code, size);
        }
    }
    pthread_mutex_unlock (&shimLock);
    if (result != 0)
        state->failed = 1;
    return result;
}

SHIM_EXPORT void* tcc_get_symbol (TCCState* s, const char* name)
{
    shim_state* state = (shim_state*) s;
    if (state->code == NULL)
        return NULL;
    pthread_mutex_lock (&shimLock);
    void* address = tccstock_tcc_get_symbol (state->stock, name);
    pthread_mutex_unlock (&shimLock);
    return address;
}

SHIM_EXPORT void tcc_delete (TCCState* s)
{
    shim_state* state = (shim_state*) s;
    if (state == NULL)
        return;
    pthread_mutex_lock (&shimLock);
    tccstock_tcc_delete (state->stock);
    pthread_mutex_unlock (&shimLock);
    releaseCode (state);
    for (int i = 0; i < state->defineCount; ++i)
    {
        free (state->defines[i].name);
        free (state->defines[i].value);
    }
    for (int i = 0; i < state->sourceCount; ++i)
        free (state->sources[i]);
    for (int i = 0; i < state->symbolCount; ++i)
        free (state->symbols[i].name);
    free (state->defines);
    free (state->sources);
    free (state->symbols);
    free (state);
}
