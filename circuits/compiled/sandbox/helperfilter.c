#define _GNU_SOURCE
#include "helperfilter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

void setLimit (int resource, rlim_t soft, rlim_t hard)
{
    const struct rlimit r = { soft, hard };
    if (setrlimit (resource, &r) != 0)
        _exit (4);
}

#define ALLOW(nr) BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (nr), 0, 1), BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW)
#define ARG_LOW(n) (offsetof (struct seccomp_data, args) + (n) * sizeof (uint64_t))
#define ARG_HIGH(n) (offsetof (struct seccomp_data, args) + (n) * sizeof (uint64_t) + 4)

/* Installs a filter: the architecture must be x86-64 (no x32 numbers), `allowed` pass as they are, futex only for
 * waiting and waking, mmap never with PROT_EXEC, mprotect without it (with it as well when `executable`: the shim
 * makes the program's code executable once it is relocated, never writable and executable at once). When `files` (compiling): the calls that read what is
 * open already (no file is opened: the helper routines' archive was opened when the library was loaded), and
 * prlimit64 on the helper itself only. */
void installFilter (int executable, int files, uintptr_t codeArea, size_t codeAreaSize)
{
    struct sock_filter program[128];
    int n = 0;
#define PUT(...) program[n++] = (struct sock_filter) __VA_ARGS__
    PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, arch)));
    PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
    PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, offsetof (struct seccomp_data, nr)));
    PUT (BPF_JUMP (BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1));
    PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    const int always[] = { SYS_exit,    SYS_exit_group, SYS_rt_sigreturn, SYS_clock_gettime,
                           SYS_getppid, SYS_brk,     SYS_munmap,     SYS_mremap,       SYS_madvise,
                           SYS_sched_yield, SYS_restart_syscall };
    /* what compiling reads: the channel, the helper routines' archive next to the library, the clock */
    const int compiling[] = { SYS_read,     SYS_write,    SYS_close,     SYS_lseek,     SYS_fstat,
                              SYS_newfstatat, SYS_pread64, SYS_access,   SYS_faccessat, SYS_faccessat2,
                              SYS_getcwd,   SYS_readlink, SYS_gettimeofday, SYS_time,   SYS_close_range,
                              SYS_dup,      SYS_seccomp };
    for (size_t i = 0; i < sizeof always / sizeof always[0]; ++i)
    {
        PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (uint32_t) always[i], 0, 1));
        PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    /* futex (word, operation, ...): wait and wake (private or shared, either clock), nothing else */
    PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_futex, 0, 7));
    PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ARG_LOW (1)));
    PUT (BPF_STMT (BPF_ALU | BPF_AND | BPF_K, ~(uint32_t) (FUTEX_PRIVATE_FLAG | FUTEX_CLOCK_REALTIME)));
    PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, FUTEX_WAIT, 3, 0));
    PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, FUTEX_WAKE, 2, 0));
    PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, FUTEX_WAIT_BITSET, 1, 0));
    PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    if (files)
    {
        for (size_t i = 0; i < sizeof compiling / sizeof compiling[0]; ++i)
        {
            PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (uint32_t) compiling[i], 0, 1));
            PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        }
        /* prlimit64 (pid, ...): on the helper itself (pid 0) only */
        PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_prlimit64, 0, 6));
        PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ARG_LOW (0)));
        PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2));
        PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ARG_HIGH (0)));
        PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
        PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
        PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    /* mmap: never executable; mprotect: executable only when `executable` (the protection is the third argument),
     * and then only from the code area's start and within it (mprotect (codeArea, length <= codeAreaSize, ...)):
     * the compiler library's own mapping of the program's code, nothing else */
    PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 0, 4));
    PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ARG_LOW (2)));
    PUT (BPF_JUMP (BPF_JMP | BPF_JSET | BPF_K, (uint32_t) PROT_EXEC, 0, 1));
    PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, SYS_mprotect, 0, 14));
    PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ARG_LOW (2)));
    PUT (BPF_JUMP (BPF_JMP | BPF_JSET | BPF_K, (uint32_t) PROT_EXEC, 0, 11)); /* not executable: allowed */
    /* executable and writable at once: never, not even in the code area */
    PUT (BPF_JUMP (BPF_JMP | BPF_JSET | BPF_K, (uint32_t) PROT_WRITE, 9, 0));
    if (executable && codeArea != 0)
    {
        PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ARG_LOW (0)));
        PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (uint32_t) codeArea, 0, 7));
        PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ARG_HIGH (0)));
        PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (uint32_t) (codeArea >> 32), 0, 5));
        PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ARG_HIGH (1)));
        PUT (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3));
        PUT (BPF_STMT (BPF_LD | BPF_W | BPF_ABS, ARG_LOW (1)));
        PUT (BPF_JUMP (BPF_JMP | BPF_JGT | BPF_K, (uint32_t) codeAreaSize, 1, 0));
        PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    else
        for (int i = 0; i < 9; ++i)  /* the same length of program: every jump above lands where it should */
            PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    PUT (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
#undef PUT
    struct sock_fprog fprog = { (unsigned short) n, program };
    if (syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0u, &fprog) != 0)
        _exit (5);
}
