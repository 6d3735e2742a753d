#include "circuits/spice/simulator/simulator.h"
#include "circuits/spice/simulator/deckforms.h"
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
        // dlopen of the same file gives the same copy: this instance loads a private copy of the file, which is
        // removed again at once (the loaded image stays mapped). Its name is never used again in the process: dlopen
        // also takes a name it has loaded before (a copy since removed, made by another binary of ours in the same
        // host) for that copy.
        const auto copy = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getNonexistentChildFile ("tubeforge-ngspice-" + juce::String (index) + "-"
                                                            + juce::Uuid().toString() + "-",
                                                        ".so", false);
        // A copy cut short (a full disk, a file-size limit: the copy may still report success) would be mapped
        // beyond its end and crash the process at its first call: only a whole copy is loaded.
        if (installed.existsAsFile() && installed.copyFileTo (copy) && copy.getSize() == installed.getSize())
            handle = dlopen (copy.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        copy.deleteFile();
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

namespace
{
// Up to this many instances run side by side; more callers wait for one of them. A copy is loaded only when a run
// finds every loaded one busy (about 9 MB each); the points of one transfer curve may be shared out among all but
// four (as many as there are threads beside to take them). Sixteen: two push-pull curves solved point by point at
// once (the nominal and the sagged one) each find copies free, with the splitter's sweep beside them, and the four
// left over take the commands a slow sweep sends ahead.
constexpr int maximumInstances = 16;

struct libraryPool
{
    struct entry
    {
        juce::CriticalSection lock;
        std::unique_ptr<library> sim;
    };
    std::mutex growth;
    std::array<entry, maximumInstances> entries;
    std::atomic<int> count { 0 };
    bool grows = true;  // cleared when a further copy cannot be loaded
    // Told whenever a lease ends, so that a caller finding every copy busy takes the first to come free.
    std::mutex returned;
    std::condition_variable returnedSignal;
    unsigned returns = 0;
    // The holds of work that may still lease an instance (libraryPoolHold).
    std::mutex holdLock;
    std::condition_variable holdsEnded;
    int holds = 0;

    ~libraryPool()
    {
        std::unique_lock<std::mutex> l (holdLock);
        holdsEnded.wait (l, [this] { return holds == 0; });
    }
};

libraryPool& pool()
{
    static libraryPool p;
    return p;
}
} // namespace

libraryPoolHold::libraryPoolHold()
{
    auto& p = pool();
    const std::lock_guard<std::mutex> g (p.holdLock);
    ++p.holds;
}

libraryPoolHold::~libraryPoolHold()
{
    auto& p = pool();
    // Told while the lock is held: the pool waiting to go wakes only once this hold has let go of it.
    const std::lock_guard<std::mutex> g (p.holdLock);
    if (--p.holds == 0)
        p.holdsEnded.notify_all();
}

std::unique_ptr<libraryLease> leaseLibrary()
{
    auto& p = pool();
    for (;;)
    {
        const int n = p.count.load (std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            if (p.entries[(size_t) i].lock.tryEnter())
                return std::make_unique<libraryLease> (*p.entries[(size_t) i].sim, p.entries[(size_t) i].lock);
        {
            const std::lock_guard<std::mutex> g (p.growth);
            if (p.count.load() == n && n < maximumInstances && (p.grows || n == 0))
            {
                auto& e = p.entries[(size_t) n];
                e.sim = std::make_unique<library> (n);
                juce::String ignored;
                e.lock.enter();
                if (n == 0 || e.sim->ensureReady (ignored))
                {
                    p.count.store (n + 1, std::memory_order_release);
                    return std::make_unique<libraryLease> (*e.sim, e.lock);
                }
                e.lock.exit();
                e.sim.reset();
                p.grows = false;
            }
        }
        if (n > 0 && (n == maximumInstances || ! p.grows))
        {
            // Every instance is busy: wait until one comes free, whichever it is (waiting on one chosen beforehand
            // would keep this caller behind a long run while the others finish theirs). A copy released without a
            // lease (spiceLock) tells nobody: the wait is bounded, then every copy is tried again.
            std::unique_lock<std::mutex> l (p.returned);
            const unsigned seen = p.returns;
            l.unlock();
            for (int i = 0; i < n; ++i)
                if (p.entries[(size_t) i].lock.tryEnter())
                    return std::make_unique<libraryLease> (*p.entries[(size_t) i].sim, p.entries[(size_t) i].lock);
            l.lock();
            p.returnedSignal.wait_for (l, std::chrono::milliseconds (5), [&] { return p.returns != seen; });
        }
    }
}

std::vector<std::unique_ptr<libraryLease>> leaseFreeLibraries (const library& held, int most)
{
    return leaseFreeLibraries (std::vector<const library*> { &held }, most, true);
}

std::vector<std::unique_ptr<libraryLease>> leaseFreeLibraries (const std::vector<const library*>& held, int most,
                                                              bool mayGrow)
{
    auto& p = pool();
    std::vector<std::unique_ptr<libraryLease>> leases;
    // The copies this thread holds are skipped: a copy's lock lets the thread that holds it in again.
    std::array<bool, maximumInstances> taken {};
    for (int i = 0; i < maximumInstances; ++i)
        taken[(size_t) i] = i < p.count.load()
                         && std::find (held.begin(), held.end(), p.entries[(size_t) i].sim.get()) != held.end();
    while ((int) leases.size() < most)
    {
        const int n = p.count.load (std::memory_order_acquire);
        bool found = false;
        for (int i = 0; i < n && ! found; ++i)
            if (! taken[(size_t) i] && p.entries[(size_t) i].lock.tryEnter())
            {
                taken[(size_t) i] = found = true;
                leases.push_back (std::make_unique<libraryLease> (*p.entries[(size_t) i].sim, p.entries[(size_t) i].lock));
            }
        if (found)
            continue;
        // Another copy is loaded when the pool may still grow and no other caller is growing it.
        std::unique_lock<std::mutex> g (p.growth, std::try_to_lock);
        if (! mayGrow || ! g.owns_lock() || n == 0 || n >= maximumInstances || ! p.grows)
            break;
        if (p.count.load() != n)
            continue;
        auto& e = p.entries[(size_t) n];
        e.sim = std::make_unique<library> (n);
        juce::String ignored;
        e.lock.enter();
        if (! e.sim->ensureReady (ignored))
        {
            e.lock.exit();
            e.sim.reset();
            p.grows = false;
            break;
        }
        p.count.store (n + 1, std::memory_order_release);
        taken[(size_t) n] = true;
        leases.push_back (std::make_unique<libraryLease> (*e.sim, e.lock));
    }
    return leases;
}

void leaseReturned()
{
    auto& p = pool();
    {
        const std::lock_guard<std::mutex> g (p.returned);
        ++p.returns;
    }
    p.returnedSignal.notify_one();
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

// ---------------------------------------------------------------------------------------------------------------

void readNames (run_context& ctx)
{
    readNames (ctx, ctx.sim.plotVectors());
}

void readNames (run_context& ctx, const juce::StringArray& vectors)
{
    ctx.nodes.clearQuick();
    ctx.resistors.clearQuick();
    for (auto& v : vectors)
    {
        if (v.startsWithChar ('@'))
        {
            if (v.startsWithIgnoreCase ("@r") && v.endsWithIgnoreCase ("[i]"))
                ctx.resistors.add (v.substring (1, v.length() - 3));
            continue;
        }
        if (v.equalsIgnoreCase ("frequency") || v.endsWith ("-sweep"))
            continue;
        ctx.nodes.add (v);
    }
}

namespace
{
int findNode (const run_context& ctx, const juce::String& name)
{
    if (name == "0" || name.equalsIgnoreCase ("gnd"))
        return 0;
    for (int i = 0; i < ctx.nodes.size(); ++i)
        if (ctx.nodes[i].equalsIgnoreCase (name))
            return i + 1;
    return -1;
}
} // namespace

int nodeIndex (const run_context& ctx, const juce::String& name)
{
    const int direct = findNode (ctx, name);
    if (direct >= 0 || ctx.nodePairs == nullptr)
        return direct;
    for (auto& pair : *ctx.nodePairs)
    {
        if (pair.first.equalsIgnoreCase (name))
            return findNode (ctx, pair.second);
        if (pair.second.equalsIgnoreCase (name))
            return findNode (ctx, pair.first);
    }
    return -1;
}

double nodeValue (run_context& ctx, int index)
{
    double v = 0.0;
    if (index > 0 && index <= ctx.nodes.size())
        ctx.sim.real (ctx.nodes[index - 1], v);
    return v;
}

std::complex<double> nodePhasor (run_context& ctx, int index, int point)
{
    std::complex<double> v;
    if (index > 0 && index <= ctx.nodes.size())
        ctx.sim.complex (ctx.nodes[index - 1], v, point);
    return v;
}

bool hasElement (const run_context& ctx, const juce::String& name)
{
    return ctx.elementNames.contains (name, true);
}

namespace
{
thread_local spice_run_error lastError;

// Sources beyond this many volts or amperes belong to no circuit the program builds. ngspice's own convergence aids
// (gmin and source stepping) then search for many minutes inside one analysis command, out of reach of every limit
// the analyses set, so such a deck never reaches it.
constexpr double maximumSourceValue = 1.0e6;
// The most points one DC sweep command solves, as for every DC transfer.
constexpr int maxSweepPoints = 20000;

// The first value of an independent source beyond that, as "name value", or an empty text.
juce::String absurdSourceValue (const juce::StringArray& lines)
{
    for (auto& line : lines)
    {
        if (! (line.startsWithIgnoreCase ("v") || line.startsWithIgnoreCase ("i")))
            continue;
        auto words = juce::StringArray::fromTokens (line, " \t(),=", "");
        words.removeEmptyStrings();
        for (int k = 3; k < words.size(); ++k)
        {
            double value = 0.0;
            if (parseSpiceNumber (words[k], value) && ! (std::abs (value) <= maximumSourceValue))
                return words[0] + " " + words[k];
        }
    }
    return {};
}

// The same bound on what the simulator evaluated once the circuit is loaded: a value given by a parameter
// (".param big=1e12" then "{big}") or an expression ("{1e6*1e6}") is only known then.
juce::String absurdEvaluatedSource (library& sim, const juce::StringArray& elementNames)
{
    for (auto& name : elementNames)
    {
        if (! (name.startsWithIgnoreCase ("v") || name.startsWithIgnoreCase ("i")) || ! isPlainSpiceName (name))
            continue;
        for (auto* parameter : { "dc", "acmag" })
        {
            double value = 0.0;
            if (sim.real ("@" + name + "[" + parameter + "]", value) && ! (std::abs (value) <= maximumSourceValue))
                return name + " " + formatSpiceNumber (value);
        }
    }
    return {};
}
} // namespace

int runDeck (const juce::StringArray& deckLines, const std::function<void (run_context&)>& setUp,
             const std::function<int (run_context&)>& body)
{
    lastError = {};
    spice_prepared_deck deck;
    juce::String problem;
    if (! prepareSpiceDeck (deckLines, deck, problem))
    {
        lastError = { spiceErrorDeck, "Spice netlist parse error: " + problem };
        return spiceErrorDeck;
    }

    if (const auto absurd = absurdSourceValue (deck.lines); absurd.isNotEmpty())
    {
        lastError = { spiceErrorDeck, "Spice netlist parse error: the source value " + absurd
                                          + " is beyond what the simulator can solve (at most 1e6)" };
        return spiceErrorDeck;
    }

    // The options every run uses, whatever ngspice's build or a start-up file would choose (temperatures in degrees
    // Celsius: 27 is 300.15 K).
    deck.lines.insert (1, ".options temp=27 tnom=27 method=trap maxord=2 bypass=0 itl1=100 itl2=50 itl4=10 srcsteps=1 "
                          "gminsteps=1 gminfactor=10 abstol=1e-12 pivtol=1e-13 pivrel=1e-3 reltol=1e-3 chgtol=1e-14 "
                          "vntol=1e-6 gmin=1e-12 gshunt=0 trtol=7 defm=1 defl=1e-4 defw=1e-4 defad=0 defas=0");

    int code = 0;
    bool showParseAlert = false;
    {
        const auto lease = leaseLibrary();
        auto& sim = lease->sim;
        if (! sim.ensureReady (problem))
        {
            lastError = { spiceErrorLibrary, problem };
            return spiceErrorLibrary;
        }
        run_context ctx (sim);
        ctx.analyses = deck.analyses;
        ctx.elementNames = deck.elementNames;
        ctx.deckLines = &deck.lines;
        setUp (ctx);
        if (! sim.loadCircuit (deck.lines, problem))
        {
            code = spiceErrorSetup;
            showParseAlert = sim.expressionParseFailed();
            lastError = { code, "Spice netlist parse error: " + problem };
        }
        else if (const auto absurd = absurdEvaluatedSource (sim, deck.elementNames); absurd.isNotEmpty())
        {
            code = spiceErrorDeck;
            lastError = { code, "Spice netlist parse error: the source value " + absurd
                                    + " is beyond what the simulator can solve (at most 1e6)" };
        }
        else
        {
            try
            {
                code = body (ctx);
            }
            catch (...)
            {
                sim.cleanUp();
                throw;
            }
            if (code != 0)
                lastError = { code, "Spice netlist evaluation error: "
                                        + (ctx.error.isNotEmpty() ? ctx.error : spiceErrorText (code)) };
        }
        sim.cleanUp();
    }
    // Told only once the lock is free, and never modally.
    if (showParseAlert)
        jNotifier::showAlert ("Parsing Spice netlist failed. Probably syntax error.", jNotifier::programTitle);
    return code;
}
} // namespace spice_detail

using namespace spice_detail;

spice_run_error spiceLastError()
{
    return lastError;
}

juce::CriticalSection& spiceLock()
{
    return pool().entries[0].lock;
}

int spiceLoadedInstances()
{
    return pool().count.load();
}

int spiceInstanceLimit()
{
    return maximumInstances;
}

bool spiceInitialise()
{
    const auto lease = leaseLibrary();
    juce::String error;
    const bool ok = lease->sim.ensureReady (error);
    lastError = ok ? spice_run_error {} : spice_run_error { spiceErrorLibrary, error };
    return ok;
}

juce::String spiceErrorText (int code)
{
    switch (code)
    {
        case 0: return "no error";
        case 1: return "impossible error - can't occur";
        case 2: return "device already exists, existing one being used";
        case 3: return "no such device";
        case 4: return "no such model";
        case 5: return "no such analysis type";
        case 6: return "no such terminal on this device";
        case 7: return "no such parameter on this device";
        case 8: return "out of memory";
        case 9: return "node already connected; connection replaced";
        case 10: return "operation not supported";
        case 11: return "parameter value out of range or the wrong type";
        case 13: return "unsupported action; no change made";
        case 14: return "not found";
        case -1: return "pause requested";
        case 101: return "matrix can't be decomposed as is";
        case 102: return "matrix is singular";
        case 103: return "iteration limit reached";
        case 104: return "unsupported integration order";
        case 105: return "unsupported integration method";
        case 106: return "timestep too small";
        case 107: return "transmission lines not supported by pole-zero";
        case 108: return "magnitude overflow";
        case 109: return "input or output shorted";
        case 110: return "transfer function is 1";
        case 114: return "ac input not found";
        case 115: return "no F2 source for IM disto analysis";
        case 116: return "distortion analysis not present";
        case 117: return "noise analysis not present";
        case spiceErrorLibrary: return "the simulator library cannot be loaded";
        case spiceErrorDeck: return "the netlist was refused";
        case spiceErrorSetup: return "the simulator did not accept the netlist";
        case spiceErrorAnalysis: return "the analysis failed";
        case spiceErrorUnsupported: return "an element cannot be linearised for pole-zero analysis";
        case spiceErrorSingular: return "the pole-zero system is singular";
        default: return "Unknown error code";
    }
}

int spiceRunPoleZero (const juce::StringArray& deck, const juce::String& inputNode, ac_reference_set* acReference,
                      pz_result_set* poleZeroResults, const spice_node_pairs* nodePairs)
{
    return runDeck (
        deck,
        [&] (run_context& ctx)
        {
            ctx.inputNode = inputNode;
            ctx.acReference = acReference;
            ctx.poleZeroResults = poleZeroResults;
            ctx.nodePairs = nodePairs;
        },
        [] (run_context& ctx)
        {
            if (ctx.acReference != nullptr)
                if (int code = acReferenceAnalysis (ctx))
                    return code;
            return ctx.poleZeroResults != nullptr ? poleZeroAnalysis (ctx) : 0;
        });
}

int spiceRunDcTransfer (const juce::StringArray& deck, dc_transfer_result* result, const spice_node_pairs* nodePairs)
{
    return runDeck (
        deck,
        [&] (run_context& ctx)
        {
            ctx.dcTransfer = result;
            ctx.nodePairs = nodePairs;
        },
        [] (run_context& ctx) { return ctx.dcTransfer != nullptr ? dcTransferAnalysis (ctx) : 0; });
}

int spiceRunAcImpedance (const juce::StringArray& deck, impedance_result* result, const spice_node_pairs* nodePairs)
{
    return runDeck (
        deck,
        [&] (run_context& ctx)
        {
            ctx.impedance = result;
            ctx.nodePairs = nodePairs;
        },
        [] (run_context& ctx) { return ctx.impedance != nullptr ? impedanceAnalysis (ctx) : 0; });
}

int spiceRunOperatingPoint (const juce::StringArray& deck, named_value_list* result, const spice_node_pairs* nodePairs)
{
    return runDeck (
        deck,
        [&] (run_context& ctx)
        {
            ctx.operatingPoint = result;
            ctx.nodePairs = nodePairs;
        },
        [] (run_context& ctx) { return ctx.operatingPoint != nullptr ? operatingPointAnalysis (ctx) : 0; });
}

int spiceRunAllPassSweep (const juce::StringArray& deck, allpass_sweep_request* request,
                          const spice_node_pairs* nodePairs)
{
    return runDeck (
        deck,
        [&] (run_context& ctx)
        {
            ctx.inputNode = "InA";
            ctx.allPassSweep = request;
            ctx.nodePairs = nodePairs;
        },
        [] (run_context& ctx) { return ctx.allPassSweep != nullptr ? allPassSweepAnalysis (ctx) : 0; });
}

int spiceOperatingPoint (const juce::StringArray& deck, named_value_list& result)
{
    return spiceRunOperatingPoint (deck, &result);
}

int spiceDcSweep (const juce::StringArray& deck, const juce::String& source, double start, double stop, double step,
                  spice_sweep_table& table)
{
    table = {};
    // The name goes into a simulator command: only a plain one is taken, before the deck is even read.
    if (! isPlainSpiceName (source))
    {
        lastError = { spiceErrorDeck, "Spice netlist evaluation error: the source name is not a plain element name: "
                                          + source };
        return spiceErrorDeck;
    }
    return runDeck (
        deck, [] (run_context&) {},
        [&] (run_context& ctx)
        {
            if (! hasElement (ctx, source.toLowerCase()))
            {
                ctx.error = "the netlist has no source " + source;
                return (int) spiceErrorNotFound;
            }
            if (! (step != 0.0) || ! std::isfinite (start) || ! std::isfinite (stop) || ! std::isfinite (step)
                || (stop - start) / step < 0 || (stop - start) / step + 1.0 > maxSweepPoints)
            {
                ctx.error = "the sweep range is invalid (at most " + juce::String (maxSweepPoints) + " points)";
                return (int) spiceErrorDeck;
            }
            const auto cmd = "dc " + source.toLowerCase() + " " + formatSpiceNumber (start) + " "
                           + formatSpiceNumber (stop) + " " + formatSpiceNumber (step);
            if (! ctx.sim.analysis (cmd, ctx.error))
                return (int) spiceErrorAnalysis;
            readNames (ctx);
            juce::StringArray vectors;
            for (auto& n : ctx.nodes)
                if (! n.containsChar ('#'))
                    vectors.add (n);
            juce::String sweepName;
            for (auto& v : ctx.sim.plotVectors())
                if (v.endsWith ("-sweep"))
                    sweepName = v;
            if (! ctx.sim.values (sweepName, table.sweep))
            {
                ctx.error = "the sweep made no points";
                return (int) spiceErrorAnalysis;
            }
            table.columns = vectors;
            table.values.assign (table.sweep.size(), std::vector<double> ((size_t) vectors.size(), 0.0));
            std::vector<double> column;
            for (int c = 0; c < vectors.size(); ++c)
                if (ctx.sim.values (vectors[c], column))
                    for (size_t p = 0; p < table.sweep.size() && p < column.size(); ++p)
                        table.values[p][(size_t) c] = column[p];
            return 0;
        });
}
} // namespace tubeforge
