#include "circuits/spice/simulator/librarycopy.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tubeforge::spice_detail
{
namespace
{
// A name in the temporary folder that no file has and that nothing in the process has loaded.
juce::File freshCopyName (int index)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getNonexistentChildFile ("tubeforge-ngspice-" + juce::String (index) + "-" + juce::Uuid().toString() + "-",
                                  ".so", false);
}

// The copy in memory: the installed file's bytes sent into an anonymous file by the kernel (nothing written to a
// disk), loaded through a fresh link to it. Null when any step fails (the caller copies to a file then).
void* loadCopyInMemory (const juce::File& installed, int index)
{
    const int source = ::open (installed.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return nullptr;
    struct stat status {};
    const int copy = ::fstat (source, &status) == 0 ? ::memfd_create ("tubeforge-ngspice", MFD_CLOEXEC) : -1;
    bool whole = copy >= 0;
    for (off_t sent = 0; whole && sent < status.st_size;)
        whole = ::sendfile (copy, source, &sent, (size_t) (status.st_size - sent)) > 0;
    ::close (source);
    void* handle = nullptr;
    if (whole)
    {
        struct stat made {};
        whole = ::fstat (copy, &made) == 0 && made.st_size == status.st_size;
    }
    if (whole)
    {
        const auto link = freshCopyName (index);
        const auto target = "/proc/self/fd/" + juce::String (copy);
        if (::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0)
        {
            handle = dlopen (link.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            ::unlink (link.getFullPathName().toRawUTF8());
        }
    }
    if (copy >= 0)
        ::close (copy);
    return handle;
}
} // namespace

void* loadLibraryCopy (const juce::File& installed, int index)
{
    if (! installed.existsAsFile())
        return nullptr;
    if (void* handle = loadCopyInMemory (installed, index))
        return handle;
    // A copy cut short (a full disk, a file-size limit: the copy may still report success) would be mapped beyond
    // its end and crash the process at its first call: only a whole copy is loaded.
    const auto copy = freshCopyName (index);
    void* handle = nullptr;
    if (installed.copyFileTo (copy) && copy.getSize() == installed.getSize())
        handle = dlopen (copy.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    copy.deleteFile();
    return handle;
}
} // namespace tubeforge::spice_detail
