/*
 * Measures a process's writable memory from the kernel's page counts in /proc; any failed open,
 * read or parse yields 0.
 */
#include "circuits/compiled/helpermemory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tubeforge
{
long long processDataBytes (int pid) noexcept
{
    // /proc/PID/statm: size resident shared text lib data dirty, in pages.
    char path[48];
    std::snprintf (path, sizeof path, "/proc/%d/statm", pid);
    const int fd = open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[160] {};
    // The last byte stays zero, so strtoll cannot run past the text.
    const auto n = read (fd, text, sizeof text - 1);
    close (fd);
    if (n <= 0)
        return 0;
    long long fields[6] {};
    char* at = text;
    for (auto& field : fields)
    {
        char* end = nullptr;
        field = std::strtoll (at, &end, 10);
        if (end == at)
            return 0;
        at = end;
    }
    // Index 5 is `data`, which the kernel counts together with the stack: 256 pages of 4096 bytes
    // give 1048576.
    return fields[5] * (long long) sysconf (_SC_PAGESIZE);
}
} // namespace tubeforge
