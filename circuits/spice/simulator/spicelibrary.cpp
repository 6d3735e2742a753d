// The ngspice shared library: one loaded instance, its commands and the vectors its plots hold.

#include "circuits/spice/simulator/simulator.h"
#include "circuits/spice/simulator/deckforms.h"
#include "circuits/spice/simulator/librarycopy.h"
#include "circuits/spice/simulator/session.h"
#include "circuits/spice/simulator/startup.h"
#include "platform/notifier.h"

#include <ngspice/sharedspice.h>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <vector>

namespace tubeforge
{
namespace spice_detail
{
namespace
{
using initFn = int (*) (SendChar*, SendStat*, ControlledExit*, SendData*, SendInitData*, BGThreadRunning*, void*);
using commandFn = int (*) (char*);
using circFn = int (*) (char**);
using vecInfoFn = pvector_info (*) (char*);
using curPlotFn = char* (*) ();
using allVecsFn = char** (*) (char*);

int onPrint (char* text, int, void* user)
{
    auto& lib = *static_cast<library*> (user);
    const auto line = juce::String::fromUTF8 (text);
    if (line.startsWith ("stderr "))
        lib.stderrLines.add (line.substring (7));
    else if (line.startsWith ("stdout "))
        lib.stdoutLines.add (line.substring (7));
    else
        lib.stdoutLines.add (line);
    return 0;
}

int onStatus (char*, int, void*)
{
    return 0;
}

int onExit (int, NG_BOOL, NG_BOOL, int, void* user)
{
    static_cast<library*> (user)->gaveUp = true;
    return 0;
}

bool isErrorLine (const juce::String& line)
{
    const auto l = line.toLowerCase();
    if (l.startsWith ("warning") || l.contains ("can't find model") || l.startsWith ("note"))
        return false;
    return l.contains ("error") || l.contains ("aborted") || l.contains ("cannot recover") || l.contains ("not parsed")
        || l.contains ("undefined") || l.contains ("could not") || l.contains ("unknown") || l.contains ("failed")
        || l.contains ("singular") || l.contains ("too small") || l.contains ("no convergence");
}
} // namespace

struct library::api
{
    initFn init = nullptr;
    commandFn command = nullptr;
    circFn circ = nullptr;
    vecInfoFn vecInfo = nullptr;
    curPlotFn curPlot = nullptr;
    allVecsFn allVecs = nullptr;
};

// The library stays loaded until the process ends (ngspice's own exit handlers expect that).
library::library (int instanceIndex) : index (instanceIndex) {}
library::~library() = default;

namespace
{
// The file of the installed library, found once by its name and remembered. Every instance loads by a full path:
// a copy carries the installed library's own name (its soname), so a load by name after a copy is loaded would
// answer with the copy.
juce::File installedLibraryFile()
{
    static std::mutex lock;
    static juce::File file;
    const std::lock_guard<std::mutex> g (lock);
    if (file.existsAsFile())
        return file;
    for (const char* name : { "libngspice.so.0", "libngspice.so" })
        if (void* h = dlopen (name, RTLD_LAZY | RTLD_LOCAL))
        {
            struct link_map* map = nullptr;
            if (dlinfo (h, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
                file = juce::File (juce::String::fromUTF8 (map->l_name));
            dlclose (h);
            if (file.existsAsFile())
                break;
        }
    return file;
}
} // namespace

bool library::load (juce::String& error)
{
    const auto installed = installedLibraryFile();
    // The installed library's image is ours only when nothing else in the process has loaded it: a second plug-in
    // binary of ours (the VST3 and the LV2 in one host) or the host itself would otherwise share its one global
    // simulator state with us. Then the first instance takes a private copy like the others.
    bool shared = false;
    if (index == 0 && installed.existsAsFile())
        if (void* loaded = dlopen (installed.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
        {
            shared = true;
            dlclose (loaded);
        }
    if (index == 0 && ! shared)
    {
        if (installed.existsAsFile())
            handle = dlopen (installed.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    }
    else
    {
        // dlopen of the same file gives the same image: this instance loads a private copy of the file.
        handle = loadLibraryCopy (installed, index);
    }
    if (handle == nullptr)
    {
        const char* why = dlerror();
        error = "the simulator library libngspice.so.0 cannot be loaded" + (why ? ": " + juce::String (why) : juce::String());
        return false;
    }
    if (fns == nullptr)
        fns = std::make_unique<api>();
    auto& functions = *fns;
    functions.init = (initFn) dlsym (handle, "ngSpice_Init");
    functions.command = (commandFn) dlsym (handle, "ngSpice_Command");
    functions.circ = (circFn) dlsym (handle, "ngSpice_Circ");
    functions.vecInfo = (vecInfoFn) dlsym (handle, "ngGet_Vec_Info");
    functions.curPlot = (curPlotFn) dlsym (handle, "ngSpice_CurPlot");
    functions.allVecs = (allVecsFn) dlsym (handle, "ngSpice_AllVecs");
    if (! functions.init || ! functions.command || ! functions.circ || ! functions.vecInfo || ! functions.curPlot
        || ! functions.allVecs)
    {
        error = "the simulator library lacks its shared-library interface";
        dlclose (handle);
        handle = nullptr;
        return false;
    }
    gaveUp = false;
    runsSinceLoad = 0;
    beginCapture();
    if (! runSimulatorStartUp ([this] { fns->init (onPrint, onStatus, onExit, nullptr, nullptr, nullptr, this); },
                               error))
    {
        unload();
        return false;
    }
    return true;
}

void library::unload()
{
    if (handle != nullptr)
        dlclose (handle);
    handle = nullptr;
}

bool library::ensureReady (juce::String& error)
{
    // ngspice keeps about a kilobyte of every run (its command history and parser leftovers) until it quits:
    // a fresh instance every few thousand runs keeps memory flat.
    if (handle != nullptr && ! gaveUp && runsSinceLoad >= runsPerInstance)
    {
        fns->command ((char*) "quit");
        gaveUp = true;
    }
    if (handle != nullptr && gaveUp)
        unload();
    if (handle != nullptr)
        return true;
    return load (error);
}

void library::beginCapture()
{
    stdoutLines.clearQuick();
    stderrLines.clearQuick();
}

bool library::hasErrors() const
{
    if (gaveUp)
        return true;
    for (auto& l : stderrLines)
        if (isErrorLine (l))
            return true;
    return false;
}

juce::String library::errorSummary() const
{
    juce::StringArray shown;
    for (auto& l : stderrLines)
    {
        const auto t = l.trim();
        if (t.isNotEmpty() && ! shown.contains (t) && ! t.startsWithIgnoreCase ("please check") && shown.size() < 6)
            shown.add (t);
    }
    if (gaveUp)
        shown.add ("the simulator gave up and is restarted before the next run");
    return shown.joinIntoString ("; ");
}

bool library::loadCircuit (const juce::StringArray& lines, juce::String& error)
{
    parseFailure = false;
    ++runsSinceLoad;
    std::vector<std::string> texts;
    texts.reserve ((size_t) lines.size());
    for (auto& l : lines)
        texts.push_back (l.toStdString());
    std::vector<char*> pointers;
    for (auto& t : texts)
        pointers.push_back (t.data());
    pointers.push_back (nullptr);
    beginCapture();
    const int rc = fns->circ (pointers.data());
    bool failed = rc != 0 || hasErrors();
    if (! failed)
    {
        // A circuit that did not set up makes every later command fail; ask once.
        beginCapture();
        fns->command ((char*) "destroy all");
        failed = hasErrors();
    }
    if (! failed)
        return true;
    for (auto& l : stderrLines)
        if (l.contains ("PTerror") || l.containsIgnoreCase ("Expression err"))
            parseFailure = true;
    error = "the simulator did not accept the netlist: " + errorSummary();
    return false;
}

bool library::command (const juce::String& text, juce::String& error)
{
    beginCapture();
    fns->command ((char*) text.toRawUTF8());
    if (! hasErrors())
        return true;
    error = "\"" + text + "\" failed: " + errorSummary();
    return false;
}

bool library::analysis (const juce::String& text, juce::String& error)
{
    beginCapture();
    // Every plot ngspice holds makes the next analysis slower (measured: a one-point sweep takes a quarter less time
    // with no earlier plot): only the plot of this analysis stays.
    if (analysesSinceCleanUp > 0)
        fns->command ((char*) "destroy all");
    analysesSinceCleanUp = 1;
    const char* before = fns->curPlot();
    const std::string previous = before != nullptr ? before : "";
    fns->command ((char*) text.toRawUTF8());
    const char* plot = gaveUp ? nullptr : fns->curPlot();
    const bool madePlot = plot != nullptr && std::strcmp (plot, "const") != 0 && previous != plot;
    if (madePlot && ! hasErrors())
        return true;
    error = "\"" + text + "\" failed: " + (hasErrors() ? errorSummary() : juce::String ("no result"));
    return false;
}

bool library::real (const juce::String& vector, double& value)
{
    auto* info = fns->vecInfo ((char*) vector.toRawUTF8());
    if (info == nullptr || info->v_length < 1)
        return false;
    if (info->v_realdata != nullptr)
        value = info->v_realdata[0];
    else if (info->v_compdata != nullptr)
        value = info->v_compdata[0].cx_real;
    else
        return false;
    return true;
}

bool library::lastValue (const juce::String& vector, double& value)
{
    auto* info = fns->vecInfo ((char*) vector.toRawUTF8());
    if (info == nullptr || info->v_length < 1)
        return false;
    const int i = info->v_length - 1;
    if (info->v_realdata != nullptr)
        value = info->v_realdata[i];
    else if (info->v_compdata != nullptr)
        value = info->v_compdata[i].cx_real;
    else
        return false;
    return true;
}

bool library::values (const juce::String& vector, std::vector<double>& out)
{
    out.clear();
    if (vector.isEmpty())
        return false;
    auto* info = fns->vecInfo ((char*) vector.toRawUTF8());
    if (info == nullptr || info->v_length < 1)
        return false;
    for (int i = 0; i < info->v_length; ++i)
        out.push_back (info->v_realdata != nullptr ? info->v_realdata[i] : info->v_compdata[i].cx_real);
    return true;
}

bool library::complex (const juce::String& vector, std::complex<double>& value, int point)
{
    auto* info = fns->vecInfo ((char*) vector.toRawUTF8());
    if (info == nullptr || point < 0 || info->v_length <= point)
        return false;
    if (info->v_compdata != nullptr)
        value = { info->v_compdata[point].cx_real, info->v_compdata[point].cx_imag };
    else if (info->v_realdata != nullptr)
        value = { info->v_realdata[point], 0.0 };
    else
        return false;
    return true;
}

juce::StringArray library::plotVectors()
{
    juce::StringArray names;
    char* plot = fns->curPlot();
    if (plot == nullptr)
        return names;
    for (char** v = fns->allVecs (plot); v != nullptr && *v != nullptr; ++v)
        names.insert (0, juce::String::fromUTF8 (*v));  // ngspice lists the newest first
    return names;
}

juce::StringArray library::expandedListing()
{
    beginCapture();
    fns->command ((char*) "listing e");
    juce::StringArray lines;
    for (auto& l : stdoutLines)
    {
        const int colon = l.indexOf (" : ");
        const auto number = l.substring (0, colon).trim();
        // Card 1 is the title (listed only when it is not a comment).
        if (colon <= 0 || ! number.containsOnly ("0123456789") || number.getIntValue() == 1)
            continue;
        lines.add (l.substring (colon + 3).trim().toLowerCase());
    }
    return lines;
}

void library::cleanUp()
{
    if (handle == nullptr || gaveUp)
        return;
    beginCapture();
    fns->command ((char*) "remcirc");
    fns->command ((char*) "destroy all");
    analysesSinceCleanUp = 0;
    beginCapture();
}
} // namespace spice_detail
} // namespace tubeforge
