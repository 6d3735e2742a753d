/*
 * Runs a callback on a short-lived thread that stands in a temporary folder, then joins the thread
 * and removes the folder. A scope object makes the folder and keeps any failure as text, which the
 * entry function copies into the caller's error. The thread first tries to detach its working
 * directory; if that is refused, a helper moves the whole process there and back. The outcome
 * returns through variables captured by reference, so it is read only after the join.
 */
#include "circuits/spice/simulator/startup.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace tubeforge::spice_detail
{
namespace
{
const char* const scriptNames[] = { "spinit", ".spiceinit" };

// A new folder only this process can use, holding the empty start-up scripts; removed with its files at the end of
// the scope.
class startUpFolder
{
public:
    startUpFolder()
    {
        auto base = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName().toStdString();
        // mkdtemp writes the final name over the X's in place, so the pattern must be a mutable
        // string.
        std::string pattern = (base.empty() ? std::string ("/tmp") : base) + "/tubeforge-simulator-XXXXXX";
        if (mkdtemp (pattern.data()) == nullptr)
        {
            problem = "the simulator's start-up folder cannot be made in " + juce::String (base) + ": "
                    + juce::String (std::strerror (errno));
            return;
        }
        // Set before the scripts are made: if the second one fails, the destructor still removes
        // the first and the folder.
        path = pattern;
        for (auto* name : scriptNames)
        {
            const int fd = ::open ((path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
            {
                problem = "the simulator's start-up files cannot be made in " + juce::String (path) + ": "
                        + juce::String (std::strerror (errno));
                return;
            }
            ::close (fd);
        }
    }

    ~startUpFolder()
    {
        if (path.empty())
            return;
        // rmdir removes only an empty folder, so a new script name must be in scriptNames to be
        // cleaned up.
        for (auto* name : scriptNames)
            ::unlink ((path + "/" + name).c_str());
        ::rmdir (path.c_str());
    }

    startUpFolder (const startUpFolder&) = delete;
    startUpFolder& operator= (const startUpFolder&) = delete;

    std::string path;
    juce::String problem;
};

// Runs `initialise` in `folder` with the process's working directory switched there and back.
bool runInProcessFolder (const std::string& folder, const std::function<void()>& initialise, juce::String& error)
{
    const int previous = ::open (".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous < 0 || ::chdir (folder.c_str()) != 0)
    {
        // The message is built before close, which may overwrite errno.
        error = "the simulator's start-up folder cannot be entered: " + juce::String (std::strerror (errno));
        if (previous >= 0)
            ::close (previous);
        return false;
    }
    initialise();
    // A false from here on comes after `initialise` has run.
    const bool back = ::fchdir (previous) == 0;
    ::close (previous);
    if (! back)
        error = "the working directory cannot be restored after the simulator's start-up";
    return back;
}
} // namespace

bool runSimulatorStartUp (const std::function<void()>& initialise, juce::String& error)
{
    // "." is the start-up thread's working directory, the private folder, while the simulator reads it.
    static std::once_flag scriptsVariable;
    std::call_once (scriptsVariable, [] { ::setenv ("SPICE_SCRIPTS", ".", 1); });

    startUpFolder folder;
    if (folder.problem.isNotEmpty())
    {
        error = folder.problem;
        return false;
    }
    bool ok = false;
    try
    {
        // The catch below sees only thread errors: an exception leaving `initialise` would end the
        // process.
        std::thread starter ([&] {
            // After a successful unshare, chdir moves this thread alone, so nothing needs
            // restoring.
            if (::unshare (CLONE_FS) != 0)
            {
                ok = runInProcessFolder (folder.path, initialise, error);
                return;
            }
            if (::chdir (folder.path.c_str()) != 0)
            {
                error = "the simulator's start-up folder cannot be entered: " + juce::String (std::strerror (errno));
                return;
            }
            initialise();
            ok = true;
        });
        starter.join();
    }
    catch (const std::system_error& e)
    {
        error = "the simulator cannot be started: " + juce::String (e.what());
        return false;
    }
    return ok;
}
} // namespace tubeforge::spice_detail
