#pragma once
// Inside the simulator adapter: the loaded ngspice library and the state of one run. Used only under spiceLock().

#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/records.h"

#include <juce_core/juce_core.h>

#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace tubeforge::spice_detail
{
// One loaded copy of the ngspice shared library. ngspice keeps all its state in globals, and dlopen of one path
// gives one copy per process: the first instance loads the installed library, every further one a private copy of
// its file, so that instances run side by side (each under its own lock, see leaseLibrary).
class library
{
public:
    explicit library (int instanceIndex);
    ~library();

    // Loads and initialises the library when it is not loaded, or reloads it after it gave up.
    bool ensureReady (juce::String& error);

    // Sends a deck. False with `error` set when ngspice refused it.
    bool loadCircuit (const juce::StringArray& lines, juce::String& error);

    // Runs an analysis command after dropping all earlier plots. False with `error` set when ngspice reported an
    // error or made no result plot.
    bool analysis (const juce::String& command, juce::String& error);

    // Runs a command that makes no plot (alter, ...). False with `error` set when ngspice reported an error.
    bool command (const juce::String& command, juce::String& error);

    // Values of the current plot (the first element of a vector). False when the vector does not exist.
    bool real (const juce::String& vector, double& value);
    bool complex (const juce::String& vector, std::complex<double>& value, int point = 0);
    // The last value of a vector of the current plot (the end point of a sweep).
    bool lastValue (const juce::String& vector, double& value);
    // Every value of a real vector of the current plot.
    bool values (const juce::String& vector, std::vector<double>& out);

    // The vectors of the current plot in creation order.
    juce::StringArray plotVectors();

    // The circuit as ngspice expanded it (subcircuits flattened), one element or card per line, lower case.
    juce::StringArray expandedListing();

    // Removes the circuit and every plot. Safe to call in any state.
    void cleanUp();

    // True when the last deck's failure was an expression that did not parse.
    bool expressionParseFailed() const { return parseFailure; }

private:
    bool load (juce::String& error);
    void unload();
    juce::String errorSummary() const;
    void beginCapture();
    bool hasErrors() const;

    struct api;
    const int index;
    std::unique_ptr<api> fns;
    void* handle = nullptr;
    bool parseFailure = false;
    int runsSinceLoad = 0;
    int analysesSinceCleanUp = 0;
    static constexpr int runsPerInstance = 2000;

public:
    // Filled by the callbacks.
    juce::StringArray stdoutLines, stderrLines;
    bool gaveUp = false;
    bool capturingListing = false;
};

// Tells callers waiting for a busy pool that an instance has come free.
void leaseReturned();

// The right to use one library instance: its lock is held for the life of the lease.
class libraryLease
{
public:
    libraryLease (library& l, juce::CriticalSection& lock) : sim (l), held (lock) {}
    ~libraryLease()
    {
        held.exit();
        leaseReturned();
    }
    libraryLease (const libraryLease&) = delete;
    libraryLease& operator= (const libraryLease&) = delete;

    library& sim;

private:
    juce::CriticalSection& held;
};

// Work that may outlive the call that started it (a command sent ahead and left to finish on its own) holds the
// pool of instances for as long as it may still lease one: the pool, when it goes at the end of the process (or as
// the plug-in is unloaded), first waits for every hold to end, so that no command runs on an instance that is gone.
// Taken by the thread that hands the work over, before it does.
class libraryPoolHold
{
public:
    libraryPoolHold();
    ~libraryPoolHold();
    libraryPoolHold (const libraryPoolHold&) = delete;
    libraryPoolHold& operator= (const libraryPoolHold&) = delete;
};

// A free instance (loaded on first use), or the first to become free when all are busy. The pool grows to a few
// instances; instance 0 is the one spiceLock() guards.
std::unique_ptr<libraryLease> leaseLibrary();
// Up to `most` copies other than `held` that are free at once (more are loaded while the pool may grow), none when
// none is: for work beside a run that holds `held`, which must never wait for another copy.
std::vector<std::unique_ptr<libraryLease>> leaseFreeLibraries (const library& held, int most);
// The same passing over every copy of `held` (none: for a thread that holds none); without `mayGrow` only copies
// loaded already are leased.
std::vector<std::unique_ptr<libraryLease>> leaseFreeLibraries (const std::vector<const library*>& held, int most,
                                                              bool mayGrow);

// One run: its deck, its holders and the names the simulator knows.
struct run_context
{
    explicit run_context (library& s) : sim (s) {}

    library& sim;
    spice_deck_analyses analyses;
    juce::StringArray elementNames;  // lower case, deck order
    const juce::StringArray* deckLines = nullptr;  // the deck as the simulator was given it
    juce::StringArray alterations;   // the commands that changed the loaded circuit since, in order
    juce::String inputNode;

    ac_reference_set* acReference = nullptr;
    pz_result_set* poleZeroResults = nullptr;
    dc_transfer_result* dcTransfer = nullptr;
    impedance_result* impedance = nullptr;
    named_value_list* operatingPoint = nullptr;
    allpass_sweep_request* allPassSweep = nullptr;
    const spice_node_pairs* nodePairs = nullptr;

    juce::StringArray nodes;      // every node after ground in equation order ("#" names included)
    juce::StringArray resistors;  // resistor names in deck order
    juce::String error;           // the cause of a failure
};

// Refreshes the node and resistor names from the current plot.
void readNames (run_context& ctx);
// The same from the vectors of a plot (in the plot's order).
void readNames (run_context& ctx, const juce::StringArray& vectors);
// The equation number of a node (0 ground, k for nodes[k - 1]) or -1; names compare ignoring case, and a name
// the deck lacks is looked up once through the node pairs.
int nodeIndex (const run_context& ctx, const juce::String& name);
// Solution value of an equation number from the current plot (0 for ground).
double nodeValue (run_context& ctx, int index);
std::complex<double> nodePhasor (run_context& ctx, int index, int point = 0);
bool hasElement (const run_context& ctx, const juce::String& name);

// The analyses; each returns 0 or an error code and leaves the cause in ctx.error.
int operatingPointAnalysis (run_context& ctx);
int dcTransferAnalysis (run_context& ctx);
int acReferenceAnalysis (run_context& ctx);
int impedanceAnalysis (run_context& ctx);
int poleZeroAnalysis (run_context& ctx);
int allPassSweepAnalysis (run_context& ctx);
int transferPoleZero (run_context& ctx, const juce::String& inPos, const juce::String& inNeg, const juce::String& outPos,
                      const juce::String& outNeg, pz_result& result);

// Runs `body` on a prepared, loaded deck under the simulator lock; handles errors, clean-up and the last error.
int runDeck (const juce::StringArray& deck, const std::function<void (run_context&)>& setUp,
             const std::function<int (run_context&)>& body);
} // namespace tubeforge::spice_detail
