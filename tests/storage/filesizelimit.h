#pragma once
// A full disk for tests: a file-size limit (RLIMIT_FSIZE) makes the kernel store only part of a write and refuse the
// rest, as a full file system does.

#include <csignal>
#include <sys/resource.h>

namespace tubeforge::test
{
// While it lives, no file of the process may grow beyond the given size; a write past it stores what fits and the
// next one fails with EFBIG (the signal that would end the process is ignored meanwhile).
class fileSizeLimit
{
public:
    explicit fileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        active = setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }
    ~fileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }
    bool active = false;

private:
    rlimit saved {};
    void (*previousHandler) (int) = SIG_DFL;
};
} // namespace tubeforge::test
